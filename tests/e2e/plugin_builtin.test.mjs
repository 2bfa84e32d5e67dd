// The built-in plugins against the sample game: the vitals gauges follow the game; the session
// history lists, reads and deletes logs, and shows a foreign HTML log without loading anything it
// names. The map and search have plugin_map.test.mjs.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { connectAndLogin, openSession, typeCommand } from './output_session.mjs';
import { waitUntil } from './support.mjs';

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

  before(async () => {
    logDir = mkdtempSync(path.join(tmpdir(), 'korvath-logs-'));
    session = await openSession({ builtinPlugins: true });
    page = session.page;
    await page.waitForFunction(() => ['builtin-vitals', 'builtin-session-history']
      .every((id) => window.__korvathPlugins[id]?.scriptEl));
    await connectAndLogin(session, 'Rover');
  });

  after(async () => {
    await session?.close();
    rmSync(logDir, { recursive: true, force: true });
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
    // In a narrow panel a name wraps between its parts (name, date, time), never inside one.
    await page.click('#settings-btn');
    await page.click('#settings-sidebar .settings-nav-item >> text="Session History"');
    const lines = await page.$eval(root, (panelEl) => {
      panelEl.querySelector('.history-root').style.width = '300px';
      const linesOf = (node) => {
        const range = document.createRange();
        range.selectNodeContents(node);
        return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
      };
      return [...panelEl.querySelector('.history-name').children].map((part) => [part.textContent, linesOf(part)]);
    });
    assert.deepEqual(lines, [['Rover_', 1], ['2026-02-01_', 1], ['10-00-00.html', 1]]);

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
