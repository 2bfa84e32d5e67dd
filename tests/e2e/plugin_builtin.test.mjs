// The built-in plugins against the sample game and its shipped map: the map follows the player,
// a room link moves it and a click walks there; search finds an NPC with its distance; the
// vitals gauges follow the game; the session history lists, reads and deletes logs, and shows a
// foreign HTML log without loading anything it names.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { connectAndLogin, openSession, typeCommand, waitForOutput } from './output_session.mjs';

// The map identifier the sample game gives a room.
const roomId = (n) => createHash('sha1').update(`Korvath Village room ${n}`).digest('hex');
const SQUARE = roomId(1);
const INN = roomId(3);

const sentCount = (game, command) => game.sent().split(`${command}\r\n`).length - 1;

async function waitUntil(check, what, timeout = 15000) {
  const start = Date.now();
  while (!check()) {
    if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe('built-in plugins', { timeout: 240000 }, () => {
  let session;
  let page;
  let logDir;

  const panel = (id) => `[data-plugin-panel="${id}"]`;
  const text = (selector) => page.$eval(selector, (e) => e.textContent);
  const click = (selector) => page.$eval(selector, (e) => e.click());
  const useLogFolder = () => page.evaluate(async (folder) => {
    const settings = await window.__SHELL__.core.invoke('get_settings');
    await window.__SHELL__.core.invoke('save_settings', { newSettings: { ...settings, log_folder: folder } });
  }, logDir);
  const mapShows = (roomIdShown, current) => page.waitForFunction(([shown, here]) => {
    const root = document.querySelector('[data-plugin-panel="builtin-map"]');
    const dot = (cls) => root.querySelector(`.map-room.${cls}`)?.dataset.roomId;
    return dot('shown') === shown && dot('current') === here;
  }, [roomIdShown, current]);

  before(async () => {
    logDir = mkdtempSync(path.join(tmpdir(), 'korvath-logs-'));
    session = await openSession({ builtinPlugins: true });
    page = session.page;
    await page.waitForFunction(() => ['builtin-map', 'builtin-search', 'builtin-vitals', 'builtin-session-history']
      .every((id) => window.__korvathPlugins[id]?.scriptEl));
    await connectAndLogin(session, 'Rover');
  });

  after(async () => {
    await session?.close();
    rmSync(logDir, { recursive: true, force: true });
  });

  test('the map follows the player and keeps the current exits', async () => {
    await mapShows(SQUARE, SQUARE);
    assert.equal(await text(`${panel('builtin-map')} .map-room-name`), 'The Village Square');
    assert.deepEqual((await page.evaluate(() => window.__korvathCurrentExits)).sort(), ['east', 'north', 'south', 'up']);
    assert.equal(await page.$$eval(`${panel('builtin-map')} .map-room`, (dots) => dots.length), 5);
  });

  test('a room link moves the map to that room and a click walks there', async () => {
    await typeCommand(page, `say korvath://${INN.slice(0, 10)}`);
    await waitForOutput(page, 'You say:');
    await page.$$eval('.korvath-loc-link', (links) => links.at(-1).click());
    await mapShows(INN, SQUARE);
    assert.equal(await text(`${panel('builtin-map')} .map-room-name`), 'The Drowsy Inn');
    await click(`${panel('builtin-map')} .map-walk`);
    await mapShows(INN, INN);
    assert.equal(sentCount(session.game, 'east'), 1);
    assert.equal(await page.$eval(`${panel('builtin-map')} .map-walk`, (b) => b.hidden), true);

    await click(`${panel('builtin-map')} .map-room[data-room-id="${SQUARE}"]`);
    await mapShows(SQUARE, SQUARE);
    assert.equal(sentCount(session.game, 'west'), 1);
  });

  test('search finds an NPC with its distance and walks to it', async () => {
    await page.$eval(`${panel('builtin-search')} .search-kind`, (s) => { s.value = 'npcs'; });
    await page.$eval(`${panel('builtin-search')} .search-query`, (i) => { i.value = 'innkeeper'; });
    await page.$eval(`${panel('builtin-search')} .search-form`, (f) => f.requestSubmit());
    await page.waitForFunction(() => document.querySelector('[data-plugin-panel="builtin-search"] .search-distance')
      ?.textContent === '1 step');
    assert.deepEqual(await page.$$eval(`${panel('builtin-search')} .search-name`, (names) => names.map((n) => n.textContent)),
      ['the innkeeper']);
    await click(`${panel('builtin-search')} .search-walk`);
    await mapShows(INN, INN);
    assert.equal(sentCount(session.game, 'east'), 2);
  });

  test('the vitals gauges follow the game', async () => {
    const hp = () => text(`${panel('builtin-vitals')} [data-vital="hp"] .vitals-amount`);
    await page.waitForFunction(() => document.querySelector('[data-plugin-panel="builtin-vitals"] [data-vital="hp"]'));
    const [before, max] = (await hp()).split(' / ').map(Number);
    assert.equal(before, max);
    await typeCommand(page, 'hurt 10');
    await page.waitForFunction((want) => document
      .querySelector('[data-plugin-panel="builtin-vitals"] [data-vital="hp"] .vitals-amount')?.textContent === want,
    `${before - 10} / ${max}`);
    const width = await page.$eval(`${panel('builtin-vitals')} [data-vital="hp"] .vitals-fill`, (f) => f.style.width);
    assert.equal(width, `${Math.round(((before - 10) / max) * 100)}%`);
    assert.deepEqual(await page.$$eval(`${panel('builtin-vitals')} .vitals-gauge`, (g) => g.map((x) => x.dataset.vital)),
      ['hp', 'gp']);
  });

  test('the session history lists the logs newest first, reads and deletes them', async () => {
    const older = path.join(logDir, 'Rover_2026-01-01_10-00-00.log');
    const newer = path.join(logDir, 'Rover_2026-02-01_10-00-00.html');
    writeFileSync(older, 'You \x1b[31mwave\x1b[0m.\n');
    writeFileSync(newer, '<html><body><p>An html log</p><script>parent.pwned = 1</script></body></html>');
    utimesSync(older, new Date('2026-01-01T10:00:00Z'), new Date('2026-01-01T10:00:00Z'));
    await useLogFolder();
    const root = panel('builtin-session-history');
    await click(`${root} .history-refresh`);
    await page.waitForFunction((r) => document.querySelectorAll(`${r} .history-entry`).length === 2, root);
    assert.deepEqual(await page.$$eval(`${root} .history-name`, (n) => n.map((x) => x.textContent)),
      [path.basename(newer), path.basename(older)]);

    await page.$$eval(`${root} .history-read`, (buttons) => buttons[1].click());
    await page.waitForFunction((r) => document.querySelector(`${r} .history-text`)?.textContent === 'You wave.\n', root);
    await page.$$eval(`${root} .history-read`, (buttons) => buttons[0].click());
    await page.waitForFunction((r) => document.querySelector(`${r} .history-html`)?.srcdoc.includes('An html log'), root);
    assert.equal(await page.evaluate(() => window.pwned), undefined);

    await page.evaluate(() => {
      window.confirm = (message) => {
        window.confirmAsked = message;
        return true;
      };
    });
    await page.$$eval(`${root} .history-delete`, (buttons) => buttons[1].click());
    assert.equal(await page.evaluate(() => window.confirmAsked), `Delete the log "${path.basename(older)}"?`);
    await page.waitForFunction((r) => document.querySelectorAll(`${r} .history-entry`).length === 1, root);
    await waitUntil(() => !existsSync(older), 'the deleted log to go');
    assert.ok(existsSync(newer));
  });

  test('a foreign HTML log in the viewer loads nothing from the network and runs no script', async () => {
    // Every request that reaches the network reaches this server: the log names nothing else.
    const asked = [];
    const server = createServer((request, response) => {
      asked.push(request.url);
      response.end(request.url.endsWith('.css') ? 'p { color: red }' : '');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const remote = `http://127.0.0.1:${server.address().port}`;
    try {
      const foreign = path.join(logDir, 'Stranger_2026-03-01_10-00-00.html');
      writeFileSync(foreign, `<!DOCTYPE html><html><head>
        <link rel="stylesheet" href="${remote}/sheet.css">
        <style>@import url("${remote}/imported.css"); body { background: url("${remote}/back.png"); }</style>
        <script src="${remote}/script.js"></script>
        </head><body><p id="shown">A foreign log</p><img src="${remote}/image.png">
        <iframe src="${remote}/frame.html"></iframe><object data="${remote}/object.html"></object>
        <video poster="${remote}/poster.png"></video>
        <p style="background-image: url('${remote}/inline.png')">styled</p></body></html>`);
      await useLogFolder();
      const root = panel('builtin-session-history');
      await click(`${root} .history-refresh`);
      await page.waitForFunction((r) => [...document.querySelectorAll(`${r} .history-name`)]
        .some((n) => n.textContent.startsWith('Stranger_')), root);
      await page.$$eval(`${root} .history-entry`, (rows) => rows.find((row) => row.textContent.startsWith('Stranger_'))
        .querySelector('.history-read').click());
      // The frame of this log, not one an earlier read left open.
      const frameElement = await page.waitForSelector(`${root} .history-html[srcdoc*="A foreign log"]`, { state: 'attached' });
      const frame = await frameElement.contentFrame();
      // The load event waits for every sub-resource the frame was allowed to ask for.
      await frame.waitForLoadState('load');
      assert.equal(await frame.textContent('#shown'), 'A foreign log');
      assert.deepEqual(asked, []);
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    }
  });
});
