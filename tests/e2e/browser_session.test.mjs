// Browser mode against the sample game: a page that reloads or joins later carries on the
// running session (with what the page showed itself), and floods of idle connections or a descriptor shortage never stop the
// program from answering.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  NO_NOTICES, launchChromium, startBrowserMode, startVersionEndpoint, waitUntil, withTimeout,
} from './support.mjs';
import {
  connect, connectAndLogin, openSession, outputTexts, startSampleGame, typeCommand, waitForOutput, waitForSent,
} from './output_session.mjs';

async function openTab(browser, address) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.addInitScript(NO_NOTICES);
  const page = await context.newPage();
  await page.goto(address, { waitUntil: 'load' });
  return page;
}

const appVersion = (page) => page.evaluate(() => window.__SHELL__.core.invoke('get_app_version'));

// `count` connections that never send a request; resolves once each has connected or failed.
async function idleConnections(port, count) {
  const sockets = [];
  const settled = [];
  for (let i = 0; i < count; i += 1) {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    socket.ended = new Promise((resolve) => socket.on('close', resolve));
    settled.push(new Promise((resolve) => {
      socket.once('connect', resolve);
      socket.once('close', resolve);
    }));
    sockets.push(socket);
  }
  await withTimeout(Promise.all(settled), 60000, 'the idle connections to settle');
  return sockets;
}

describe('a session outlives its page', () => {
  let game;
  let endpoint;
  let korvath;
  let browser;
  let page;

  before(async () => {
    game = await startSampleGame();
    endpoint = await startVersionEndpoint({ valid: true, update_available: false });
    korvath = await startBrowserMode(endpoint.url);
    browser = await launchChromium();
    page = await openTab(browser, korvath.address);
  });

  after(async () => {
    await browser?.close();
    await korvath?.stop();
    await endpoint?.close();
    await game?.stop();
  });

  test('a page reloaded during a session types to the game without reconnecting', async () => {
    await connectAndLogin({ page, game }, 'Reloader', 'tell-no-one');
    await typeCommand(page, 'say before the reload');
    await waitForOutput(page, 'You say: before the reload');

    await page.reload({ waitUntil: 'load' });
    await waitForOutput(page, 'You say: before the reload');
    await page.waitForFunction(() => !document.getElementById('command-input').disabled);
    assert.equal(await page.getAttribute('#status-indicator', 'class'), 'connected');
    await typeCommand(page, 'say after the reload');
    await waitForOutput(page, 'You say: after the reload');
    await waitForSent(game, 'say after the reload');
    assert.equal(game.sent().split('Reloader\r\n').length, 2, 'the game saw one login only');
    assert.ok(!(await outputTexts(page)).some((line) => line.includes('tell-no-one')));
  });

  test('a page opened later, in another browser, shows the session and goes on with it', async () => {
    const later = await openTab(browser, await korvath.freshAddress());
    await waitForOutput(later, 'You say: after the reload');
    await later.waitForFunction(() => !document.getElementById('command-input').disabled);
    await typeCommand(later, 'say from the second browser');
    await waitForOutput(later, 'You say: from the second browser');
    await waitForOutput(page, 'You say: from the second browser');
    assert.equal(await page.getAttribute('#status-indicator', 'class'), 'connected');
  });
});

// The output's lines from the first that contains `from` on, as [kind, text, colour]: the game's
// own lines, the page's notices and typed commands' echoes.
function linesFrom(page, from) {
  return page.$$eval('#game-output .game-line', (lines, first) => {
    const shown = lines.map((line) => [
      line.classList.contains('system-message') ? 'system' : line.classList.contains('command-echo') ? 'echo' : 'game',
      line.textContent,
      line.style.color,
    ]);
    return shown.slice(shown.findIndex(([, text]) => text.includes(first)));
  }, from);
}

describe('a reload shows again what the page showed itself', () => {
  let session;

  before(async () => {
    session = await openSession({
      seed: (folders) => {
        const file = path.join(folders.dataDir, 'settings.json');
        const settings = JSON.parse(readFileSync(file, 'utf8'));
        writeFileSync(file, JSON.stringify({ ...settings, command_echo: true, command_echo_color: '#ff00ff' }));
      },
    });
  });

  after(async () => {
    await session?.close();
  });

  test('echoed commands and notices come back after a reload, in order with the game\'s lines', async () => {
    const { page } = session;
    await connectAndLogin(session, 'Echoer', 'tell-no-one');
    await typeCommand(page, 'say first');
    await waitForOutput(page, 'You say: first');
    await page.evaluate(() => window.__korvathEcho('A notice of the page'));
    await typeCommand(page, 'say second');
    await waitForOutput(page, 'You say: second');
    // The game's prompt after it ends what the game sends, so nothing comes after `before`.
    await waitUntil(async () => /^HP:\d+\/\d+ GP:\d+\/\d+> $/.test((await outputTexts(page)).at(-1)), 'the prompt');
    const before = await linesFrom(page, 'Connected.');
    assert.ok(before.some(([kind, text]) => kind === 'echo' && text === 'say first'), JSON.stringify(before));
    assert.ok(before.some(([kind, text]) => kind === 'system' && text === 'A notice of the page'));

    await page.reload({ waitUntil: 'load' });
    await waitForOutput(page, 'You say: second');
    await page.waitForFunction(() => !document.getElementById('command-input').disabled);
    assert.deepEqual(await linesFrom(page, 'Connected.'), before);
    assert.ok(!(await outputTexts(page)).some((line) => line.includes('tell-no-one')));
  });
});

describe('idle connections and descriptor shortage', () => {
  let game;
  let endpoint;
  let browser;
  const programs = [];

  before(async () => {
    game = await startSampleGame();
    endpoint = await startVersionEndpoint({ valid: true, update_available: false });
    browser = await launchChromium();
  });

  after(async () => {
    await browser?.close();
    for (const korvath of programs) await korvath.stop();
    await endpoint?.close();
    await game?.stop();
  });

  test('a flood of idle connections at a low open-file limit leaves the program answering', async () => {
    const korvath = await startBrowserMode(endpoint.url, { maxFiles: 128 });
    programs.push(korvath);
    const page = await openTab(browser, korvath.address);

    const flood = await idleConnections(korvath.port, 1100);
    assert.equal(await appVersion(page), '1.14.0');
    await connect(page, game.port);
    await waitForOutput(page, 'Enter your name:');
    // Most are closed at once, the rest when their time to send a request is up.
    await withTimeout(Promise.all(flood.map((socket) => socket.ended)), 30000, 'the idle connections to be closed');

    const later = await openTab(browser, await korvath.freshAddress());
    assert.equal(await appVersion(later), '1.14.0');
    assert.ok(korvath.running());
  });

  test('a descriptor shortage is reported, ends no connection in use, and passes', async () => {
    const korvath = await startBrowserMode(endpoint.url);
    programs.push(korvath);
    const page = await openTab(browser, korvath.address);
    assert.equal(await appVersion(page), '1.14.0');

    const inUse = readdirSync(`/proc/${korvath.pid}/fd`).length;
    execFileSync('prlimit', ['--pid', String(korvath.pid), `--nofile=${inUse + 6}:1024`]);
    const flood = await idleConnections(korvath.port, 200);
    await waitUntil(() => korvath.stderr().includes('[shell] cannot take a page connection: Too many open files'),
      'the shortage to be reported');
    assert.equal(await appVersion(page), '1.14.0');

    for (const socket of flood) socket.destroy();
    assert.equal((await fetch(`${korvath.origin}/`)).status, 403);
    await waitUntil(() => korvath.stderr().includes('[shell] page connections are taken again'), 'the recovery to be reported');
    await connect(page, game.port);
    await waitForOutput(page, 'Enter your name:');
    assert.ok(korvath.running());
  });
});
