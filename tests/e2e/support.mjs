// Helpers for the end-to-end tests: the program under test (build/korvath or
// $KORVATH_BIN) with its folders in a temporary place, a loopback version-check
// endpoint, and headless Chromium from the system.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const korvathBin = process.env.KORVATH_BIN || path.resolve(here, '../../build/korvath');

// Every child process the tests start, killed when the test process ends however it ends
// (a failed start-up hook leaves no handle to stop them, and a live child would keep the
// test file from finishing).
const children = new Set();
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
});

// spawn() for the tests: the child is killed at the latest when the test process exits.
export function spawnChild(command, args, options) {
  const child = spawn(command, args, options);
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}

export const UPDATE_REPLY = { valid: true, update_available: true, latest_version: '2.0.0' };

// A version-check endpoint on 127.0.0.1 answering `reply` to every request.
export async function startVersionEndpoint(reply = UPDATE_REPLY) {
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(reply));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/version-check`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The program's folder inside an XDG base folder.
export const APP_IDENTIFIER = 'com.zirovirevivi.korvath';

// Fresh XDG and home folders; `dataDir` is the program's data folder in them; remove() deletes
// them.
export function tempFolders() {
  const root = mkdtempSync(path.join(tmpdir(), 'korvath-e2e-'));
  return {
    root,
    dataDir: path.join(root, 'data', APP_IDENTIFIER),
    env: {
      HOME: root,
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_CONFIG_HOME: path.join(root, 'config'),
      XDG_CACHE_HOME: path.join(root, 'cache'),
    },
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

// Lines of a child's standard output, one promise per line, in order.
function lineReader(stream) {
  const lines = [];
  const waiting = [];
  createInterface({ input: stream }).on('line', (line) => {
    if (waiting.length > 0) waiting.shift()(line);
    else lines.push(line);
  });
  return () => (lines.length > 0 ? Promise.resolve(lines.shift()) : new Promise((resolve) => waiting.push(resolve)));
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Starts `korvath --browser --port 0`; resolves once it printed its address. With
// `maxFiles` the program runs under that open-file limit; `seed(folders)` runs before the
// program starts, to put files in its folders. Given `folders` (of tempFolders()), it runs on
// them and leaves them when it stops, so a later start finds what it stored. `dataDir` is its
// data folder;
// `freshAddress()` asks the program for another one-time address (SIGUSR1) and resolves
// with it; `nextAddress()` resolves with the next address it prints of itself (after a
// restart).
export async function startBrowserMode(versionUrl, { maxFiles, seed, folders: given } = {}) {
  if (!existsSync(korvathBin)) throw new Error(`${korvathBin} is missing: build the program first`);
  const folders = given ?? tempFolders();
  if (seed) await seed(folders);
  const args = ['--browser', '--port', '0'];
  const [command, argv] = maxFiles
    ? ['/bin/sh', ['-c', `ulimit -n ${Number(maxFiles)} && exec "$0" "$@"`, korvathBin, ...args]]
    : [korvathBin, args];
  const proc = spawnChild(command, argv, {
    env: { ...process.env, ...folders.env, KORVATH_VERSION_CHECK_URL: versionUrl },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const nextLine = lineReader(proc.stdout);
  const endedEarly = () => exited.then((r) => { throw new Error(`korvath ended early (${r.code ?? r.signal}): ${stderr}`); });
  const first = await withTimeout(Promise.race([nextLine(), endedEarly()]), 30000, 'the address line');
  const address = new URL(first);
  return {
    address: first,
    origin: address.origin,
    port: Number(address.port),
    pid: proc.pid,
    dataDir: folders.dataDir,
    stderr: () => stderr,
    running: () => proc.exitCode === null && proc.signalCode === null,
    freshAddress() {
      proc.kill('SIGUSR1');
      return withTimeout(Promise.race([nextLine(), endedEarly()]), 15000, 'a fresh address');
    },
    nextAddress() {
      return withTimeout(Promise.race([nextLine(), endedEarly()]), 30000, 'the next address');
    },
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      await withTimeout(exited, 15000, 'korvath to end').catch(() => proc.kill('SIGKILL'));
      if (!given) folders.remove();
    },
  };
}

// An init script for a page whose first-launch notices (disclaimer, onboarding tips) were
// already dismissed. A restart leaves the page on about:blank, which has no storage.
export const NO_NOTICES = () => {
  if (location.protocol !== 'http:') return;
  localStorage.setItem('korvath-disclaimer-accepted', '1');
  localStorage.setItem('coachingMarksShown', '1');
};

// An init script: hands the text of every message the bridge delivers to the page to
// window.__bridgeMessage, once a test or bench sets it.
export const WATCH_BRIDGE = () => {
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => window.__bridgeMessage?.(e.data));
    }
  };
};

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// What comparisons of the page's positions and sizes allow: the page places things at fractional
// positions (laid out in steps of 1/64 px), and sizes that follow from fonts differ from machine
// to machine, so an edge may stand a fraction of a pixel past another.
export const SUBPIXEL_SLACK = 1;

// Polls `check` (a function, or an async one) until it holds; fails naming `what` after `timeout` ms.
export async function waitUntil(check, what, timeout = 15000) {
  const start = Date.now();
  while (!(await check())) {
    if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
}

export { withTimeout, lineReader };
