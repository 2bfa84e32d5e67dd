// The real page in headless Chromium against `korvath --browser`: page files, the
// bridge, the rejection texts, the one-time launch addresses and the in-page dialogs.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { waitForLine } from './connection_session.mjs';
import { box } from './layout_session.mjs';
import { launchChromium, startBrowserMode, startVersionEndpoint } from './support.mjs';

describe('browser mode', () => {
  let endpoint;
  let korvath;
  let browser;
  let page;
  const responses = new Map();
  const shellErrors = [];

  before(async () => {
    endpoint = await startVersionEndpoint();
    korvath = await startBrowserMode(endpoint.url);
    browser = await launchChromium();
    page = await (await browser.newContext()).newPage();
    page.on('response', (res) => responses.set(new URL(res.url()).pathname, res));
    page.on('pageerror', (error) => {
      if (String(error).includes('__SHELL__')) shellErrors.push(String(error));
    });
    await page.goto(korvath.address, { waitUntil: 'load' });
  });

  after(async () => {
    await browser?.close();
    await korvath?.stop();
    await endpoint?.close();
  });

  test('the token address leads to the page without the token', () => {
    assert.equal(page.url(), `${korvath.origin}/`);
    assert.equal(responses.get('/').status(), 200);
  });

  test('page files arrive with their content types', () => {
    assert.equal(responses.get('/').headers()['content-type'], 'text/html; charset=utf-8');
    assert.equal(responses.get('/app.js').headers()['content-type'], 'text/javascript; charset=utf-8');
    assert.equal(responses.get('/modules/core/state.js').headers()['content-type'], 'text/javascript; charset=utf-8');
    assert.equal(responses.get('/styles.css').headers()['content-type'], 'text/css; charset=utf-8');
    assert.deepEqual(shellErrors, []);
  });

  test('the page names its tab icon, and the icon is served', async () => {
    const icon = await page.evaluate(async () => {
      const href = document.querySelector('link[rel="icon"]')?.href;
      const res = href ? await fetch(href) : null;
      return { path: href && new URL(href).pathname, status: res?.status, type: res?.headers.get('content-type') };
    });
    assert.deepEqual(icon, { path: '/icon.png', status: 200, type: 'image/png' });
  });

  test('the page interface is in place before the page scripts run', async () => {
    const members = await page.evaluate(() => ({
      invoke: typeof window.__SHELL__.core.invoke,
      listen: typeof window.__SHELL__.event.listen,
      open: typeof window.__SHELL__.dialog.open,
      ask: typeof window.__SHELL__.dialog.ask,
      firstHeadChild: document.head.firstElementChild.tagName,
    }));
    assert.deepEqual(members, { invoke: 'function', listen: 'function', open: 'function', ask: 'function', firstHeadChild: 'SCRIPT' });
  });

  test('commands answer through the bridge', async () => {
    assert.equal(await page.evaluate(() => window.__SHELL__.core.invoke('get_app_version')), '1.14.0');
    assert.equal(
      await page.evaluate(() => window.__SHELL__.core.invoke('get_update_info')),
      '{"changelog_url":null,"download_url":null,"latest_version":"2.0.0","update_available":true}');
  });

  test('calls are rejected with the exact texts', async () => {
    const rejection = (cmd, args) =>
      page.evaluate(([c, a]) => window.__SHELL__.core.invoke(c, a).then(() => 'resolved', (e) => e), [cmd, args]);
    assert.equal(await rejection('no_such_command', {}), 'Command no_such_command not found');
    assert.equal(await rejection('Get_App_Version'), 'Command Get_App_Version not found');
    assert.equal(await rejection('open_external_url', {}),
      'invalid args `url` for command `open_external_url`: command open_external_url missing required key url');
    assert.equal(await rejection('open_external_url', { url: 'file:///etc/passwd' }), 'Only http/https URLs are allowed');
    assert.equal(await rejection('get_profile', {}),
      'invalid args `id` for command `get_profile`: command get_profile missing required key id');
    assert.equal(await rejection('connect', { host: '127.0.0.1', port: 70000 }),
      'invalid args `port` for command `connect`: invalid value: integer `70000`, expected u16');
    assert.equal(await rejection('Connect', { host: '127.0.0.1', port: 23 }), 'Command Connect not found');
    assert.equal(await rejection('get_app_version', 'not an object'),
      'the call could not be read: the arguments are not an object');
    assert.equal(await page.evaluate(() => window.__SHELL__.core.invoke('get_app_version', { v: 'x'.repeat(17 << 20) })
      .then(() => 'resolved', (e) => e)), 'The call is larger than 16 MiB');
    assert.equal(await page.evaluate(() => window.__SHELL__.core.invoke('get_app_version')), '1.14.0');
  });

  test('several calls in flight each get their own answer', async () => {
    const answers = await page.evaluate(() => Promise.all([
      window.__SHELL__.core.invoke('get_app_version'),
      window.__SHELL__.core.invoke('nope').catch((e) => e),
      window.__SHELL__.core.invoke('get_app_version'),
    ]));
    assert.deepEqual(answers, ['1.14.0', 'Command nope not found', '1.14.0']);
  });

  test('listeners receive events until removed', async () => {
    const seen = await page.evaluate(async () => {
      const got = [];
      const unlisten = await window.__SHELL__.event.listen('e2e-ping', (e) => got.push(e.payload));
      await window.__SHELL__.event.emit('e2e-ping', { n: 1 });
      unlisten();
      await window.__SHELL__.event.emit('e2e-ping', { n: 2 });
      return got;
    });
    assert.deepEqual(seen, [{ n: 1 }]);
  });

  test('a question is answered through the in-page modal', async () => {
    const answer = page.evaluate(() =>
      window.__SHELL__.dialog.ask('Delete all 3 triggers?', { title: 'Delete Triggers', kind: 'warning' }));
    await page.waitForSelector('#shell-ask-modal');
    assert.equal(await page.textContent('#shell-ask-title'), 'Delete Triggers');
    assert.equal(await page.textContent('#shell-ask-message'), 'Delete all 3 triggers?');
    await page.click('#shell-ask-no');
    assert.equal(await answer, false);
    assert.equal(await page.$('#shell-ask-modal'), null);

    const yes = page.evaluate(() => window.__SHELL__.dialog.ask('<b>markup</b> stays text', 'Sure?'));
    await page.waitForSelector('#shell-ask-modal');
    assert.equal(await page.textContent('#shell-ask-message'), '<b>markup</b> stays text');
    assert.equal(await page.$('#shell-ask-message b'), null);
    await page.click('#shell-ask-yes');
    assert.equal(await yes, true);
  });

  test('a picker is answered through the in-page path field', async () => {
    const options = { title: 'Select Sound File', multiple: false, filters: [{ name: 'Audio', extensions: ['wav', 'mp3'] }] };
    const cancelled = page.evaluate((o) => window.__SHELL__.dialog.open(o), options);
    await page.waitForSelector('#shell-open-modal');
    assert.equal(await page.textContent('#shell-open-title'), 'Select Sound File');
    await page.click('#shell-open-cancel');
    assert.equal(await cancelled, null);

    const chosen = page.evaluate(() => window.__SHELL__.dialog.open({ title: 'Select Plugin Folder', directory: true }));
    await page.waitForSelector('#shell-open-modal');
    await page.fill('#shell-open-path', '/home/player/plugins/map');
    await page.click('#shell-open-ok');
    assert.equal(await chosen, '/home/player/plugins/map');
  });

  test('requests without the token or cookie are refused', async () => {
    const plain = await fetch(`${korvath.origin}/`);
    assert.equal(plain.status, 403);
    assert.match(await plain.text(), /^This address has been used already.*SIGUSR1/);
    assert.equal((await fetch(`${korvath.origin}/app.js`)).status, 403);
    assert.equal((await fetch(`${korvath.origin}/?token=0123456789abcdef0123456789abcdef`, { redirect: 'manual' })).status, 403);

    const stranger = await browser.newPage();
    const res = await stranger.goto(`${korvath.origin}/`);
    assert.equal(res.status(), 403);
    await stranger.close();
  });

  test('the printed address opens one tab once; a reload of that tab keeps its bridge', async () => {
    await page.reload({ waitUntil: 'load' });
    assert.equal(page.url(), `${korvath.origin}/`);
    assert.equal(await page.evaluate(() => window.__SHELL__.core.invoke('get_app_version')), '1.14.0');

    const elsewhere = await browser.newContext();
    const again = await (await elsewhere.newPage()).goto(korvath.address);
    assert.equal(again.status(), 403);
    assert.match(await again.text(), /SIGUSR1/);
    await elsewhere.close();
  });

  test('a second tab holding only the cookie gets the page but no bridge, and says above the bar how to get one', async () => {
    const second = await page.context().newPage();
    await second.addInitScript(() => localStorage.setItem('korvath-disclaimer-accepted', '1'));
    const res = await second.goto(`${korvath.origin}/`, { waitUntil: 'load' });
    assert.equal(res.status(), 200);
    assert.equal(await second.evaluate(() => window.__SHELL__.core.invoke('get_app_version').then(() => 'answered', (e) => e)),
      'The connection to Korvath is closed');
    await second.waitForSelector('#shell-session-notice');
    const notice = await second.textContent('#shell-session-notice');
    assert.match(notice, /For a fresh address, run kill -USR1 PID in a terminal, PID being the process number Korvath printed/);
    assert.doesNotMatch(notice, /Enter/);
    // The notice heads the page and the bar lies below it: a real click in the middle of Connect
    // reaches Connect, which asks for a profile.
    const [top, bar, connect] = await Promise.all(['#shell-session-notice', '#connection-bar', '#connect-btn']
      .map((selector) => box(second, selector)));
    assert.ok(bar.y >= top.bottom - 0.5, JSON.stringify({ top, bar }));
    await second.mouse.click(connect.x + connect.width / 2, connect.y + connect.height / 2);
    await waitForLine(second, 'Please select or create a profile first.', 0, { exact: true });
    await second.close();
  });

  test('SIGUSR1 prints a fresh address that opens another browser while the first tab goes on', async () => {
    const fresh = await korvath.freshAddress();
    assert.match(fresh, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/);
    assert.notEqual(fresh, korvath.address);
    const other = await browser.newContext();
    const tab = await other.newPage();
    await tab.goto(fresh, { waitUntil: 'load' });
    assert.equal(await tab.evaluate(() => window.__SHELL__.core.invoke('get_app_version')), '1.14.0');
    assert.equal(await page.evaluate(() => window.__SHELL__.core.invoke('get_app_version')), '1.14.0');
    await other.close();
  });
});
