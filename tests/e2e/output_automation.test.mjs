// The page's side of the automation events against the sample game and a loaded profile:
// trigger highlights on the matched text or the whole line (the newest line with the number
// after a reconnect), local messages, sounds, speech and timer warnings.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  connect, connectAndLogin, openSession, typeCommand, waitForOutput,
} from './output_session.mjs';

// A valid WAV file: a 44-byte header and 800 samples of silence.
function silentWav() {
  const samples = 800;
  const buffer = Buffer.alloc(44 + samples * 2);
  buffer.write('RIFF', 0);
  buffer.writeUInt32LE(36 + samples * 2, 4);
  buffer.write('WAVEfmt ', 8);
  buffer.writeUInt32LE(16, 16);
  buffer.writeUInt16LE(1, 20);
  buffer.writeUInt16LE(1, 22);
  buffer.writeUInt32LE(8000, 24);
  buffer.writeUInt32LE(16000, 28);
  buffer.writeUInt16LE(2, 32);
  buffer.writeUInt16LE(16, 34);
  buffer.write('data', 36);
  buffer.writeUInt32LE(samples * 2, 40);
  return buffer;
}

const highlight = (fields) => ({
  type: 'Highlight', fg: null, bg: null, bold: false, italic: false, highlight_entire_line: false, ...fields,
});

function trigger(name, pattern, actions, isRegex = false) {
  return {
    id: randomUUID(), name, pattern, is_regex: isRegex, group: '', enabled: true, sort_order: 0, actions,
    response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0, color_match: null,
  };
}

describe('automation events', { timeout: 180000 }, () => {
  let session;
  let page;
  let soundDir;
  let soundPath;
  const consoleErrors = [];
  const timerId = randomUUID();

  const lineStyle = (text) => page.evaluate((t) => {
    const line = [...document.querySelectorAll('#game-output .game-line')].findLast((l) => l.textContent.includes(t));
    return line.getAttribute('style');
  }, text);
  // The spans of the newest line holding `text`: their text and inline highlight style.
  const spansOf = (text) => page.evaluate((t) => {
    const line = [...document.querySelectorAll('#game-output .game-line')].findLast((l) => l.textContent.includes(t));
    return [...line.children].map((s) => ({
      text: s.textContent, color: s.style.color, background: s.style.backgroundColor, weight: s.style.fontWeight,
    }));
  }, text);

  before(async () => {
    soundDir = mkdtempSync(path.join(tmpdir(), 'korvath-sound-'));
    soundPath = path.join(soundDir, 'bell.wav');
    writeFileSync(soundPath, silentWav());

    session = await openSession();
    page = session.page;
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(message.text());
    });
    // Records what the page plays and speaks, then lets the browser do it.
    await page.evaluate(() => {
      window.played = [];
      window.spoken = [];
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function recordPlay() {
        window.played.push(this.src.slice(0, 22));
        return play.call(this);
      };
      if (window.speechSynthesis) {
        const speak = window.speechSynthesis.speak.bind(window.speechSynthesis);
        window.speechSynthesis.speak = (utterance) => {
          window.spoken.push({ text: utterance.text, lang: utterance.lang, rate: utterance.rate, volume: utterance.volume });
          speak(utterance);
        };
      }
    });
  });

  after(async () => {
    await session?.close();
    rmSync(soundDir, { recursive: true, force: true });
  });

  test('a highlight goes to the newest line with the number after a reconnect', async () => {
    await connect(page, session.game.port);
    await waitForOutput(page, 'a small game for testing clients.');

    const profile = {
      id: randomUUID(), name: 'Automation', host: '127.0.0.1', port: session.game.port, auto_connect: false,
      auto_login: false, character_name: null, default_layout_id: null, inter_command_delay_ms: 0,
      triggers: [
        trigger('banner', 'small game', [highlight({ bg: '#0000aa' })]),
        trigger('needle', 'glowing needle', [
          highlight({ fg: '#ffffff', bg: '#aa0000', bold: true }), { type: 'LocalMessage', message: 'The needle glows.' }]),
        trigger('line', 'whole line', [highlight({ bg: '#003300', italic: true, highlight_entire_line: true })]),
        trigger('plain line', 'plain line', [highlight({ highlight_entire_line: true })]),
        trigger('cobbles', 'Cobblestones ring', [highlight({ bg: '#00aa00' })]),
        trigger('bell', 'ring the bell', [{ type: 'PlaySound', path: soundPath }, { type: 'SpeakText', text: 'Bell rung' }]),
        trigger('missing', 'silent bell', [{ type: 'PlaySound', path: path.join(soundDir, 'missing.wav') }]),
        trigger('sevens', 'Flood line \\d*7 of', [highlight({ bg: '#aa00aa' })], true),
      ],
      aliases: [],
      timers: [{
        id: timerId, name: 'Tea', group: '', enabled: true, sort_order: 0, duration_secs: 1.5,
        is_random_duration: false, min_duration_secs: 0, max_duration_secs: 0, is_repeating: false,
        max_repeat_count: 0, auto_start_on_connect: false,
        actions: [{ type: 'LocalMessage', message: 'Tea is ready.' }],
        warning_enabled: true, warning_offset_secs: 1,
        warning_actions: [{ type: 'LocalMessage', message: 'Tea soon.' }], warning_message: '', warning_sound: null,
      }],
      vitals_triggers: [],
    };
    await page.evaluate(async (p) => {
      await window.__SHELL__.core.invoke('save_profile', { profile: p });
      await window.__SHELL__.core.invoke('load_profile', { id: p.id });
    }, profile);

    await connectAndLogin(session, 'Tinker');
    await page.waitForFunction(() => {
      const banners = [...document.querySelectorAll('#game-output .game-line')]
        .filter((l) => l.textContent.includes('a small game for testing clients.'));
      return banners.length === 2 && banners[1].querySelector('span[style*="background-color: rgb(0, 0, 170)"]');
    });
    const banners = await page.evaluate(() => [...document.querySelectorAll('#game-output .game-line')]
      .filter((l) => l.textContent.includes('a small game for testing clients.'))
      .map((l) => ({
        id: l.dataset.lineId,
        highlighted: [...l.children].filter((s) => s.style.backgroundColor).map((s) => s.textContent),
      })));
    assert.deepEqual(banners.map((b) => b.id), ['1', '1']);
    assert.deepEqual(banners.map((b) => b.highlighted), [[], ['small game']]);
  });

  test('a highlight restyles only the matched text and its trigger shows a local message', async () => {
    await typeCommand(page, 'echo a glowing needle here');
    await waitForOutput(page, 'The needle glows.');
    // The highlight follows the trigger's actions.
    await page.waitForFunction(() => [...document.querySelectorAll('#game-output .game-line')]
      .findLast((l) => l.textContent.includes('a glowing needle here'))?.querySelector('span[style*="background-color"]'));
    const spans = await spansOf('a glowing needle here');
    const lit = spans.filter((s) => s.background);
    assert.deepEqual(lit, [
      { text: 'glowing needle', color: 'rgb(255, 255, 255)', background: 'rgb(170, 0, 0)', weight: 'bold' },
    ]);
    assert.match(spans.at(-1).text, /^ here$/);
    assert.equal(spans.map((s) => s.text).join('').endsWith('a glowing needle here'), true);
  });

  test('a match from the start of one span into the next is highlighted across both', async () => {
    const before = await page.evaluate(() => document.querySelectorAll('#game-output .game-line').length);
    await typeCommand(page, 'look');
    // The new description line (not the one of the login), once its highlight has arrived.
    await page.waitForFunction((from) => [...document.querySelectorAll('#game-output .game-line')].slice(from)
      .findLast((l) => l.textContent.startsWith('Cobblestones ring'))?.firstElementChild.style.backgroundColor, before);
    const spans = await spansOf('Cobblestones ring');
    assert.deepEqual(spans.slice(0, 3).map((s) => [s.text, s.background]), [
      ['Cobblestones', 'rgb(0, 170, 0)'], [' ring', 'rgb(0, 170, 0)'], [' a ', ''],
    ]);
    // The game's own green stays, drawn as the theme's form of it.
    assert.equal(spans[0].color, 'var(--ansi-2)');
  });

  test('an entire-line highlight styles the line; one without any style leaves it alone', async () => {
    await typeCommand(page, 'echo the whole line lights up');
    await page.waitForFunction(() => [...document.querySelectorAll('#game-output .game-line')]
      .findLast((l) => l.textContent.includes('whole line lights up'))?.getAttribute('style'));
    assert.equal(await lineStyle('whole line lights up'), 'background-color: rgb(0, 51, 0); font-style: italic;');

    await typeCommand(page, 'echo a plain line stays');
    await typeCommand(page, 'echo whole line after');
    await page.waitForFunction(() => [...document.querySelectorAll('#game-output .game-line')]
      .findLast((l) => l.textContent.includes('whole line after'))?.getAttribute('style'));
    assert.equal(await lineStyle('a plain line stays'), null);
  });

  test('past the line cap, highlights stay on the lines they were meant for', async () => {
    await typeCommand(page, 'flood 12000');
    // Each flood line shown: its number and its highlighted text, if any.
    await page.evaluate(() => {
      window.floodLines = () => [...document.querySelectorAll('#game-output .game-line')]
        .map((l) => ({
          number: /^Flood line (\d+) of 12000:/.exec(l.textContent)?.[1],
          lit: l.querySelector('span[style*="background-color: rgb(170, 0, 170)"]')?.textContent,
        }))
        .filter((l) => l.number);
    });
    // Lines that scrolled by unseen are built once the page has time: wait for all 5000.
    await page.waitForFunction(() => {
      const lines = window.floodLines();
      return document.querySelectorAll('#game-output .game-line').length === 5000 && lines.at(-1)?.number === '12000'
        && lines.every((l) => !l.number.endsWith('7') || l.lit);
    }, null, { timeout: 120000 });
    const lines = await page.evaluate(() => window.floodLines());
    assert.ok(lines.length > 4900 && Number(lines[0].number) > 7000, `${lines.length} flood lines from ${lines[0].number}`);
    const wrong = lines.filter((l) => (l.lit !== undefined) !== l.number.endsWith('7'));
    assert.deepEqual(wrong, []);
    assert.ok(lines.filter((l) => l.lit).every((l) => l.lit === `Flood line ${l.number} of`));
  });

  test('a sound action plays the file and a speech action speaks', async () => {
    await page.click('#game-output');
    await typeCommand(page, 'echo ring the bell');
    await page.waitForFunction(() => window.played.length > 0, null, { timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => window.played), ['data:audio/wav;base64,']);
    if (await page.evaluate(() => Boolean(window.speechSynthesis))) {
      await page.waitForFunction(() => window.spoken.length > 0, null, { timeout: 10000 });
      assert.deepEqual(await page.evaluate(() => window.spoken), [{ text: 'Bell rung', lang: 'en-US', rate: 1, volume: 1 }]);
    }
  });

  test('a sound file that cannot be read is reported to the console only', async () => {
    await typeCommand(page, 'echo silent bell');
    await waitForOutput(page, 'silent bell');
    const start = Date.now();
    while (!consoleErrors.some((e) => e.startsWith('Sound error:')) && Date.now() - start < 10000) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(consoleErrors.some((e) => e.startsWith('Sound error:')), JSON.stringify(consoleErrors));
    assert.deepEqual(await page.evaluate(() => window.played), ['data:audio/wav;base64,']);
  });

  test('a timer warning is shown, then the timer fires its actions', async () => {
    await page.evaluate((id) => window.__SHELL__.core.invoke('start_timer', { id }), timerId);
    await waitForOutput(page, '[Timer Warning: Tea]');
    await waitForOutput(page, 'Tea soon.');
    await waitForOutput(page, 'Tea is ready.');
    const texts = await page.$$eval('#game-output .system-message', (lines) => lines.map((l) => l.textContent));
    assert.ok(texts.indexOf('[Timer Warning: Tea]') < texts.indexOf('Tea is ready.'));
    assert.deepEqual(session.errors, []);
  });
});
