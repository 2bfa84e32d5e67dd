// The time from opening the page to its first paint and to its first command answered (headless
// Chromium, browser mode). A measurement, not a test: it prints figures and asserts nothing.
//
//   node bench/startup/page_ready.mjs [--runs N] KORVATH [OTHER_KORVATH...]
//
// Each program runs in browser mode with fresh folders (the built-in plugins enabled, as at a
// first start) against a local version-check endpoint. Each run opens a fresh address in a new
// browser context (nothing cached) and takes, from the navigation's start: the first contentful
// paint, the last of the page's scripts received before its first reply, the document parsed
// (DOMContentLoaded), the first reply the page receives on the bridge (its scripts have all run
// and sent their first commands: the page is usable), and the page's load event. The programs'
// runs are taken in turn. Prints each program's median, fastest and slowest.
import { parseArgs } from 'node:util';
import { NO_NOTICES, WATCH_BRIDGE, launchChromium, startVersionEndpoint } from '../../tests/e2e/support.mjs';

const { values: options, positionals: programs } = parseArgs({
  options: { runs: { type: 'string', default: '20' } },
  allowPositionals: true,
});
if (programs.length === 0) {
  console.error('usage: node bench/startup/page_ready.mjs [--runs N] KORVATH [OTHER_KORVATH...]');
  process.exit(2);
}

// Page script: the time the first reply arrives on the bridge.
function watchFirstReply() {
  window.__firstReply = 0;
  window.__bridgeMessage = (data) => {
    if (!window.__firstReply && data.includes('{"id":')) window.__firstReply = performance.now();
  };
}

// support.mjs picks the program from KORVATH_BIN when it is imported: each program is started
// through a fresh import of it.
async function startProgram(bin, url) {
  process.env.KORVATH_BIN = bin;
  const { startBrowserMode } = await import(`../../tests/e2e/support.mjs?${encodeURIComponent(bin)}`);
  return startBrowserMode(url);
}

const endpoint = await startVersionEndpoint({ valid: true, update_available: false });
const browser = await launchChromium();
const running = [];
try {
  for (const bin of programs) running.push({ bin, korvath: await startProgram(bin, endpoint.url), times: [] });
  const open = async (program, address) => {
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    try {
      await context.addInitScript(NO_NOTICES);
      await context.addInitScript(WATCH_BRIDGE);
      await context.addInitScript(watchFirstReply);
      const page = await context.newPage();
      await page.goto(address, { waitUntil: 'load' });
      await page.waitForFunction(() => window.__firstReply > 0);
      return page.evaluate(() => {
        const [navigation] = performance.getEntriesByType('navigation');
        const scripts = performance.getEntriesByType('resource')
          .filter((e) => e.name.endsWith('.js') && e.responseEnd <= window.__firstReply);
        const painted = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN;
        return {
          painted, fetched: Math.max(...scripts.map((e) => e.responseEnd)), parsed: navigation.domContentLoadedEventEnd,
          answered: window.__firstReply, loaded: navigation.loadEventEnd,
        };
      });
    } finally {
      await context.close();
    }
  };
  for (const program of running) await open(program, await program.korvath.freshAddress());  // warm-up
  for (let run = 0; run < Number(options.runs); run++) {
    for (const program of running) program.times.push(await open(program, await program.korvath.freshAddress()));
  }
  const summary = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return `median ${Math.round(sorted[Math.floor((sorted.length - 1) / 2)])} ms ` +
      `(${Math.round(sorted[0])} to ${Math.round(sorted.at(-1))})`;
  };
  for (const program of running) {
    console.log(`${program.bin}: ${program.times.length} runs`);
    for (const what of ['painted', 'fetched', 'parsed', 'answered', 'loaded']) {
      console.log(`  ${what.padEnd(8)} ${summary(program.times.map((t) => t[what]))}`);
    }
  }
} finally {
  await browser.close();
  for (const program of running) await program.korvath.stop();
  await endpoint.close();
}
