// Following the newest line against the sample game: bursts of lines with the view at the end
// keep it there, and only a scroll the player makes (wheel, keys, PageUp in the command line)
// pauses following until the player returns to the end. A flood with the built-in plugins loaded
// and a highlight rule ends with the newest line in view, every line numbered and highlighted
// right, and every listener handed every line in order.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import {
  BUILTIN_PLUGIN_IDS, connectAndLogin, joinAsPlayer, openSession, typeCommand, waitForOutput,
} from './output_session.mjs';
import { WATCH_BRIDGE } from './support.mjs';

const BURST_LINES = 10000;
const BURST_RUNS = 20;

describe('following the newest line', { timeout: 600000 }, () => {
  let session;
  let page;
  let ann;

  const atEnd = () => page.$eval('#game-output', (o) => o.scrollTop + o.clientHeight >= o.scrollHeight - 20);
  const waitAtEnd = () => page.waitForFunction(() => {
    const o = document.getElementById('game-output');
    return o.scrollTop + o.clientHeight >= o.scrollHeight - 20;
  }, null, { timeout: 10000 });
  const jumpHidden = () => page.isHidden('#scroll-to-bottom');
  const scrollTop = () => page.$eval('#game-output', (o) => o.scrollTop);
  // What the player sees: the line at the top of the view and how far into the view it starts.
  const topLine = () => page.$eval('#game-output', (o) => {
    const box = o.getBoundingClientRect();
    const line = document.elementFromPoint(box.left + 20, box.top + 12).closest('.game-line');
    return { text: line.textContent, at: line.getBoundingClientRect().top - box.top };
  });
  // The view shows the same line at the same place, to a pixel (line heights are fractional).
  const assertSameView = (now, before) => {
    assert.equal(now.text, before.text);
    assert.ok(Math.abs(now.at - before.at) <= 1, `the line moved from ${before.at} to ${now.at}`);
  };
  const twoFrames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  // Has another player say something, so that new lines arrive without the player sending:
  // the saying, then this player's prompt, which is the last line the game sends for it.
  const lineFromElsewhere = async (text) => {
    ann.send(`say ${text}`);
    await waitForOutput(page, `Ann says: ${text}`);
    await page.waitForFunction(() => /^HP:\d+\/\d+ GP:\d+\/\d+> $/.test(
      document.getElementById('game-output').lastElementChild.lastElementChild.textContent));
    await twoFrames();
  };

  before(async () => {
    session = await openSession();
    page = session.page;
    await connectAndLogin(session, 'Follower');
    ann = await joinAsPlayer(session.game.port, 'Ann');
    await waitForOutput(page, 'Ann arrives.');
    await typeCommand(page, 'flood 300');
    await waitForOutput(page, 'Flood line 300 of 300');
    await waitAtEnd();
  });

  after(async () => {
    ann?.close();
    await session?.close();
  });

  test(`a burst of ${BURST_LINES} lines with the view at the end ends at the end, ${BURST_RUNS} times of ${BURST_RUNS}`, async () => {
    for (let run = 1; run <= BURST_RUNS; run++) {
      // Records whether "Jump to latest" ever showed during the burst: nobody scrolls here.
      await page.evaluate(() => {
        const button = document.getElementById('scroll-to-bottom');
        window.jumpShown = !button.classList.contains('hidden');
        window.jumpWatch?.disconnect();
        window.jumpWatch = new MutationObserver(() => {
          if (!button.classList.contains('hidden')) window.jumpShown = true;
        });
        window.jumpWatch.observe(button, { attributes: true, attributeFilter: ['class'] });
      });
      // A different length each run, so the last line of an earlier run is never taken for it.
      const lines = BURST_LINES + run;
      await typeCommand(page, `flood ${lines}`);
      await waitForOutput(page, `Flood line ${lines} of ${lines}:`, { timeout: 120000 });
      const ended = await waitAtEnd().then(() => true, () => false);
      const state = await page.evaluate(() => {
        const o = document.getElementById('game-output');
        return { jumpShown: window.jumpShown, position: `${o.scrollTop} + ${o.clientHeight} of ${o.scrollHeight}` };
      });
      assert.deepEqual({ ended, jumpShown: state.jumpShown }, { ended: true, jumpShown: false },
        `run ${run}: the view ended at ${state.position}`);
    }
    assert.deepEqual(session.errors, []);
  });

  test('the wheel pauses following; new lines leave the view alone until Jump to latest', async () => {
    await page.hover('#game-output');
    await page.mouse.wheel(0, -600);
    await page.waitForSelector('#scroll-to-bottom', { state: 'visible' });
    await page.waitForFunction(() => {
      const o = document.getElementById('game-output');
      return o.scrollTop + o.clientHeight < o.scrollHeight - 20;
    });
    await twoFrames();
    const seen = await topLine();
    await lineFromElsewhere('while you read');
    assertSameView(await topLine(), seen);
    assert.equal(await jumpHidden(), false);

    await page.click('#scroll-to-bottom');
    await waitAtEnd();
    assert.equal(await jumpHidden(), true);
    await lineFromElsewhere('back at the end');
    assert.equal(await atEnd(), true);
  });

  test('wheeling back down to the end resumes following', async () => {
    await page.hover('#game-output');
    await page.mouse.wheel(0, -400);
    await page.waitForSelector('#scroll-to-bottom', { state: 'visible' });
    await page.mouse.wheel(0, 5000);
    await page.waitForSelector('#scroll-to-bottom', { state: 'hidden' });
    await lineFromElsewhere('following again');
    assert.equal(await atEnd(), true);
  });

  test('PageUp and PageDown in the command line scroll the output a page at a time', async () => {
    await page.focus('#command-input');
    const height = await page.$eval('#game-output', (o) => o.clientHeight);
    const endTop = await scrollTop();
    await page.keyboard.press('PageUp');
    await page.waitForSelector('#scroll-to-bottom', { state: 'visible' });
    const afterOne = await scrollTop();
    assert.ok(endTop - afterOne > height / 2 && endTop - afterOne <= height, `PageUp moved ${endTop - afterOne} px of ${height}`);
    await page.keyboard.press('Shift+PageUp');
    assert.ok(await scrollTop() < afterOne);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'command-input');

    const seen = await topLine();
    const top = await scrollTop();
    await lineFromElsewhere('paged away');
    assertSameView(await topLine(), seen);

    await page.keyboard.press('PageDown');
    assert.ok(await scrollTop() > top);
    await page.keyboard.press('Shift+PageDown');
    await page.keyboard.press('PageDown');
    await page.waitForSelector('#scroll-to-bottom', { state: 'hidden' });
    assert.equal(await atEnd(), true);
    await lineFromElsewhere('paged back');
    assert.equal(await atEnd(), true);
    assert.deepEqual(session.errors, []);
  });
});

describe('a flood with the built-in plugins loaded', { timeout: 300000 }, () => {
  const FLOOD = 12000;
  let session;
  let page;

  before(async () => {
    session = await openSession({ builtinPlugins: true, initScript: WATCH_BRIDGE });
    page = session.page;
    await page.waitForFunction((ids) => ids.every((id) => window.__korvathPlugins[id]?.scriptEl), BUILTIN_PLUGIN_IDS);
    const profile = {
      id: randomUUID(), name: 'Flood', host: '127.0.0.1', port: session.game.port, auto_connect: false,
      auto_login: false, character_name: null, default_layout_id: null, inter_command_delay_ms: 0,
      triggers: [{
        id: randomUUID(), name: 'sevens', pattern: 'line \\d*7 of', is_regex: true, group: '', enabled: true,
        sort_order: 0, response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0,
        color_match: null,
        actions: [{ type: 'Highlight', fg: '#ffffff', bg: '#aa00aa', bold: false, italic: false, highlight_entire_line: false }],
      }],
      aliases: [], timers: [], vitals_triggers: [],
    };
    await page.evaluate(async (p) => {
      await window.__SHELL__.core.invoke('save_profile', { profile: p });
      await window.__SHELL__.core.invoke('load_profile', { id: p.id });
    }, profile);
    await connectAndLogin(session, 'Flooder');
  });

  after(async () => {
    await session?.close();
  });

  test('the view ends on the newest line; ids, highlights and every listener\'s lines are right', async () => {
    // What the listeners get: the page's own event listeners, and a plugin's line handler.
    await page.evaluate(() => {
      window.heard = { ids: [], matchedUnseen: 0, matches: 0, pluginNumbers: [], runs: 0, newest: [] };
      // The bridge messages that carried a run of lines as one message.
      window.__bridgeMessage = (data) => {
        if (data.includes('"lines":[')) window.heard.runs += 1;
      };
      const seenIds = new Set();
      window.__SHELL__.event.listen('mud-output', ({ payload }) => {
        if (payload?.type !== 'line') return;
        window.heard.ids.push(payload.line_id);
        seenIds.add(payload.line_id);
        window.heard.newest.push([payload.line_id, JSON.stringify(payload)]);
        if (window.heard.newest.length > 400) window.heard.newest.shift();
      });
      window.__SHELL__.event.listen('trigger-matches', ({ payload }) => {
        window.heard.matches += 1;
        if (!seenIds.has(payload.line_id)) window.heard.matchedUnseen += 1;
      });
      window.__korvathPlugins['builtin-vitals'].client.on('line', ({ text }) => {
        const number = /Flood line (\d+) of/.exec(text)?.[1];
        if (number) window.heard.pluginNumbers.push(Number(number));
      });
    });
    await typeCommand(page, `flood ${FLOOD}`);
    await waitForOutput(page, `Flood line ${FLOOD} of ${FLOOD}:`, { timeout: 120000 });
    // Lines that scrolled by unseen are built once the page has time.
    await page.waitForFunction(() => !document.querySelector('#game-output .output-block.unbuilt'), null, { timeout: 60000 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

    const view = await page.evaluate(() => {
      const output = document.getElementById('game-output');
      const box = output.getBoundingClientRect();
      const lines = [...output.querySelectorAll('.game-line')];
      const newest = lines.at(-1).getBoundingClientRect();
      return {
        newestInView: newest.bottom <= box.bottom + 1 && newest.top >= box.top,
        atEnd: output.scrollTop + output.clientHeight >= output.scrollHeight - 20,
        jumpHidden: document.getElementById('scroll-to-bottom').classList.contains('hidden'),
        flood: lines.map((line) => ({
          number: Number(/Flood line (\d+) of/.exec(line.textContent)?.[1]),
          id: Number(line.getAttribute('data-line-id')),
          lit: [...line.querySelectorAll('span')].filter((span) => span.style.backgroundColor === 'rgb(170, 0, 170)')
            .map((span) => span.textContent).join(''),
        })).filter((line) => line.number),
      };
    });
    assert.deepEqual({ newestInView: view.newestInView, atEnd: view.atEnd, jumpHidden: view.jumpHidden },
      { newestInView: true, atEnd: true, jumpHidden: true });
    assert.ok(view.flood.length > 4900 && view.flood.at(-1).number === FLOOD, `${view.flood.length} flood lines on show`);
    const offset = view.flood[0].id - view.flood[0].number;
    assert.deepEqual(view.flood.filter((line) => line.id - line.number !== offset), []);
    const wrong = view.flood.filter((line) => line.lit !== (line.number % 10 === 7 ? `line ${line.number} of` : ''));
    assert.deepEqual(wrong, []);

    const heard = await page.evaluate(() => window.heard);
    assert.ok(heard.runs > 0, 'the bridge sent runs of lines as one message');
    const outOfStep = heard.ids.filter((id, i) => i > 0 && id !== heard.ids[i - 1] + 1);
    assert.deepEqual(outOfStep, []);
    assert.deepEqual(heard.pluginNumbers, Array.from({ length: FLOOD }, (_, i) => i + 1));
    assert.equal(heard.matches, FLOOD / 10);
    assert.equal(heard.matchedUnseen, 0, 'no line\'s highlight arrived before the line');
    assert.deepEqual(session.errors, []);
  });

  // The flood's lines reach the live page in the bridge's short form for lines, and a reloaded
  // page in the session replay as the back end wrote them: listeners get the same payloads.
  test('a reloaded page is handed the newest lines exactly as the live page was', async () => {
    const live = await page.evaluate(() => window.heard.newest);
    assert.ok(live.some(([, json]) => json.includes('"interactable"')) && live.some(([, json]) => json.includes('"bold":true')));
    await page.context().addInitScript(() => {
      window.replayed = {};
      document.addEventListener('DOMContentLoaded', () => {
        window.__SHELL__.event.listen('mud-output', ({ payload }) => {
          if (payload?.type === 'line') window.replayed[payload.line_id] = JSON.stringify(payload);
        });
      });
    });
    await page.reload({ waitUntil: 'load' });
    const lastId = live.at(-1)[0];
    await page.waitForFunction((id) => window.replayed?.[id] !== undefined, lastId);
    const replayed = await page.evaluate(() => window.replayed);
    assert.deepEqual(live.filter(([id, json]) => replayed[id] !== json).map(([id]) => id), []);
    assert.deepEqual(session.errors, []);
  });
});
