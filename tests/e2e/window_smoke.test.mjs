// The real window under Xvfb: with KORVATH_SMOKE_TEST=1 the program calls
// get_app_version from the loaded page through the WebKit bridge, prints the answer and
// whether local storage kept a value from the previous run, and closes the window.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { test } from 'node:test';
import { korvathBin, startVersionEndpoint, tempFolders } from './support.mjs';

const xvfbRun = ['/usr/bin/xvfb-run', '/bin/xvfb-run'].find((p) => existsSync(p));

function runWindow(env) {
  // The window goes to the virtual X display only.
  const fullEnv = { ...process.env, ...env, KORVATH_SMOKE_TEST: '1' };
  delete fullEnv.WAYLAND_DISPLAY;
  return new Promise((resolve) => {
    execFile(xvfbRun, ['-a', korvathBin], { env: fullEnv, timeout: 120000 },
      (error, stdout, stderr) => resolve({ code: error ? error.code ?? error.signal : 0, stdout, stderr }));
  });
}

test('the window loads the page, answers a command and keeps local storage', { skip: !xvfbRun && 'xvfb-run is not installed' }, async () => {
  const endpoint = await startVersionEndpoint();
  const folders = tempFolders();
  const env = { ...folders.env, KORVATH_VERSION_CHECK_URL: endpoint.url };
  try {
    const first = await runWindow(env);
    assert.equal(first.code, 0, `first run failed:\n${first.stdout}\n${first.stderr}`);
    assert.match(first.stdout, /^smoke: ok 1\.14\.0$/m);
    assert.match(first.stdout, /^smoke: storage empty$/m);

    const second = await runWindow(env);
    assert.equal(second.code, 0, `second run failed:\n${second.stdout}\n${second.stderr}`);
    assert.match(second.stdout, /^smoke: ok 1\.14\.0$/m);
    assert.match(second.stdout, /^smoke: storage kept$/m);
  } finally {
    folders.remove();
    await endpoint.close();
  }
});
