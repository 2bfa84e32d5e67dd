// Page throughput and input delay under a flood (headless Chromium, browser mode, the sample
// game on loopback). A measurement, not a test: it prints figures and asserts nothing.
//
//   node bench/page/page_flood.mjs [--lines N] [--triggers N] [--plugins] [--replay [--passes N]]
//
// --lines     lines in the flood (default 20,000)
// --triggers  rules in the loaded profile (default 0); about 10 % of flood lines match one, whose
//             Highlight action the page applies
// --plugins   with the built-in plugins loaded, as a player has them
// --replay    also measures the page alone: the events of the flood, recorded as the page
//             received them, are handed to the page again as fast as it takes them (one bridge
//             message per task, as the bridge delivers them), once on their own for the rate,
//             and once while commands are typed into the command line, for the time from each
//             key's dispatch to the page's first key handler and from each command's Enter to
//             the game receiving it.
// --passes    how many times the page alone is measured (default 1), one after another
// KORVATH_BIN picks the program (default build/korvath); the sample game is looked for beside it.
import { randomUUID } from 'node:crypto';
import { closeSync, openSync, readSync, statSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { connectAndLogin, openSession, typeCommand } from '../../tests/e2e/output_session.mjs';

const { values: options } = parseArgs({
  options: {
    lines: { type: 'string', default: '20000' },
    triggers: { type: 'string', default: '0' },
    plugins: { type: 'boolean', default: false },
    replay: { type: 'boolean', default: false },
    passes: { type: 'string', default: '1' },
  },
});
const total = Number(options.lines);
const triggerCount = Number(options.triggers);
const passes = Number(options.passes);

// `count` rules: ten of them match about 1 % of flood lines each (the line number ends in d7),
// the others are plain texts and regular expressions of play that no flood line holds.
function triggers(count) {
  const rule = (i, pattern, isRegex) => ({
    id: randomUUID(), name: `rule ${i}`, pattern, is_regex: isRegex, group: '', enabled: true, sort_order: i,
    actions: [{ type: 'Highlight', fg: '#ffffff', bg: '#aa0000', bold: true, italic: false, highlight_entire_line: false }],
    response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0, color_match: null,
  });
  const list = [];
  for (let i = 0; i < count; i++) {
    if (i < 10) list.push(rule(i, `line \\d*${i}7 of`, true));
    else if (i % 2 === 0) list.push(rule(i, `You are hungry (${i}).`, false));
    else list.push(rule(i, `^(\\w+) tells you ${i}: (.*)$`, true));
  }
  return list;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function describe(name, samples) {
  if (samples.length === 0) return `${name}: no samples`;
  const sorted = [...samples].sort((a, b) => a - b);
  const f = (v) => v.toFixed(1);
  return `${name}: ${sorted.length} samples, median ${f(percentile(sorted, 50))} ms, ` +
    `p99 ${f(percentile(sorted, 99))} ms, max ${f(sorted.at(-1))} ms`;
}

// Waits until the game's record holds `text` past `offset`; answers the time it was seen and the
// new offset. Reads only what was appended since the last look.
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
        tail = (tail + buffer.toString('latin1')).slice(-(text.length + 4096));
        if (tail.includes(text)) return { at: performance.now(), offset: position };
      }
      await new Promise((resolve) => setImmediate(resolve));
    }
  } finally {
    closeSync(fd);
  }
}

// Page script: keeps the page's bridge socket at hand, and what it receives while
// `window.__recording` is set.
function recordBridge() {
  const Native = window.WebSocket;
  window.__recorded = [];
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      window.__bridge = this;
      queueMicrotask(() => {
        const deliver = this.onmessage;
        this.onmessage = (e) => {
          if (window.__recording) window.__recorded.push(e.data);
          deliver(e);
        };
      });
    }
  };
}

// Page script: takes the times at which the lines holding `firstText` (null: the caller sets the
// first time) and `lastText` were first on show, looking once per frame, when a player could see
// a line: an observer of every added and removed node would cost the page more than the lines.
function watchFlood([firstText, lastText]) {
  const output = document.getElementById('game-output');
  window.__flood = { first: 0, last: 0, keys: [] };
  const newest = () => (output.lastElementChild?.previousElementSibling?.textContent || '') +
    (output.lastElementChild?.textContent || '');
  const poll = () => {
    if (firstText && !window.__flood.first && output.textContent.includes(firstText)) window.__flood.first = performance.now();
    if (newest().includes(lastText)) window.__flood.last = performance.now();
    else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
}

// Page script: hands the recorded messages to the page again, one per task, the flood's lines
// renamed so that lines of an earlier pass still on show are not taken for them.
function replay([from, to]) {
  const messages = window.__recorded.map((data) => data.replaceAll(from, to));
  const channel = new MessageChannel();
  let next = 0;
  window.__flood.first = performance.now();
  channel.port1.onmessage = () => {
    window.__bridge.onmessage(new MessageEvent('message', { data: messages[next++] }));
    if (next < messages.length) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
}

// Page script: what the player sees at the end of a pass, once every line is built: whether the
// view shows the newest line, whether the pass's lines on show carry consecutive line numbers, and
// whether exactly the lines a rule matches show its highlight on the matched text.
function checkView([prefix, triggerCount]) {
  const output = document.getElementById('game-output');
  const lines = [...output.querySelectorAll('.game-line')];
  const box = output.getBoundingClientRect();
  const newest = lines.at(-1)?.getBoundingClientRect();
  const atEnd = Boolean(newest) && newest.bottom <= box.bottom + 1 && newest.bottom > box.top;
  const pattern = new RegExp(`^${prefix}(\\d+) of`);
  let shown = 0;
  let idsOff = 0;
  let offset = null;
  let highlighted = 0;
  let wrong = 0;
  for (const line of lines) {
    const number = Number(pattern.exec(line.textContent)?.[1]);
    if (!number) continue;
    shown += 1;
    const id = Number(line.getAttribute('data-line-id'));
    offset ??= id - number;
    if (id - number !== offset) idsOff += 1;
    const marked = [...line.querySelectorAll('span')].filter((span) => span.style.backgroundColor === 'rgb(170, 0, 0)');
    const expected = number >= 10 && number % 10 === 7 && Math.floor(number / 10) % 10 < triggerCount;
    if (expected) highlighted += 1;
    const text = marked.map((span) => span.textContent).join('');
    if (expected ? text !== `line ${number} of` : marked.length > 0) wrong += 1;
  }
  return { atEnd, shown, idsOff, highlighted, wrong };
}

const session = await openSession({
  initScript: options.replay ? recordBridge : undefined, builtinPlugins: options.plugins,
});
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

  // The CPU time of the page's main thread so far (seconds): on a busy machine the time a pass
  // takes depends on the other programs, its CPU time much less.
  const metrics = await page.context().newCDPSession(page);
  await metrics.send('Performance.enable');
  const threadTime = async () => (await metrics.send('Performance.getMetrics')).metrics
    .find((metric) => metric.name === 'ThreadTime').value;
  let passStart = 0;
  const startPass = async () => { passStart = await threadTime(); };

  const waitForLast = () => page.waitForFunction(() => window.__flood.last > 0, null, { timeout: 600000, polling: 100 });
  const report = async (what) => {
    const { first, last } = await page.evaluate(() => window.__flood);
    const lines = await page.$$eval('#game-output .game-line', (nodes) => nodes.length);
    const seconds = (last - first) / 1000;
    console.log(`${what}: ${total} lines with ${triggerCount} triggers, first to last line ${seconds.toFixed(2)} s, ` +
      `${Math.round((total - 1) / seconds)} lines/s; ${lines} line elements at the end`);
  };
  // What the player sees once every line is built; and the page's CPU time for the pass, the
  // work it put off until idle included.
  const check = async (prefix) => {
    await page.waitForFunction(() => !document.querySelector('#game-output .output-block.unbuilt'), null,
      { timeout: 60000, polling: 100 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const cpu = (await threadTime()) - passStart;
    const seen = await page.evaluate(checkView, [prefix, triggerCount]);
    console.log(`  on show: newest line in view ${seen.atEnd ? 'yes' : 'NO'}; ${seen.shown} lines of the pass, ` +
      `${seen.idsOff} with a line number out of step; ${seen.highlighted} to highlight, ${seen.wrong} wrong`);
    console.log(`  page main thread CPU ${cpu.toFixed(2)} s, ${Math.round(total / cpu)} lines per CPU second`);
  };

  await page.evaluate(watchFlood, [`Flood line 1 of ${total}:`, `Flood line ${total} of ${total}:`]);
  await page.evaluate(() => { window.__recording = true; });
  await startPass();
  await typeCommand(page, `flood ${total}`);
  await waitForLast();
  await page.evaluate(() => { window.__recording = false; });
  await report('flood');
  await check('Flood line ');

  if (options.replay) {
    for (let pass = 1; pass <= passes; pass++) {
      const prefix = `Again ${pass} line `;
      await page.evaluate(watchFlood, [null, `${prefix}${total} of ${total}:`]);
      await startPass();
      await page.evaluate(replay, ['Flood line ', prefix]);
      await waitForLast();
      await report(`replay ${pass}`);
      await check(prefix);
    }

    await page.evaluate(watchFlood, [null, `Typed line ${total} of ${total}:`]);
    await page.evaluate(() => {
      document.addEventListener('keydown', (e) => {
        if (!window.__flood.last) window.__flood.keys.push(performance.now() - e.timeStamp);
      }, true);
    });
    await page.focus('#command-input');
    const commandDelays = [];
    let offset = statSync(session.game.record).size;
    await startPass();
    await page.evaluate(replay, ['Flood line ', 'Typed line ']);
    for (let probe = 1; !(await page.evaluate(() => window.__flood.last > 0)); probe++) {
      const text = `say probe ${probe}`;
      await page.keyboard.type(text);
      const pressed = performance.now();
      await page.keyboard.press('Enter');
      const seen = await waitInRecord(session.game.record, offset, `${text}\r\n`);
      offset = seen.offset;
      commandDelays.push(seen.at - pressed);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await report('replay while typing');
    await check('Typed line ');
    console.log(describe('key to handler', await page.evaluate(() => window.__flood.keys)));
    console.log(describe('typed command to the game', commandDelays));
  }

  await metrics.send('HeapProfiler.collectGarbage');
  const heap = await metrics.send('Runtime.getHeapUsage');
  console.log(`JS heap used ${(heap.usedSize / 1048576).toFixed(1)} MiB of ${(heap.totalSize / 1048576).toFixed(1)} MiB`);
} finally {
  await session.close();
}
