// The output view against the sample game: styled lines, the game's clickable parts and their
// menus, exit, player, room and address links, the ANSI debug view, the line cap under a
// flood, and a line too long to be drawn whole.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  connectAndLogin, fakeUrlOpener, joinAsPlayer, openSession, outputTexts, typeCommand,
  waitForOutput, waitForSent,
} from './output_session.mjs';
import { call, profileRecord } from './connection_session.mjs';
import { waitUntil } from './support.mjs';
import { MAX_DRAWN_CHARACTERS } from '../../web/modules/line-text.js';

const MAX_LINES = 5000;

// A map database with the tables the map commands read and one room.
const MAP_SQL = `
CREATE TABLE rooms (room_id TEXT, map_id INTEGER, xpos INTEGER, ypos INTEGER, room_short TEXT, room_type TEXT);
CREATE TABLE room_exits (room_id TEXT, connect_id TEXT, exit TEXT, guessed INTEGER);
CREATE TABLE npc_info (npc_id TEXT, map_id INTEGER, npc_name TEXT, room_id TEXT);
CREATE TABLE npc_items (npc_id TEXT, item_name TEXT, sale_price NUMERIC, special_note TEXT);
CREATE TABLE shop_items (room_id TEXT, item_name TEXT, sale_price NUMERIC);
CREATE TABLE items (item_name TEXT, description TEXT, weight NUMERIC, dollar_value NUMERIC, special_find_note TEXT);
INSERT INTO rooms VALUES ('3A9F0C77', 2, 1, 1, 'Hex Room', 'room');
`;

describe('output view', { timeout: 240000 }, () => {
  let opener;
  let session;
  let page;

  before(async () => {
    opener = fakeUrlOpener();
    session = await openSession();
    page = session.page;
    await connectAndLogin(session, 'Tester');
  });

  after(async () => {
    await session?.close();
    opener?.remove();
  });

  const lastLink = (selector, text) => page.locator(`#game-output ${selector}`, { hasText: text }).last();
  const menuItems = () => page.locator('#player-context-menu .ctx-item');

  test('lines carry their segments, colours and styles as text', async () => {
    const line = await page.evaluate(() => {
      const el = [...document.querySelectorAll('#game-output .game-line')]
        .findLast((l) => l.textContent.startsWith('Cobblestones ring'));
      const span = (text) => [...el.children].find((s) => s.textContent === text);
      return {
        lineId: el.dataset.lineId,
        segments: el.__segments.map((s) => s.text).join(''),
        text: el.textContent,
        cobbles: span('Cobblestones').getAttribute('style'),
        fountain: { style: span('deep blue fountain').getAttribute('style'), cls: span('deep blue fountain').className },
        plain: span(' ring a ').getAttribute('style'),
      };
    });
    assert.match(line.lineId, /^[1-9]\d*$/);
    assert.equal(line.segments, line.text);
    // The game's palette colours are drawn as the theme's forms of them.
    assert.equal(line.cobbles, 'color: var(--ansi-2)');
    assert.deepEqual(line.fountain, { style: 'color: var(--ansi-12)', cls: 'bold' });
    assert.equal(line.plain, null);
    assert.deepEqual(session.errors, []);
  });

  test('markup from the game is shown as text, never as elements', async () => {
    await typeCommand(page, 'say <img src=x onerror=alert(1)><b>bold?</b>');
    await waitForOutput(page, 'You say: <img');
    const line = await page.evaluate(() => {
      const el = [...document.querySelectorAll('#game-output .game-line')]
        .findLast((l) => l.textContent.includes('You say: <img'));
      return { text: el.textContent, elements: el.querySelectorAll('img, b').length };
    });
    assert.ok(line.text.endsWith('You say: <img src=x onerror=alert(1)><b>bold?</b>'), line.text);
    assert.equal(line.elements, 0);
  });

  test('a living thing and an object open their menus and send the chosen command', async () => {
    const crier = lastLink('.mxp-living', 'a town crier');
    assert.equal(await crier.getAttribute('title'), 'look a town crier\nconsider a town crier');
    await crier.click();
    assert.deepEqual(await menuItems().allTextContents(), ['Look at a town crier', 'Consider a town crier']);
    assert.equal(await menuItems().nth(1).getAttribute('title'), 'consider a town crier');
    await menuItems().nth(1).click();
    await waitForSent(session.game, 'consider a town crier');
    assert.equal(await page.locator('#player-context-menu').count(), 0);

    const coin = lastLink('.mxp-object', 'a copper coin');
    await coin.click();
    assert.deepEqual(await menuItems().allTextContents(), ['Pick up a copper coin', 'Look at a copper coin']);
    await menuItems().first().click();
    await waitForSent(session.game, 'get a copper coin');
    await waitForOutput(page, 'You pick up a copper coin.');
  });

  test('a press outside a menu closes it without sending', async () => {
    const before = session.game.sent().length;
    await lastLink('.mxp-send', 'weathered signpost').click();
    assert.deepEqual(await menuItems().allTextContents(), ['Read the signpost', 'Look at it']);
    await page.mouse.click(5, 400);
    assert.equal(await page.locator('#player-context-menu').count(), 0);
    assert.equal(session.game.sent().length, before);
  });

  test('plugin context actions for the kind follow the game menu; a throwing one still closes it', async () => {
    await page.evaluate(() => {
      window.appraised = [];
      window.__korvathPlugins.appraiser = {
        contextActions: [
          {
            id: 'a', type: 'living', label: 'Appraise', handler: (name) => window.appraised.push(name), pluginId: 'appraiser',
          },
          { id: 'b', type: 'player', label: 'Never here', handler: null, pluginId: 'appraiser' },
          { id: 'c', type: 'living', label: 'Broken', handler: () => { throw new Error('boom'); }, pluginId: 'appraiser' },
        ],
      };
    });
    try {
      await lastLink('.mxp-living', 'a town crier').click();
      const entries = await page.$$eval('#player-context-menu > div',
        (items) => items.map((i) => (i.className === 'ctx-sep' ? '---' : i.textContent)));
      assert.deepEqual(entries, ['Look at a town crier', 'Consider a town crier', '---', 'Appraise', 'Broken']);
      await menuItems().nth(2).click();
      assert.deepEqual(await page.evaluate(() => window.appraised), ['a town crier']);
      await lastLink('.mxp-living', 'a town crier').click();
      await menuItems().nth(3).click();
      assert.equal(await page.locator('#player-context-menu').count(), 0);
      assert.deepEqual(session.errors, []);
    } finally {
      await page.evaluate(() => { delete window.__korvathPlugins.appraiser; });
    }
  });

  test('a menu opened near the right edge is moved inside the window', async () => {
    const box = await page.evaluate(() => {
      const span = [...document.querySelectorAll('#game-output .mxp-living')].at(-1);
      span.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: window.innerWidth - 10, clientY: 100 }));
      const rect = document.getElementById('player-context-menu').getBoundingClientRect();
      return { right: rect.right, width: window.innerWidth };
    });
    assert.ok(Math.abs(box.right - (box.width - 4)) < 1, `menu ends at ${box.right} of ${box.width}`);
    await page.mouse.click(5, 400);
  });

  test('an exit link walks through the exit', async () => {
    const north = lastLink('.mxp-exit', 'north');
    assert.equal(await north.getAttribute('title'), 'north');
    await north.click();
    await waitForSent(session.game, 'north');
    await waitForOutput(page, 'The General Store');
    await typeCommand(page, 's');
    await waitForOutput(page, 'The Village Square');
  });

  test('another player opens the player menu on a click or a right-click, which sends or prepares commands', async () => {
    const bob = await joinAsPlayer(session.game.port, 'Bob');
    try {
      await waitForOutput(page, 'Bob arrives.');
      await lastLink('.mxp-player', 'Bob').click();
      assert.deepEqual(await menuItems().allTextContents(), ['Look', 'Finger', 'Tell', 'Whisper', 'Sayto']);
      await menuItems().nth(1).click();
      await waitForSent(session.game, 'finger Bob');

      // A right-click opens the same menu (and not the browser's); Escape closes it.
      const noBrowserMenu = await lastLink('.mxp-player', 'Bob').evaluate((link) => !link.dispatchEvent(
        new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 }),
      ));
      assert.equal(noBrowserMenu, true);
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('#player-context-menu').count(), 0);
      await lastLink('.mxp-player', 'Bob').click({ button: 'right' });
      assert.deepEqual(await menuItems().allTextContents(), ['Look', 'Finger', 'Tell', 'Whisper', 'Sayto']);
      await menuItems().nth(2).click();
      assert.equal(await page.inputValue('#command-input'), 'tell Bob ');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'command-input');
      await page.fill('#command-input', '');
    } finally {
      bob.close();
    }
  });

  test('a bold text in the player colour becomes a player link; the room title is not one', async () => {
    // Two sequences: a ";" would split the typed line into two commands.
    await typeCommand(page, 'echo \x1b[1m\x1b[36mThe Amazing Sir Bob\x1b[0m waves.');
    await waitForOutput(page, 'The Amazing Sir Bob waves.');
    const link = page.locator('#game-output .player-link', { hasText: 'The Amazing Sir Bob' }).last();
    assert.equal(await link.getAttribute('data-player'), 'bob');
    assert.equal(await link.getAttribute('style'), 'color: var(--ansi-14)');
    await link.click();
    assert.equal(await menuItems().first().getAttribute('title'), 'look bob');
    await page.mouse.click(5, 400);
    await link.click({ button: 'right' });
    assert.equal(await menuItems().first().getAttribute('title'), 'look bob');
    await page.mouse.click(5, 400);
    assert.equal(await page.locator('#game-output .player-link', { hasText: 'The Village Square' }).count(), 0);
  });

  test('the exit line links every exit name and walks on click', async () => {
    await typeCommand(page, 'echo There are two obvious exits: north and south.');
    await waitForOutput(page, 'There are two obvious exits');
    const exits = await page.evaluate(() => {
      const line = [...document.querySelectorAll('#game-output .game-line')].at(-1);
      return [...line.querySelectorAll('.exit-link')].map((s) => [s.textContent, s.title, s.dataset.exit]);
    });
    assert.deepEqual(exits, [['north', 'Go north', 'north'], ['south', 'Go south', 'south']]);
    await lastLink('.exit-link', 'south').click();
    await waitForOutput(page, 'The Moonlit Garden');
    await typeCommand(page, 'n');
    await waitForOutput(page, 'The Village Square');
  });

  test('web addresses open through the desktop, without trailing punctuation', async () => {
    await typeCommand(page, 'echo Read https://example.com/guide?page=2). Then play.');
    await waitForOutput(page, 'Read https://example.com');
    const link = lastLink('.url-link', 'example.com');
    assert.equal(await link.textContent(), 'https://example.com/guide?page=2');
    assert.equal(await link.getAttribute('title'), 'https://example.com/guide?page=2');
    await link.click();
    const start = Date.now();
    while (opener.opened().length === 0 && Date.now() - start < 10000) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(opener.opened(), ['https://example.com/guide?page=2']);
  });

  test('room links ask the map database; a segment with a room link gets no address link', async () => {
    const digits = '0123456789abcdef0123456789abcdef01234567';
    await typeCommand(page, `echo Meet at korvath://${digits}8 or https://example.com/map`);
    await waitForOutput(page, 'Meet at korvath://');
    const parts = await page.evaluate(() => {
      const line = [...document.querySelectorAll('#game-output .game-line')].at(-1);
      return {
        rooms: [...line.querySelectorAll('.korvath-loc-link')].map((s) => [s.textContent, s.dataset.roomPrefix, s.title]),
        urls: line.querySelectorAll('.url-link').length,
      };
    });
    assert.deepEqual(parts.rooms, [[`korvath://${digits}`, digits, 'Click to show on map']]);
    assert.equal(parts.urls, 0);

    // A room the shipped map does not hold: the lookup finds nothing and the page says so.
    const linesBefore = (await outputTexts(page)).length;
    await lastLink('.korvath-loc-link', 'korvath://').click();
    await waitForOutput(page, '[Map] Room not found in Vorl database.');
    assert.equal((await outputTexts(page)).length, linesBefore + 1);

    // With a real map file, a known room adds nothing to the output (the map panel gets it).
    const folder = mkdtempSync(join(tmpdir(), 'korvath-map-'));
    try {
      const file = join(folder, '_vorlmap_database.db');
      execFileSync('sqlite3', [file], { input: MAP_SQL });
      await page.evaluate((path) => window.__SHELL__.core.invoke('set_vorl_db_path', { path }), file);
      await typeCommand(page, 'echo The hex room is korvath://3a9f0c here');
      await waitForOutput(page, 'The hex room is');
      const before = (await outputTexts(page)).length;
      await lastLink('.korvath-loc-link', 'korvath://3a9f0c').click();
      // Replies come back in call order, so once this lookup has answered, the page's has too.
      const room = await page.evaluate(() => window.__SHELL__.core.invoke('vorl_lookup_room_prefix', { prefix: '3a9f0c' }));
      assert.equal(room.room_id, '3A9F0C77');
      assert.equal((await outputTexts(page)).length, before);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    assert.deepEqual(session.errors, []);
  });

  test('the ANSI debug view marks each change of style', async () => {
    await page.evaluate(() => window.__korvathSetShowAnsiDebug(true));
    try {
      await typeCommand(page, 'look');
      await waitForOutput(page, '\\e[32mCobblestones');
      const markers = await page.evaluate(() => [...[...document.querySelectorAll('#game-output .game-line')]
        .findLast((l) => l.textContent.includes('Cobblestones')).querySelectorAll('.ansi-debug')]
        .slice(0, 4).map((m) => m.textContent));
      assert.deepEqual(markers, ['\\e[32m', '\\e[0m', '\\e[1;94m', '\\e[0m']);
    } finally {
      await page.evaluate(() => window.__korvathSetShowAnsiDebug(false));
    }
    // The switch is stored in the settings without being waited for.
    const storedValue = () => page.evaluate(() => window.__SHELL__.core.invoke('get_settings').then((s) => s.show_ansi_debug));
    const start = Date.now();
    while (await storedValue() !== false && Date.now() - start < 5000) await new Promise((r) => setTimeout(r, 50));
    assert.equal(await storedValue(), false);
  });

  test('a flood of 20,000 lines leaves exactly the newest 5000 and the page keeps rendering', async () => {
    await page.evaluate(() => {
      window.framesDuringFlood = 0;
      const count = () => {
        window.framesDuringFlood += 1;
        if (!window.floodDone) requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
    });
    await typeCommand(page, 'flood 20000');
    await waitForOutput(page, 'Flood line 20000 of 20000', { timeout: 180000 });
    const frames = await page.evaluate(() => {
      window.floodDone = true;
      return window.framesDuringFlood;
    });
    assert.ok(frames > 5, `only ${frames} frames were drawn during the flood`);

    // Lines that scrolled by unseen are built once the page has time.
    await page.waitForFunction((max) => document.querySelectorAll('#game-output .game-line').length === max, MAX_LINES);
    const texts = await outputTexts(page);
    assert.equal(texts.length, MAX_LINES);
    const numbers = texts.map((t) => /Flood line (\d+) of 20000:/.exec(t)?.[1]).filter(Boolean).map(Number);
    assert.equal(numbers.at(-1), 20000);
    assert.deepEqual(numbers, numbers.map((_, i) => numbers[0] + i));

    await typeCommand(page, '#echo after the flood');
    await waitForOutput(page, 'after the flood');
    assert.equal((await outputTexts(page)).length, MAX_LINES);
    await typeCommand(page, 'say still responsive');
    await waitForOutput(page, 'You say: still responsive');
    assert.equal((await outputTexts(page)).length, MAX_LINES);
    assert.deepEqual(session.errors, []);
  });

  test('a line of a million characters under a slow trigger is drawn in part; its start, links and highlights work', async () => {
    const highlight = (pattern, isRegex, bg) => ({
      id: randomUUID(), name: pattern, pattern, is_regex: isRegex, group: '', enabled: true, sort_order: 0,
      actions: [{ type: 'Highlight', fg: null, bg, bold: false, italic: false, highlight_entire_line: false }],
      response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0, color_match: null,
    });
    const profile = profileRecord({
      id: randomUUID(), name: 'Long lines', port: session.game.port,
      triggers: [
        highlight('Start here', false, '#aa0000'),
        // Starts in the drawn part and runs on far past it.
        highlight(' then.*', true, '#00aa00'),
        // Backtracks as far as the matcher lets it on every line.
        highlight('^(\\w+\\s?)+(?=!)', true, '#0000aa'),
      ],
    });
    await call(page, 'save_profile', { profile });
    await call(page, 'load_profile', { id: profile.id });

    // Each of the 1,100,000 four-byte characters arrives as four characters; the line is cut at
    // 1,048,576 characters when it is received.
    await typeCommand(page, 'longline 1100000 Start here https://example.org/long then');
    await typeCommand(page, 'echo after the long line');
    await waitForOutput(page, 'after the long line', { timeout: 30000 });
    const long = () => page.evaluate(() => {
      const line = [...document.querySelectorAll('#game-output .game-line')].findLast((l) => l.textContent.includes('Start here'));
      const spans = [...line.children];
      const start = spans.find((s) => s.textContent === 'Start here');
      const tail = spans.find((s) => s.textContent.startsWith(' then'));
      return {
        drawn: spans.filter((s) => !s.classList.contains('line-omitted')).map((s) => s.textContent).join(''),
        omitted: line.querySelector('.line-omitted')?.textContent,
        start: start?.style.backgroundColor,
        tail: tail?.style.backgroundColor,
        url: line.querySelector('.url-link')?.dataset.url,
      };
    });
    await page.waitForFunction(() => [...document.querySelectorAll('#game-output .game-line')]
      .findLast((l) => l.textContent.includes('Start here')).querySelector('span[style*="rgb(0, 170, 0)"]'));
    const shown = await long();
    const start = 'Start here https://example.org/long then';
    const at = shown.drawn.indexOf(start);
    assert.ok(at >= 0 && at < 40, shown.drawn.slice(0, 80));
    assert.equal(shown.drawn.length, MAX_DRAWN_CHARACTERS);
    const rest = shown.drawn.slice(at + start.length);
    assert.equal(rest, '\u00f0\u009f\u0098\u0080'.repeat(1000).slice(0, rest.length));
    assert.equal(shown.omitted, ` \u2026 ${(1048576 - MAX_DRAWN_CHARACTERS).toLocaleString('en-US')} more characters`);
    assert.deepEqual([shown.start, shown.tail, shown.url], ['rgb(170, 0, 0)', 'rgb(0, 170, 0)', 'https://example.org/long']);

    // The view follows the newest line; the drawn address opens.
    await page.waitForFunction(() => {
      const o = document.getElementById('game-output');
      return o.scrollTop + o.clientHeight >= o.scrollHeight - 20;
    });
    assert.equal(await page.isHidden('#scroll-to-bottom'), true);
    const opened = opener.opened().length;
    await lastLink('.url-link', 'example.org/long').click();
    await waitUntil(() => opener.opened().length > opened, 'the address to open');
    assert.deepEqual(opener.opened().slice(opened), ['https://example.org/long']);
    assert.deepEqual(session.errors, []);
  });
});
