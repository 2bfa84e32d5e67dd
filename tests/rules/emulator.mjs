// The Cloud Firestore emulator that the machine image ships (Debian package
// google-cloud-cli-firestore-emulator, run by Java): found, started on a free loopback port,
// waited for until it answers, and stopped with everything it started.
import { spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const PACKAGED = '/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud_firestore_emulator';
// A loaded machine starts the Java emulator slowly; only a broken one takes this long.
const READY_DEADLINE_MS = 240_000;

const executable = (file) => {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
};

// The launcher: $KORVATH_FIRESTORE_EMULATOR when set, else the packaged one or
// cloud_firestore_emulator on the PATH; null when there is none.
export function findEmulator() {
  if (process.env.KORVATH_FIRESTORE_EMULATOR) {
    return executable(process.env.KORVATH_FIRESTORE_EMULATOR) ? process.env.KORVATH_FIRESTORE_EMULATOR : null;
  }
  const onPath = (process.env.PATH || '').split(path.delimiter).filter(Boolean)
    .map((dir) => path.join(dir, 'cloud_firestore_emulator'));
  return [PACKAGED, ...onPath].find(executable) ?? null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// Resolves {host, port, stop()} once the emulator answers "Ok" on its address; rejects with
// its output when it ends or stays silent past the deadline.
export async function startEmulator(launcher) {
  const host = '127.0.0.1';
  const port = await freePort();
  // Its own process group: the launcher is a shell script that runs Java as its child.
  const child = spawn(launcher, ['start', `--host=${host}`, `--port=${port}`],
    { detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const keep = (chunk) => { output = (output + chunk).slice(-4000); };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  let exited = null;
  child.on('exit', (code, signal) => { exited = signal ?? code; });
  const stop = async () => {
    if (exited !== null) return;
    const gone = new Promise((resolve) => { child.once('exit', resolve); });
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      return;
    }
    await Promise.race([gone, sleep(10_000)]);
    if (exited === null) {
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    }
  };

  const deadline = Date.now() + READY_DEADLINE_MS;
  for (;;) {
    if (exited !== null) throw new Error(`The Firestore emulator ended (${exited}) before it answered:\n${output}`);
    try {
      const reply = await fetch(`http://${host}:${port}/`, { signal: AbortSignal.timeout(2000) });
      if (reply.ok && (await reply.text()).trim() === 'Ok') return { host, port, stop };
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      await stop();
      throw new Error(`The Firestore emulator did not answer within ${READY_DEADLINE_MS / 1000} s:\n${output}`);
    }
    await sleep(250);
  }
}
