// The built-in plugins against the sample game: the vitals gauges follow the game; the session
// history lists, reads and deletes logs, shows a large log a part at a time, and shows a hostile
// HTML log without anything in it reaching the network. The map and search have
// plugin_map.test.mjs.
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
  // The Session History section of the settings window, where its panel is shown.
  const showHistory = async () => {
    if (!(await page.isVisible('#settings-modal'))) await page.click('#settings-btn');
    await page.click('#settings-sidebar .settings-nav-item >> text="Session History"');
  };
  // Lists the logs again and reads the one whose name starts with `prefix`.
  const readLog = async (prefix) => {
    const root = panel('builtin-session-history');
    await click(`${root} .history-refresh`);
    await page.waitForFunction(([r, p]) => [...document.querySelectorAll(`${r} .history-name`)]
      .some((n) => n.textContent.startsWith(p)), [root, prefix]);
    await page.$$eval(`${root} .history-entry`, (rows, p) => rows.find((row) => row.textContent.startsWith(p))
      .querySelector('.history-read').click(), prefix);
  };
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
    await showHistory();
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
    await page.waitForFunction((r) => document.querySelector(`${r} .history-text`)?.textContent === 'An html log\n', root);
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

  test('a hostile HTML log in the viewer reaches nothing on the network', async () => {
    // Every connection to this server is counted, whether a request follows or not.
    const asked = [];
    let connections = 0;
    const server = createServer((request, response) => {
      asked.push(request.url);
      response.end(request.url.endsWith('.css') ? 'p { color: red }' : '');
    });
    server.on('connection', () => { connections += 1; });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const remote = `http://127.0.0.1:${server.address().port}`;
    try {
      const foreign = path.join(logDir, 'Stranger_2026-03-01_10-00-00.html');
      writeFileSync(foreign, `<!DOCTYPE html><html><head>
        <meta http-equiv="refresh" content="0; url=${remote}/refresh.html">
        <link rel="stylesheet" href="${remote}/sheet.css"><link rel="preconnect" href="${remote}">
        <style>@import url("${remote}/imported.css"); body { background: url("${remote}/back.png"); }</style>
        <script src="${remote}/script.js"></script><script>parent.pwned = 1</script>
        </head><body><p>A foreign log</p><img src="${remote}/image.png">
        <iframe src="${remote}/frame.html"></iframe><object data="${remote}/object.html"></object>
        <video poster="${remote}/poster.png"></video>
        <p><span style="background-image: url('${remote}/inline.png'); color: #ff0000" class="bold evil">styled</span></p>
        <p><a href="${remote}/link.html" target="_top">follow me</a></p>
        <form action="${remote}/form" method="post"><input name="q" value="x"><button>send it</button></form>
        </body></html>`);
      await useLogFolder();
      await showHistory();
      const root = panel('builtin-session-history');
      await readLog('Stranger_');
      const view = `${root} .history-text`;
      await page.waitForFunction((v) => document.querySelector(v)?.textContent.includes('A foreign log'), view);
      // The player follows the link and sends the form, as far as the viewer lets them.
      await page.click(`${view} >> text=follow me`);
      await page.click(`${view} >> text=send it`);

      // Only text and the log's own styles are shown: no element that could load or navigate.
      const shown = await page.$eval(view, (v) => ({
        text: v.textContent,
        elements: [...v.querySelectorAll('*')].map((e) => [e.tagName, ...[...e.attributes].map((a) => `${a.name}=${a.value}`)]),
      }));
      assert.equal(shown.text.replace(/\s+/g, ' ').trim(), 'A foreign log styled follow me send it');
      assert.deepEqual(shown.elements, [['SPAN', 'class=bold', 'style=color: rgb(255, 0, 0);']]);
      assert.equal(await page.evaluate(() => window.pwned), undefined);
      // A request of the page's own comes after everything the log could have asked for.
      await page.evaluate((url) => fetch(url, { mode: 'no-cors' }), `${remote}/after`);
      await waitUntil(() => asked.includes('/after'), 'the page\'s own request');
      assert.deepEqual(asked, ['/after']);
      assert.equal(connections, 1);
      assert.ok(page.url().startsWith(session.korvath.origin));
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    }
  });

  test('a large log shows its newest part first and earlier parts on request', async () => {
    // Numbered coloured lines, indented as a game indents them, far more than one part holds.
    const line = (n) => `  <span style="color: #aa0000" class="bold">${String(n).padStart(6, '0')}</span> ${'x'.repeat(90)}`;
    const count = 8000;
    const body = Array.from({ length: count }, (_, i) => line(i)).join('\n');
    const big = path.join(logDir, 'Rover_2026-04-01_10-00-00.html');
    writeFileSync(big, `<!DOCTYPE html>\n<html>\n<body>\n<pre>\n${body}\n</pre>\n</body>\n</html>\n`);
    await useLogFolder();
    await showHistory();
    const root = panel('builtin-session-history');
    const view = `${root} .history-text`;
    await readLog('Rover_2026-04-01');
    await page.waitForFunction((v) => document.querySelector(v)?.textContent.includes(`007999 ${'x'.repeat(90)}`), view);

    const numbers = () => page.$eval(view, (v) => [...v.querySelectorAll('span.bold')].map((s) => Number(s.textContent)));
    const first = await numbers();
    assert.equal(first.at(-1), count - 1);
    assert.ok(first[0] > 0 && first.length < count / 2, `the newest part only: ${first.length} lines`);
    assert.deepEqual(first, Array.from({ length: first.length }, (_, i) => first[0] + i));
    // The newest lines are in view, and the extent says how much is shown.
    assert.ok(await page.$eval(view, (v) => v.scrollTop + v.clientHeight >= v.scrollHeight - 1));
    assert.match(await text(`${root} .history-viewer-extent`), /^last \d+\.\d KB of \d+\.\d MB$/);
    assert.equal(await page.$eval(`${view} span.bold`, (s) => getComputedStyle(s).color), 'rgb(170, 0, 0)');

    let shown = first;
    while (shown[0] > 0) {
      await click(`${root} .history-more`);
      await page.waitForFunction(([v, before]) => Number(document.querySelector(`${v} span.bold`).textContent) < before,
        [view, shown[0]]);
      shown = await numbers();
    }
    assert.deepEqual(shown, Array.from({ length: count }, (_, i) => i));
    // Where one part meets the next no line lost its indent.
    const lines = (await page.$eval(view, (v) => v.textContent)).split('\n').filter((l) => l !== '');
    assert.equal(lines.length, count);
    assert.deepEqual(lines.filter((l) => !l.startsWith('  0')), []);
    assert.equal(await page.$eval(`${root} .history-more`, (b) => b.hidden), true);
  });
});
