// Page throughput and input delay under a flood (headless Chromium, browser mode, the sample
// game on loopback). A measurement, not a test: it prints figures and asserts nothing.
//
//   node bench/page/page_flood.mjs [--lines N] [--triggers N] [--probe]
//
// --lines     lines in the flood (default 20,000)
// --triggers  rules in the loaded profile (default 0); about 10 % of flood lines match one, whose
//             Highlight action the page applies
// --probe     the flood comes from another player's "say" lines, so the game keeps reading the
//             page's connection; meanwhile commands are typed into the command line and the bench
//             measures, for each key, the time from its dispatch to the page's key handler, and for
//             each typed command the time from its Enter to the game receiving it.
// KORVATH_BIN picks the program (default build/korvath); the sample game is looked for beside it.
import { randomUUID } from 'node:crypto';
import { closeSync, openSync, readSync, statSync } from 'node:fs';
import net from 'node:net';
import { parseArgs } from 'node:util';
import { connectAndLogin, openSession, typeCommand } from '../../tests/e2e/output_session.mjs';

const { values: options } = parseArgs({
  options: {
    lines: { type: 'string', default: '20000' },
    triggers: { type: 'string', default: '0' },
    probe: { type: 'boolean', default: false },
  },
});
const total = Number(options.lines);
const triggerCount = Number(options.triggers);

// `count` rules: ten of them match about 1 % of flood lines each (the line number ends in d7),
// the others are plain texts and regular expressions of play that no flood line holds.
function triggers(count) {
  const rule = (i, pattern, isRegex, actions) => ({
    id: randomUUID(), name: `rule ${i}`, pattern, is_regex: isRegex, group: '', enabled: true, sort_order: i,
    actions, response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0, color_match: null,
  });
  const highlight = {
    type: 'Highlight', fg: '#ffffff', bg: '#aa0000', bold: true, italic: false, highlight_entire_line: false,
  };
  const list = [];
  for (let i = 0; i < count; i++) {
    if (i < 10) list.push(rule(i, `Flood line \\d*${i}7 of`, true, [highlight]));
    else if (i % 2 === 0) list.push(rule(i, `You are hungry (${i}).`, false, [highlight]));
    else list.push(rule(i, `^(\\w+) tells you ${i}: (.*)$`, true, [highlight]));
  }
  return list;
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function describe(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const f = (v) => v.toFixed(1);
  return `${name}: ${sorted.length} samples, median ${f(percentile(sorted, 50))} ms, ` +
    `p99 ${f(percentile(sorted, 99))} ms, max ${f(sorted.at(-1) ?? NaN)} ms`;
}

// Another player in the page's room, who says the flood lines; what the game sends it is
// read and dropped.
async function flooder(port) {
  const socket = net.connect(port, '127.0.0.1');
  let seen = '';
  socket.on('data', (chunk) => {
    if (seen.length < 4096) seen += chunk.toString('latin1');
  });
  const waitFor = async (text) => {
    while (!seen.includes(text)) await new Promise((resolve) => setTimeout(resolve, 20));
    seen = '';
  };
  await waitFor('What is your name?');
  socket.write('Flooder\r\n');
  await waitFor('Password:');
  socket.write('secret\r\n');
  await waitFor('Exits:');
  seen = 'x'.repeat(4096);
  return {
    say(lines) {
      const parts = [];
      for (let i = 1; i <= lines; i++) parts.push(`say Flood line ${i} of ${lines}: the quick brown fox jumps.\r\n`);
      socket.write(parts.join(''));
    },
    close: () => socket.destroy(),
  };
}

// Waits until the game's record holds `text` past `offset`; answers the time it was seen and
// the new offset. Reads only what was appended since the last look.
async function waitInRecord(file, offset, text) {
  const fd = openSync(file, 'r');
  try {
    let position = offset;
    let tail = '';
    for (;;) {
      const size = statSync(file).size;
      if (size > position) {
        const buffer = Buffer.alloc(size - position);
        readSync(fd, buffer, 0, buffer.length, position);
        position = size;
        tail = (tail + buffer.toString('latin1')).slice(-(text.length + 65536));
        if (tail.includes(text)) return { at: performance.now(), offset: position };
      }
      await new Promise((resolve) => setImmediate(resolve));
    }
  } finally {
    closeSync(fd);
  }
}

const session = await openSession();
try {
  const { page } = session;
  if (triggerCount > 0) {
    const profile = {
      id: randomUUID(), name: 'Bench', host: '127.0.0.1', port: session.game.port, auto_connect: false,
      auto_login: false, character_name: null, default_layout_id: null, inter_command_delay_ms: 0,
      triggers: triggers(triggerCount), aliases: [], timers: [], vitals_triggers: [],
    };
    await page.evaluate(async (p) => {
      await window.__SHELL__.core.invoke('save_profile', { profile: p });
      await window.__SHELL__.core.invoke('load_profile', { id: p.id });
    }, profile);
  }
  await connectAndLogin(session, 'Bencher');
  const other = options.probe ? await flooder(session.game.port) : null;

  // Polled once per frame, which is when the player could see a line: an observer of every
  // added and removed node would cost the page more than the lines themselves. The keys'
  // delays are taken in the capture phase, before any handler of the page.
  await page.evaluate((n) => {
    const output = document.getElementById('game-output');
    window.__flood = { first: 0, last: 0, keys: [], highlighted: 0 };
    const firstText = `Flood line 1 of ${n}`;
    const lastText = `Flood line ${n} of ${n}`;
    const newest = () => (output.lastElementChild?.previousElementSibling?.textContent || '') +
      (output.lastElementChild?.textContent || '');
    const poll = () => {
      if (!window.__flood.first && output.textContent.includes(firstText)) window.__flood.first = performance.now();
      if (newest().includes(lastText)) window.__flood.last = performance.now();
      else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
    document.addEventListener('keydown', (e) => {
      if (window.__flood.first && !window.__flood.last) window.__flood.keys.push(performance.now() - e.timeStamp);
    }, true);
  }, total);

  const commandDelays = [];
  if (other) {
    await page.focus('#command-input');
    let offset = statSync(session.game.record).size;
    other.say(total);
    await page.waitForFunction(() => window.__flood.first > 0, null, { timeout: 600000, polling: 10 });
    for (let probe = 1; !(await page.evaluate(() => window.__flood.last > 0)); probe++) {
      const text = `say probe ${probe}`;
      await page.keyboard.type(text);
      const pressed = performance.now();
      await page.keyboard.press('Enter');
      const seen = await waitInRecord(session.game.record, offset, `${text}\r\n`);
      offset = seen.offset;
      commandDelays.push(seen.at - pressed);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  } else {
    await typeCommand(page, `flood ${total}`);
  }
  await page.waitForFunction(() => window.__flood.last > 0, null, { timeout: 600000 });
  const { first, last, keys } = await page.evaluate(() => window.__flood);
  const lines = await page.$$eval('#game-output .game-line', (nodes) => nodes.length);
  const highlighted = await page.$$eval('#game-output .game-line span[style*="background-color: rgb(170, 0, 0)"]',
    (nodes) => nodes.length);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const seconds = (last - first) / 1000;
  console.log(`${options.probe ? 'say flood' : 'flood'} ${total} with ${triggerCount} triggers: ` +
    `first to last line ${seconds.toFixed(2)} s, ${Math.round((total - 1) / seconds)} lines/s; ` +
    `lines kept ${lines} (${highlighted} highlights); ` +
    `JS heap used ${(heap.usedSize / 1048576).toFixed(1)} MiB of ${(heap.totalSize / 1048576).toFixed(1)} MiB`);
  if (options.probe) {
    console.log(describe('key to handler', keys));
    console.log(describe('typed command to the game', commandDelays));
  }
  other?.close();
} finally {
  await session.close();
}
