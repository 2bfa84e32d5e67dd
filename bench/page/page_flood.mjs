// Page throughput: the time from the first to the last line of a `flood N` arriving in the
// page's output (headless Chromium, browser mode, the sample game on loopback), and the
// page's JS heap afterwards. A measurement, not a test: it prints figures and asserts nothing.
//   node bench/page/page_flood.mjs [lines]      (KORVATH_BIN picks the program, default build/korvath)
import { connectAndLogin, openSession, typeCommand } from '../../tests/e2e/output_session.mjs';

const total = Number(process.argv[2] || 20000);
const session = await openSession();
try {
  const { page } = session;
  await connectAndLogin(session, 'Bencher');
  // Polled once per frame, which is when the player could see a line: an observer of every
  // added and removed node would cost the page more than the lines themselves.
  await page.evaluate((n) => {
    const output = document.getElementById('game-output');
    window.__flood = { first: 0, last: 0 };
    const firstText = `Flood line 1 of ${n}`;
    const lastText = `Flood line ${n} of ${n}`;
    // The newest two blocks of lines: the last flood line may open a block a prompt follows.
    const newest = () => (output.lastElementChild?.previousElementSibling?.textContent || '') +
      (output.lastElementChild?.textContent || '');
    const poll = () => {
      if (!window.__flood.first && output.textContent.includes(firstText)) window.__flood.first = performance.now();
      if (newest().includes(lastText)) window.__flood.last = performance.now();
      else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  }, total);
  await typeCommand(page, `flood ${total}`);
  await page.waitForFunction(() => window.__flood.last > 0, null, { timeout: 600000 });
  const { first, last } = await page.evaluate(() => window.__flood);
  const lines = await page.$$eval('#game-output .game-line', (nodes) => nodes.length);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const seconds = (last - first) / 1000;
  console.log(`flood ${total}: first to last line ${seconds.toFixed(2)} s, ` +
    `${Math.round((total - 1) / seconds)} lines/s; lines kept ${lines}; ` +
    `JS heap used ${(heap.usedSize / 1048576).toFixed(1)} MiB of ${(heap.totalSize / 1048576).toFixed(1)} MiB`);
} finally {
  await session.close();
}
