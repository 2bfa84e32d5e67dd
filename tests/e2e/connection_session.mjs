// A session for the connection-bar, profile, automatic-login and session-log browser tests: the
// sample game (recording what clients send), `korvath --browser`, and a headless Chromium page
// on it with the first-launch notices already dismissed; helpers to call back-end commands,
// change settings and wait for output.
import net from 'node:net';
import { GAME_NAME_PROMPT, openSession, waitForOutput } from './output_session.mjs';

export function openConnectionSession({ record } = {}) {
  return openSession({ record });
}

// Calls a back-end command from the page; a rejection becomes { error }.
export function call(page, cmd, args = {}) {
  return page.evaluate(([c, a]) => window.__SHELL__.core.invoke(c, a).then(
    (ok) => ({ ok }),
    (error) => ({ error: String(error) }),
  ), [cmd, args]).then((reply) => {
    if ('error' in reply) throw new Error(`${cmd} failed: ${reply.error}`);
    return reply.ok;
  });
}

// Calls `cmd` until `check` holds for its answer and answers that: the page stores without
// waiting, so a test waits until the back end shows what was stored.
export async function waitForBackEnd(page, cmd, args, check, timeout = 10000) {
  const start = Date.now();
  for (;;) {
    const answer = await call(page, cmd, args);
    if (check(answer)) return answer;
    if (Date.now() - start > timeout) throw new Error(`${cmd} never answered as expected; last: ${JSON.stringify(answer)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Waits until the stored settings hold every key of `expected` with its value.
export function waitForSettings(page, expected) {
  return waitForBackEnd(page, 'get_settings', {}, (s) => Object.entries(expected).every(([key, value]) => s[key] === value));
}

export async function changeSettings(page, changes) {
  const settings = await call(page, 'get_settings');
  await call(page, 'save_settings', { newSettings: { ...settings, ...changes } });
}

// Reloads the page and waits until its start-up has listed the stored profiles and made the
// last one used the active profile (the list holds its "-- No Profile --" entry from the start).
export async function reloadPage(page) {
  await page.reload({ waitUntil: 'load' });
  const profiles = await call(page, 'get_profiles');
  const { last_profile_id: last } = await call(page, 'get_settings');
  const active = profiles.some((profile) => profile.id === last) ? last : null;
  await page.waitForFunction(([count, id]) => {
    const select = document.getElementById('profile-select');
    return select.options.length === count + 1 && (id === null || select.value === id);
  }, [profiles.length, active]);
}

export function systemMessages(page) {
  return page.$$eval('#game-output .system-message', (lines) => lines.map((line) => line.textContent));
}

// The number of output lines now: a mark from which `waitForLine` looks for new lines.
export function outputMark(page) {
  return page.$$eval('#game-output .game-line', (lines) => lines.length);
}

// Waits for an output line at or after `mark` that contains `text`, or with `exact` is it.
export async function waitForLine(page, text, mark = 0, { exact = false, timeout = 15000 } = {}) {
  try {
    await page.waitForFunction(([t, m, e]) => [...document.querySelectorAll('#game-output .game-line')].slice(m)
      .some((line) => (e ? line.textContent === t : line.textContent.includes(t))), [text, mark, exact], { timeout });
  } catch (error) {
    const shown = await page.$$eval('#game-output .game-line', (lines, m) => lines.slice(m).map((l) => l.textContent), mark);
    throw new Error(`no line ${JSON.stringify(text)} after line ${mark}; the output from there:\n${shown.slice(-30).join('\n')}`,
      { cause: error });
  }
}

export function isVisible(page, id) {
  return page.$eval(`#${id}`, (el) => !el.closest('.hidden'));
}

// A profile record as the back end stores it, with the given keys changed.
export function profileRecord(changes) {
  return {
    id: '',
    name: 'Test',
    host: '127.0.0.1',
    port: 4242,
    auto_connect: false,
    auto_login: false,
    character_name: null,
    default_layout_id: null,
    inter_command_delay_ms: 0,
    triggers: [],
    aliases: [],
    timers: [],
    vitals_triggers: [],
    ...changes,
  };
}

// Logs in by hand at the sample game's own prompts, which automatic login leaves alone; only
// lines from `mark` on count.
export async function loginByHand(page, name, password, mark) {
  await waitForLine(page, GAME_NAME_PROMPT, mark);
  await page.fill('#command-input', name);
  await page.press('#command-input', 'Enter');
  await page.waitForFunction(() => document.getElementById('command-input').type === 'password');
  await page.fill('#command-input', password);
  await page.press('#command-input', 'Enter');
  await waitForLine(page, `Welcome to Korvath Village, ${name}!`, mark);
  await page.waitForFunction(() => document.getElementById('command-input').type === 'text');
}

// Waits until the game's status prompt is the newest line the game sent, so nothing of the
// game's is pending and the next text it sends starts a line of its own.
export function waitForGamePrompt(page) {
  return page.waitForFunction(() => {
    const lines = document.querySelectorAll('#game-output .game-line:not(.system-message):not(.command-echo)');
    return /^HP:\d+\/\d+ GP:\d+\/\d+> $/.test(lines[lines.length - 1]?.textContent ?? '');
  });
}

// A stand-in game on loopback for texts the sample game never sends at that point: it sends
// nothing of its own, writes what the test gives it to the newest client and records what
// clients send (`sent()`, as the sample game's record).
export async function startScriptedGame() {
  let client = null;
  let received = '';
  const server = net.createServer((socket) => {
    client = socket;
    socket.on('data', (chunk) => { received += chunk.toString('latin1'); });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    sent: () => received,
    write: (text) => client.write(Buffer.from(text, 'latin1')),
    close() {
      client?.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// How many times some client sent exactly `text` as a line, telnet negotiation left out.
export function linesSent(game, text) {
  const lines = game.sent().replace(/\xff\xfa[\s\S]*?\xff\xf0/g, '').replace(/\xff[\xfb-\xfe][\s\S]/g, '').split('\r\n');
  return lines.filter((line) => line === text).length;
}

export async function waitForLineSent(game, text, times = 1, timeout = 10000) {
  const start = Date.now();
  while (linesSent(game, text) < times) {
    if (Date.now() - start > timeout) throw new Error(`the game never received ${JSON.stringify(text)} ${times} times`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
