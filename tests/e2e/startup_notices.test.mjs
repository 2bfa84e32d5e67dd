// The page's start-up in the real page: the disclaimer holding it until "I Agree", the order of its
// steps as the bridge sees them, the update banner, the onboarding tips, the speedwalk bar, and
// sounds and speech asked for by the back end.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { NO_NOTICES, SUBPIXEL_SLACK, launchChromium, startBrowserMode, startVersionEndpoint } from './support.mjs';
import { fakeUrlOpener, withoutBuiltinPlugins } from './output_session.mjs';
import { profileRecord } from './connection_session.mjs';

const UPDATE = {
  valid: true,
  update_available: true,
  latest_version: '2.1.0<b>',
  changelog_url: 'https://example.org/changes',
  download_url: 'https://example.org/get',
};
const RULES_URL = 'https://threnmoor.net/lpc/playing/documentation.c?path=/concepts/rules';

// A loopback port that nothing listens on.
async function closedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

describe('start-up and notices', { timeout: 240000 }, () => {
  let opener;
  let endpoint;
  let korvath;
  let browser;
  let deadPort;
  let folder;

  // A new tab on a fresh address; `calls` lists the commands it sent over the bridge, in order.
  async function openTab({ initScript = NO_NOTICES, viewport = { width: 1200, height: 800 } } = {}) {
    const context = await browser.newContext({ viewport });
    if (initScript) await context.addInitScript(initScript);
    const page = await context.newPage();
    const calls = [];
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('websocket', (ws) => ws.on('framesent', ({ payload }) => {
      const message = JSON.parse(payload);
      if (message.cmd) calls.push({ cmd: message.cmd, args: message.args });
    }));
    await page.goto(await korvath.freshAddress(), { waitUntil: 'load' });
    return { page, calls, errors, close: () => context.close() };
  }

  const systemLines = (page) => page.$$eval('#game-output .system-message', (lines) => lines.map((l) => l.textContent));
  // The automatic connection to a closed port is the start-up's last step.
  const startUpEnded = (page) => page.waitForFunction(() => [...document.querySelectorAll('#game-output .system-message')]
    .some((line) => line.textContent.startsWith('Auto-connect failed: ')), null, { timeout: 20000 });
  const waitForOpened = async (url) => {
    const start = Date.now();
    while (!opener.opened().includes(url)) {
      if (Date.now() - start > 10000) throw new Error(`${url} was never opened; opened: ${opener.opened()}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };

  before(async () => {
    opener = fakeUrlOpener();
    endpoint = await startVersionEndpoint(UPDATE);
    korvath = await startBrowserMode(endpoint.url, { seed: withoutBuiltinPlugins });
    browser = await launchChromium();
    deadPort = await closedPort();
    folder = mkdtempSync(path.join(tmpdir(), 'korvath-sound-'));
    // A profile that connects by itself at start, to a port where nobody answers.
    const setup = await openTab();
    const id = randomUUID();
    await setup.page.evaluate(async ([profile]) => {
      const invoke = window.__SHELL__.core.invoke;
      await invoke('save_profile', { profile });
      const settings = await invoke('get_settings');
      await invoke('save_settings', { newSettings: { ...settings, last_profile_id: profile.id } });
    }, [profileRecord({ id, name: 'Auto', port: deadPort, auto_connect: true })]);
    await setup.close();
  });

  after(async () => {
    await browser?.close();
    await korvath?.stop();
    await endpoint?.close();
    opener?.remove();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('start-up waits for "I Agree", then runs its steps in order', async () => {
    const tab = await openTab({ initScript: null });
    const { page, calls } = tab;
    await page.waitForFunction(() => document.getElementById('disclaimer-content').textContent.includes('Welcome to Korvath'));
    assert.equal(await page.isVisible('#disclaimer-modal'), true);
    await page.mouse.click(5, 5);
    assert.equal(await page.isVisible('#disclaimer-modal'), true, 'a backdrop click leaves it open');
    await page.click(`#disclaimer-content a[href="${RULES_URL}"]`);
    await waitForOpened(RULES_URL);
    assert.equal(page.url(), `${korvath.origin}/`);
    // Only what the page asks as it loads (its version, and the session log the back end has open,
    // asked right after the replay of the session) and the link's address come before the agreement.
    const asLoaded = ['get_app_version', 'get_open_log', 'open_external_url'];
    assert.deepEqual(calls.map((c) => c.cmd).filter((cmd) => !asLoaded.includes(cmd)), []);

    await page.click('#disclaimer-agree-btn');
    await startUpEnded(page);
    assert.equal(await page.isVisible('#disclaimer-modal'), false);
    const order = ['get_update_info', 'get_settings', 'get_profiles', 'load_profile', 'connect'];
    const firsts = order.map((cmd) => calls.findIndex((c) => c.cmd === cmd));
    assert.ok(firsts.every((at, i) => at >= 0 && (i === 0 || at > firsts[i - 1])), JSON.stringify(calls.map((c) => c.cmd)));
    assert.deepEqual(calls.find((c) => c.cmd === 'connect').args, { host: '127.0.0.1', port: deadPort });
    const lines = await systemLines(page);
    assert.ok(lines.indexOf(`Auto-connecting to 127.0.0.1:${deadPort}...`) < lines.findIndex((l) => l.startsWith('Auto-connect failed: ')));

    // Agreed once, the disclaimer stays away.
    await page.reload({ waitUntil: 'load' });
    await startUpEnded(page);
    assert.equal(await page.isVisible('#disclaimer-modal'), false);
    assert.deepEqual(tab.errors, []);
    await tab.close();
  });

  test('the update banner shows what the update information holds, as text', async () => {
    const tab = await openTab();
    const { page } = tab;
    await page.waitForSelector('#update-banner');
    assert.equal(await page.evaluate(() => document.body.firstElementChild.id), 'update-banner');
    assert.equal(await page.textContent('#update-banner .update-text'), 'A new version of Korvath Desktop is available (v2.1.0<b>)');
    assert.equal(await page.$('#update-banner b'), null);
    await page.click('#update-changelog-link');
    await waitForOpened(UPDATE.changelog_url);
    await page.click('#update-download-link');
    await waitForOpened(UPDATE.download_url);
    await page.click('#update-dismiss-btn');
    assert.equal(await page.$('#update-banner'), null);

    const variants = await page.evaluate(async () => {
      const { buildUpdateBanner } = await import('/modules/update-banner.js');
      const describe = (banner) => banner && [...banner.children].map((child) => child.id || child.textContent);
      return [
        describe(buildUpdateBanner({ update_available: true, latest_version: null, changelog_url: null, download_url: null })),
        describe(buildUpdateBanner({ update_available: true, latest_version: '3.0', download_url: 'https://example.org/d' })),
        describe(buildUpdateBanner({ update_available: false, latest_version: '3.0' })),
      ];
    });
    assert.deepEqual(variants, [
      ['A new version of Korvath Desktop is available (v?)', 'update-dismiss-btn'],
      ['A new version of Korvath Desktop is available (v3.0)', 'update-download-link', 'update-dismiss-btn'],
      null,
    ]);
    await tab.close();
  });

  test('tips show at a start without a saved layout, inside a small window, until finished', async () => {
    const onlyDisclaimer = () => localStorage.setItem('korvath-disclaimer-accepted', '1');
    const tab = await openTab({ initScript: onlyDisclaimer, viewport: { width: 360, height: 420 } });
    const { page } = tab;
    await page.waitForFunction(() => document.querySelectorAll('.coaching-mark').length === 3);
    // No panel is open, so the tip about moving one is left out; "Got it" stays on the fourth.
    assert.deepEqual(await page.$$eval('.coaching-mark', (marks) => marks.map((m) => m.dataset.tip)), ['1', '3', '4']);
    assert.deepEqual(await page.$$eval('.coaching-got-it', (b) => b.map((x) => x.closest('.coaching-mark').dataset.tip)), ['4']);
    // Measured once the bubbles have faded in (they rise 4 px while they do).
    await page.waitForFunction(() => document.getAnimations().length === 0);
    const outside = () => page.$$eval('.coaching-mark', (marks, slack) => marks.filter((m) => {
      const r = m.getBoundingClientRect();
      const margin = 8 - slack;
      return r.left < margin || r.top < margin || r.right > window.innerWidth - margin || r.bottom > window.innerHeight - margin;
    }).map((m) => m.dataset.tip), SUBPIXEL_SLACK);
    assert.deepEqual(await outside(), []);
    await page.setViewportSize({ width: 300, height: 380 });
    await page.waitForFunction(() => window.innerWidth === 300);
    // The tips move on the resize event, which a frame's rendering step dispatches before its
    // animation callbacks: after the next frame they have moved.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.deepEqual(await outside(), []);

    const flag = () => page.evaluate(() => localStorage.getItem('coachingMarksShown'));
    await page.click('.coaching-mark[data-tip="1"] .coaching-close');
    await page.click('.coaching-mark[data-tip="3"] .coaching-close');
    assert.equal(await flag(), null);
    await page.click('.coaching-mark[data-tip="4"] .coaching-close');
    assert.equal(await flag(), '1');
    assert.equal(await page.$('.coaching-mark'), null);
    await tab.close();
  });

  test('a saved layout means no tips, even when they were never finished', async () => {
    const onlyDisclaimer = () => localStorage.setItem('korvath-disclaimer-accepted', '1');
    const setup = await openTab();
    await setup.page.evaluate(async () => {
      const invoke = window.__SHELL__.core.invoke;
      const settings = await invoke('get_settings');
      await invoke('save_settings', { newSettings: { ...settings, layout: { zones: {} } } });
    });
    await setup.close();
    const tab = await openTab({ initScript: onlyDisclaimer });
    const requested = [];
    tab.page.on('request', (request) => requested.push(new URL(request.url()).pathname));
    await startUpEnded(tab.page);
    assert.ok(!requested.includes('/coaching-marks.js'));
    assert.equal(await tab.page.$('.coaching-mark'), null);
    await tab.close();
  });

  test('sounds play what read_sound_file answers; speech cancels before it speaks', async () => {
    const bytes = Buffer.from('RIFF$\0\0\0WAVEfmt fake sound bytes');
    const wav = path.join(folder, 'ding.wav');
    writeFileSync(wav, bytes);
    const tab = await openTab();
    const { page, calls } = tab;
    const consoleErrors = [];
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(message.text());
    });
    await page.evaluate(() => {
      window.played = [];
      HTMLMediaElement.prototype.play = function play() {
        window.played.push(this.src);
        return Promise.resolve();
      };
      window.spoken = [];
      const synth = {
        cancel: () => window.spoken.push('cancel'),
        speak: (u) => window.spoken.push(`speak ${u.text} ${u.lang} ${u.rate} ${u.volume}`),
        getVoices: () => [{ name: 'stub' }],
        addEventListener: () => {},
      };
      Object.defineProperty(window, 'speechSynthesis', { value: synth, configurable: true });
    });
    await page.evaluate(async ([p]) => {
      const { emit } = window.__SHELL__.event;
      await emit('play-sound', p);
      await emit('play-sound', '');
      await emit('play-sound', 'notes.txt');
      await emit('speak-text', 'first');
    }, [wav]);
    await page.waitForFunction(() => window.played.length === 1 && window.spoken.length === 2);
    await page.evaluate(async () => {
      const { emit } = window.__SHELL__.event;
      await emit('speak-text', '');
      await emit('speak-text', 'second');
    });
    await page.waitForFunction(() => window.spoken.length === 4);
    assert.deepEqual(await page.evaluate(() => window.played), [`data:audio/wav;base64,${bytes.toString('base64')}`]);
    assert.deepEqual(await page.evaluate(() => window.spoken),
      ['cancel', 'speak first en-US 1 1', 'cancel', 'speak second en-US 1 1']);
    const start = Date.now();
    while (!consoleErrors.some((e) => e.startsWith('Sound error:'))) {
      if (Date.now() - start > 10000) throw new Error(`no sound error; console: ${consoleErrors}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    // Each sound waits for its own wake tone first, so the two reads may leave in either order.
    assert.deepEqual(calls.filter((c) => c.cmd === 'read_sound_file').map((c) => c.args.path).sort(),
      [wav, 'notes.txt'].sort());
    assert.deepEqual(tab.errors, []);
    await tab.close();
  });

  test('the speedwalk bar counts steps, ends, and hides 2 s after the last report', async () => {
    const tab = await openTab();
    const { page } = tab;
    const bar = () => page.evaluate(() => ({
      shown: !document.getElementById('speedwalk-bar').classList.contains('hidden'),
      label: document.getElementById('speedwalk-label').textContent,
      fill: document.getElementById('speedwalk-fill').style.width,
    }));
    const step = (current, total, more = {}) => ({
      current_step: current, total_steps: total, direction: 'n', finished: false, cancelled: false, ...more,
    });
    await page.evaluate((p) => window.__SHELL__.event.emit('speedwalk-progress', p), step(1, 5));
    assert.deepEqual(await bar(), { shown: true, label: 'Speedwalk: 1/5', fill: '20%' });

    // The page's clock stands still from here; only runFor moves it.
    await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
    await page.clock.pauseAt(new Date('2026-01-01T00:00:10Z'));
    const report = (p) => page.evaluate(async (progress) => {
      (await import('/modules/speedwalk-bar.js')).showSpeedwalkProgress(progress);
    }, p);
    await report(step(4, 5));
    assert.deepEqual(await bar(), { shown: true, label: 'Speedwalk: 4/5', fill: '80%' });
    await report(step(5, 5, { finished: true }));
    assert.deepEqual(await bar(), { shown: true, label: 'Speedwalk: Complete (5 steps)', fill: '100%' });
    await page.clock.runFor(1999);
    assert.equal((await bar()).shown, true);
    await page.clock.runFor(1);
    assert.equal((await bar()).shown, false);

    await report(step(2, 5, { cancelled: true }));
    assert.deepEqual(await bar(), { shown: true, label: 'Speedwalk: Cancelled at 2/5', fill: '40%' });
    // A new walk within the 2 s keeps the bar up.
    await page.clock.runFor(1500);
    await report(step(1, 4));
    await page.clock.runFor(1000);
    assert.deepEqual(await bar(), { shown: true, label: 'Speedwalk: 1/4', fill: '25%' });
    await tab.close();
  });
});
