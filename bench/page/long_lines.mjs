// Lines too long to draw whole (headless Chromium, browser mode, the sample game on loopback). A
// measurement, not a test: it prints figures and asserts nothing.
//
//   node bench/page/long_lines.mjs [--lines N]
//
// First, what laying out one line costs the page, by its length and its characters: a line is
// put into the output as the output view draws a game line, and the layout it forces is timed,
// then the layout again at another width (as after a resize). Then, end to end: the sample game
// sends N lines (default 3) of a million four-byte characters, each cut at 1,048,576 characters
// when received, and an echo; printed are the time from sending the commands until the echo shows
// and the page's longest stalls meanwhile (how late a 10 ms timer ran).
// KORVATH_BIN picks the program (default build/korvath); the sample game is looked for beside it.
import { parseArgs } from 'node:util';
import { connectAndLogin, openSession, typeCommand, waitForOutput } from '../../tests/e2e/output_session.mjs';

const { values: options } = parseArgs({ options: { lines: { type: 'string', default: '3' } } });

// Units repeated to make a line: a four-byte character as the page receives it (four Latin-1
// characters, three of them control characters), plain letters, and letters between tabs.
const KINDS = [['four-byte character', '\u00f0\u009f\u0098\u0080'], ['letters', 'abcd'], ['tabs', 'a\t']];
const LENGTHS = [1000, 4000, 16000, 64000];

const session = await openSession();
const { page } = session;
try {
  console.log('one line laid out, ms (first layout / again at another width):');
  for (const [name, unit] of KINDS) {
    const row = [];
    for (const length of LENGTHS) {
      const ms = await page.evaluate(([u, n]) => {
        const output = document.getElementById('game-output');
        const line = document.createElement('div');
        line.className = 'game-line';
        line.appendChild(document.createElement('span')).textContent = u.repeat(Math.ceil(n / u.length)).slice(0, n);
        let start = performance.now();
        output.appendChild(line);
        line.getBoundingClientRect();
        const first = performance.now() - start;
        start = performance.now();
        output.style.width = '900px';
        line.getBoundingClientRect();
        const again = performance.now() - start;
        output.style.width = '';
        line.remove();
        return `${first.toFixed(1)} / ${again.toFixed(1)}`;
      }, [unit, length]);
      row.push(`${length.toLocaleString('en-US')}: ${ms}`);
    }
    console.log(`  ${name.padEnd(20)} ${row.join('   ')}`);
  }

  await connectAndLogin(session, 'Longer');
  await page.evaluate(() => {
    window.lateness = [];
    let due = performance.now() + 10;
    const tick = () => {
      const now = performance.now();
      window.lateness.push(now - due);
      due = now + 10;
      setTimeout(tick, 10);
    };
    setTimeout(tick, 10);
  });
  const start = Date.now();
  for (let i = 0; i < Number(options.lines); i++) await typeCommand(page, 'longline 1000000 A line of a million characters:');
  await typeCommand(page, 'echo after the long lines');
  await waitForOutput(page, 'after the long lines', { timeout: 3600000 });
  const shown = Date.now() - start;
  const stalls = await page.evaluate(() => window.lateness.sort((a, b) => b - a).slice(0, 3).map(Math.round));
  console.log(`${options.lines} lines of a million four-byte characters: the echo after them shows after ${shown} ms;`
    + ` the page's longest stalls ${stalls.join(', ')} ms`);
} finally {
  await session.close();
}
