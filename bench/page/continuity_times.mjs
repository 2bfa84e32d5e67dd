// How soon a reloaded page shows the session again, and how soon a page shows that the program
// stopped (headless Chromium, browser mode, the sample game on loopback, the built-in plugins).
// A measurement, not a test: it prints figures and asserts nothing.
//
//   node bench/page/continuity_times.mjs [--reloads N]
//
// reload: from the reload's start to the map showing the current room and the vitals the current
//         hit points (polled once per frame), N times.
// stop:   from killing the program to the page's notice that it stopped, once.
// KORVATH_BIN picks the program (default build/korvath); the sample game is looked for beside it.
import { parseArgs } from 'node:util';
import { connectAndLogin, openSession, typeCommand } from '../../tests/e2e/output_session.mjs';

const { values: options } = parseArgs({ options: { reloads: { type: 'string', default: '10' } } });

const filled = () => {
  const map = document.querySelector('[data-plugin-panel="builtin-map"]');
  const hp = document.querySelector('[data-plugin-panel="builtin-vitals"] [data-vital="hp"] .vitals-amount');
  return map?.querySelector('.map-state')?.textContent === 'You are in'
    && map.querySelector('.map-room-name')?.textContent !== ''
    && hp?.textContent.startsWith('90 /');
};

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms`;
}

const session = await openSession({ builtinPlugins: true });
const { page } = session;
try {
  await page.waitForFunction(() => window.__korvathPlugins['builtin-vitals']?.scriptEl);
  await connectAndLogin(session, 'Timer');
  await typeCommand(page, 'hurt 10');
  await page.waitForFunction(filled, null, { polling: 'raf' });

  const reloads = [];
  for (let i = 0; i < Number(options.reloads); i++) {
    const start = performance.now();
    await page.reload({ waitUntil: 'commit' });
    await page.waitForFunction(filled, null, { polling: 'raf', timeout: 30000 });
    reloads.push(performance.now() - start);
  }
  console.log(`reload to map and vitals shown: ${reloads.length} reloads, ${summary(reloads)}`);

  const killed = performance.now();
  process.kill(session.korvath.pid, 'SIGKILL');
  await page.waitForSelector('#program-gone-notice', { timeout: 30000 });
  console.log(`stop to notice: ${(performance.now() - killed).toFixed(0)} ms`);
} finally {
  await session.close();
}
