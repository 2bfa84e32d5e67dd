// A played session for the output and command-line browser tests: the sample game server
// (recording what the client sends), `korvath --browser`, headless Chromium on the page, and
// helpers to connect, log in, type and wait for output.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  NO_NOTICES, korvathBin, launchChromium, lineReader, spawnChild, startBrowserMode, startVersionEndpoint, withTimeout,
} from './support.mjs';

// The sample game's name prompt, as the page shows it.
export const GAME_NAME_PROMPT = 'By what name do you wish to be known? Enter your name:';

export const sampleGameBin = process.env.SAMPLE_GAME_BIN || path.join(path.dirname(korvathBin), 'sample-game');

// Starts the sample game on a free port; `sent()` is everything clients sent so far, and
// `record` the file the game appends it to. Without `record` it runs exactly as scripts/run
// starts it, and `sent()` stays empty.
export async function startSampleGame({ record: recording = true } = {}) {
  if (!existsSync(sampleGameBin)) throw new Error(`${sampleGameBin} is missing: build the program first`);
  const dir = mkdtempSync(path.join(tmpdir(), 'korvath-game-'));
  const record = path.join(dir, 'received.bin');
  const args = recording ? ['--port', '0', '--record', record] : ['--port', '0'];
  const proc = spawnChild(sampleGameBin, args, { stdio: ['ignore', 'pipe', 'ignore'] });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const first = await withTimeout(lineReader(proc.stdout)(), 15000, 'the sample game port');
  const port = Number(/^port (\d+)$/.exec(first)?.[1]);
  if (!port) throw new Error(`unexpected first line from sample-game: ${first}`);
  return {
    port,
    record,
    sent: () => (existsSync(record) ? readFileSync(record).toString('latin1') : ''),
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      await withTimeout(exited, 10000, 'sample-game to end').catch(() => proc.kill('SIGKILL'));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A stand-in for the desktop's address handler: `xdg-open` on PATH that writes its argument to
// a file, so the tests see what the program asked to open. Installed before korvath starts.
export function fakeUrlOpener() {
  const dir = mkdtempSync(path.join(tmpdir(), 'korvath-open-'));
  const log = path.join(dir, 'opened.txt');
  const script = path.join(dir, 'xdg-open');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const previousPath = process.env.PATH;
  process.env.PATH = `${dir}:${previousPath}`;
  return {
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    remove() {
      process.env.PATH = previousPath;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The built-in plugins, whose panels float over the output at a first start.
export const BUILTIN_PLUGIN_IDS = ['builtin-map', 'builtin-search', 'builtin-session-history', 'builtin-settings', 'builtin-vitals'];

// Stored settings with the built-in plugins disabled, so that a session about something else
// keeps the output free of their panels.
export function withoutBuiltinPlugins(folders) {
  mkdirSync(folders.dataDir, { recursive: true });
  const settings = { inter_command_delay_ms: 0, speedwalk_delay_ms: 150, disabled_plugins: BUILTIN_PLUGIN_IDS };
  writeFileSync(path.join(folders.dataDir, 'settings.json'), JSON.stringify(settings));
}

// The game, the program and one page on it, with the first-launch notices dismissed. `errors`
// collects uncaught page errors; `initScript`, when given, runs in the page before any of its own
// scripts; `record` goes to startSampleGame and `seed` to startBrowserMode. The built-in plugins
// are disabled unless `builtinPlugins` is set.
export async function openSession({ initScript, record, seed, builtinPlugins = false } = {}) {
  const game = await startSampleGame({ record });
  const endpoint = await startVersionEndpoint({ valid: true, update_available: false });
  const seedFolders = async (folders) => {
    if (!builtinPlugins) withoutBuiltinPlugins(folders);
    if (seed) await seed(folders);
  };
  const korvath = await startBrowserMode(endpoint.url, { seed: seedFolders });
  const browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.addInitScript(NO_NOTICES);
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(korvath.address, { waitUntil: 'load' });
  return {
    game,
    korvath,
    page,
    errors,
    async close() {
      await browser.close();
      await korvath.stop();
      await endpoint.close();
      await game.stop();
    },
  };
}

export function connect(page, port) {
  return page.evaluate((p) => window.__SHELL__.core.invoke('connect', { host: '127.0.0.1', port: p }), port);
}

export function outputTexts(page) {
  return page.$$eval('#game-output .game-line', (lines) => lines.map((line) => line.textContent));
}

// Waits until a line of the output contains `text` (a string) or matches it (a RegExp source).
export async function waitForOutput(page, text, { regex = false, timeout = 15000 } = {}) {
  await page.waitForFunction(([t, r]) => {
    const test = r ? (s) => new RegExp(t).test(s) : (s) => s.includes(t);
    const lines = document.querySelectorAll('#game-output .game-line');
    for (let i = lines.length - 1; i >= 0; i -= 1) {
      if (test(lines[i].textContent)) return true;
    }
    return false;
  }, [text, regex], { timeout });
}

export async function typeCommand(page, text) {
  await page.fill('#command-input', text);
  await page.press('#command-input', 'Enter');
}

export function commandInputType(page) {
  return page.$eval('#command-input', (input) => input.type);
}

// Connects and logs in; the game asks for the password with its echo off.
export async function connectAndLogin(session, name, password = 'hunter2') {
  const { page } = session;
  await connect(page, session.game.port);
  await waitForOutput(page, 'Connected.');
  await waitForOutput(page, GAME_NAME_PROMPT);
  await typeCommand(page, name);
  await page.waitForFunction(() => document.getElementById('command-input').type === 'password');
  await typeCommand(page, password);
  await waitForOutput(page, `Welcome to Korvath Village, ${name}!`);
  await page.waitForFunction(() => document.getElementById('command-input').type === 'text');
  await waitForOutput(page, 'Exits:');
}

// Waits until the game has received `text` followed by a line end from some client.
export async function waitForSent(game, text, timeout = 10000) {
  const wanted = `${text}\r\n`;
  const start = Date.now();
  while (!game.sent().includes(wanted)) {
    if (Date.now() - start > timeout) throw new Error(`the game never received ${JSON.stringify(text)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A second player on a plain TCP connection, logged in under `name`.
export async function joinAsPlayer(port, name) {
  const socket = net.connect(port, '127.0.0.1');
  let received = '';
  socket.on('data', (chunk) => { received += chunk.toString('latin1'); });
  const waitFor = async (text) => {
    const start = Date.now();
    while (!received.includes(text)) {
      if (Date.now() - start > 10000) throw new Error(`the second player never saw ${text}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  await waitFor(GAME_NAME_PROMPT);
  socket.write(`${name}\r\n`);
  await waitFor('Password:');
  socket.write('secret\r\n');
  await waitFor('Exits:');
  return {
    send: (line) => socket.write(`${line}\r\n`),
    close: () => socket.destroy(),
  };
}
