// Automatic login: the name, password and "already playing" stages with their texts, the 400 ms
// replies, the time-out, the password given only to a prompt with the echo off and only once,
// kept from lines that merely mention it and from the output, history, plugins and session log,
// and the resets.
//
// The main paths run against the sample game, whose login speaks as the game does. Texts it never
// sends at that point (chat lines while the password is awaited, a question that is also a
// prompt) come from a scripted stand-in game.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  call, changeSettings, linesSent, openConnectionSession, outputMark, profileRecord, reloadPage, startScriptedGame,
  waitForLine, waitForLineSent,
} from './connection_session.mjs';
import { GAME_NAME_PROMPT, joinAsPlayer, outputTexts, typeCommand } from './output_session.mjs';

const PROFILE_ID = '3f0c2a58-7d1e-4b6a-9c3e-2a1b0c9d8e7f';
const WILL_ECHO = '\xff\xfb\x01';
const WONT_ECHO = '\xff\xfc\x01';

describe('automatic login', { timeout: 300000 }, () => {
  let session;
  let page;
  let logFolder;

  // A plugin that records the outgoing texts it is given and when each received line arrived.
  const installRecorder = () => page.evaluate(() => {
    window.seen = { outgoing: [], lines: [] };
    window.__korvathPlugins.recorder = {
      client: {},
      interceptors: {
        incoming: [],
        outgoing: [(command) => {
          window.seen.outgoing.push({ command, at: performance.now() });
          return undefined;
        }],
      },
      eventHandlers: { line: [({ text }) => window.seen.lines.push({ text, at: performance.now() })] },
    };
  });

  // Stores the profile (automatic login as Ava) with its password and starts a fresh page that
  // has it loaded.
  const useProfile = async (changes, password) => {
    await call(page, 'save_profile', {
      profile: profileRecord({
        id: PROFILE_ID, name: 'Village', port: session.game.port, auto_login: true, character_name: 'Ava', ...changes,
      }),
    });
    if (password === null) await call(page, 'delete_password', { profileId: PROFILE_ID });
    else await call(page, 'store_password', { profileId: PROFILE_ID, password });
    await call(page, 'load_profile', { id: PROFILE_ID });
    await reloadPage(page);
    await page.waitForFunction((id) => document.getElementById('profile-select').value === id, PROFILE_ID);
    await installRecorder();
  };

  // Clicks Connect; answers the mark taken before the click.
  const clickConnect = async () => {
    const mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, 'Connected.', mark, { exact: true });
    return mark;
  };

  const clickDisconnect = async () => {
    const mark = await outputMark(page);
    await page.click('#disconnect-btn');
    await waitForLine(page, 'Disconnected.', mark, { exact: true });
  };

  // Resolves once whatever the automatic login answers to the lines shown so far has reached
  // `game`: the page waits out the reply delay (400 ms) on its own clock, where timers run in the
  // order they fall due, then the back end sends a probe line, which arrives after anything sent
  // before it.
  let probes = 0;
  const repliesDelivered = async (game) => {
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 401)));
    probes += 1;
    await call(page, 'send_command', { command: `probe ${probes}` });
    await waitForLineSent(game, `probe ${probes}`);
  };

  const messagesSince = (mark) => page.$$eval('#game-output .game-line', (lines, m) => lines.slice(m)
    .filter((line) => line.classList.contains('system-message')).map((line) => line.textContent), mark);

  const historyEntries = async () => {
    const entries = [];
    for (let i = 0; i < 30; i++) {
      await page.press('#command-input', 'ArrowUp');
      entries.push(await page.inputValue('#command-input'));
    }
    await page.fill('#command-input', '');
    return entries;
  };

  before(async () => {
    session = await openConnectionSession();
    page = session.page;
    logFolder = mkdtempSync(path.join(tmpdir(), 'korvath-autologin-logs-'));
    await changeSettings(page, {
      log_enabled: true, log_auto_start: true, log_sent_commands: true, log_format: 'plain', log_folder: logFolder,
    });
  });

  after(async () => {
    await session?.close();
    if (logFolder) rmSync(logFolder, { recursive: true, force: true });
  });

  test('answers the name and password prompts 400 ms later and completes at the last login line', async () => {
    // Neither split at ";", nor trimmed, nor taken for an alias or "#echo".
    const password = ' open;sesame\\; ';
    await useProfile({}, password);
    const mark = await clickConnect();
    assert.deepEqual((await messagesSince(mark)).slice(0, 3), [
      `Connecting to 127.0.0.1:${session.game.port}...`, 'Connected.', 'Auto-login: Waiting for login prompt...',
    ]);

    await waitForLineSent(session.game, 'Ava');
    const timing = await page.evaluate(() => ({
      prompt: window.seen.lines.find((l) => l.text.includes('Enter your name:')).at,
      reply: window.seen.outgoing.find((o) => o.command === 'Ava').at,
    }));
    assert.ok(timing.reply - timing.prompt >= 350, `the name went ${timing.reply - timing.prompt} ms after its prompt`);
    await waitForLineSent(session.game, password);
    await waitForLine(page, 'Last login: ', mark);
    await waitForLine(page, 'Auto-login: Complete.', mark, { exact: true });
    await waitForLine(page, 'Welcome to Korvath Village, Ava!', mark);

    const seen = await page.evaluate(() => window.seen.outgoing.map((o) => o.command));
    assert.ok(seen.includes('Ava'), 'the name reply passes the outgoing interceptors');
    assert.ok(!seen.some((text) => text.includes('sesame')), 'the password skips the outgoing interceptors');
    assert.ok(!(await outputTexts(page)).some((t) => t.includes('sesame')), 'the password is not echoed');
    const history = await historyEntries();
    assert.ok(!history.includes(password) && !history.includes('Ava'), 'replies are not kept in the history');

    await clickDisconnect();
    const logs = await call(page, 'list_log_files', { folder: logFolder });
    assert.equal(logs.length, 1);
    assert.match(logs[0].name, /^Ava_\d{4}-\d\d-\d\d_\d\d-\d\d\.txt$/);
    const log = await call(page, 'read_log_file', { path: logs[0].path });
    assert.match(log, /^> Ava$/m, 'the name reply is logged as a sent command');
    assert.match(log, /^Last login: /m);
    assert.ok(!log.includes('sesame'), 'the password reply is not logged');
  });

  test('a name already in play: "throw the other copy out" is answered with y, then the login completes', async () => {
    await useProfile({}, 'second secret');
    const other = await joinAsPlayer(session.game.port, 'Ava');
    try {
      const ySent = linesSent(session.game, 'y');
      const mark = await clickConnect();
      await waitForLineSent(session.game, 'second secret');
      await waitForLine(page, 'Throw the other copy out? (y/n)', mark);
      await waitForLineSent(session.game, 'y', ySent + 1);
      await waitForLine(page, 'Auto-login: Complete.', mark, { exact: true });
      await waitForLine(page, 'Welcome to Korvath Village, Ava!', mark);
      // The question alone does not complete the login; the line after the answer does.
      const texts = (await outputTexts(page)).slice(mark);
      assert.ok(texts.indexOf('Auto-login: Complete.') > texts.findIndex((t) => t.includes('Throw the other copy out')));
      assert.ok(!texts.some((t) => t.includes('second secret')));
    } finally {
      other.close();
    }
    await clickDisconnect();
  });

  test('one line can both send "y" and complete', async () => {
    const game = await startScriptedGame();
    try {
      await useProfile({ port: game.port }, 'third secret');
      const mark = await clickConnect();
      game.write(`${GAME_NAME_PROMPT} `);
      await waitForLineSent(game, 'Ava');
      game.write(`${WILL_ECHO}Password: `);
      await waitForLineSent(game, 'third secret');
      game.write(`${WONT_ECHO}\r\nThrow the other copy out? (y/n) >`);
      await waitForLine(page, 'Auto-login: Complete.', mark, { exact: true });
      await waitForLineSent(game, 'y');
      await clickDisconnect();
    } finally {
      await game.close();
    }
  });

  test('a password prompt with the echo off that comes again gets the password only once', async () => {
    const game = await startScriptedGame();
    try {
      const password = 'only-once';
      await useProfile({ port: game.port }, password);
      const mark = await clickConnect();
      game.write(`${GAME_NAME_PROMPT} `);
      await waitForLineSent(game, 'Ava');
      game.write(`${WILL_ECHO}Password: `);
      await waitForLineSent(game, password);
      const asked = await outputMark(page);
      game.write('\r\nPassword: ');
      await waitForLine(page, 'Password:', asked);
      await repliesDelivered(game);
      assert.equal(linesSent(game, password), 1);
      assert.ok(!(await messagesSince(mark)).includes('Auto-login: Complete.'));
      await clickDisconnect();
    } finally {
      await game.close();
    }
  });

  test('lines that merely say "password" never get it, nor a "Password:" with the echo on; the login times out', async () => {
    const game = await startScriptedGame();
    try {
      const password = 'hidden-one';
      await useProfile({ port: game.port }, password);
      const started = Date.now();
      const mark = await clickConnect();
      game.write(`${GAME_NAME_PROMPT} `);
      await waitForLineSent(game, 'Ava');

      await typeCommand(page, 'say my password is swordfish');
      game.write('You say: my password is swordfish\r\nBob says: never tell anyone your Password: ok\r\n'
        + 'Password:\r\nPASSWORD reminders go out weekly\r\n');
      await waitForLine(page, 'PASSWORD reminders go out weekly', mark);
      const prompt = await outputMark(page);
      game.write('Password: ');  // a prompt, but the echo is on
      await waitForLine(page, 'Password:', prompt);
      await repliesDelivered(game);
      assert.equal(linesSent(game, password), 0);

      await waitForLine(page, 'Auto-login: Timed out.', mark, { exact: true, timeout: 20000 });
      assert.ok(Date.now() - started >= 14500, `timed out ${Date.now() - started} ms after Connect`);
      const prompted = await outputMark(page);
      game.write(`${WILL_ECHO}Password: `);
      await waitForLine(page, 'Password:', prompted);
      await repliesDelivered(game);
      assert.equal(linesSent(game, password), 0, 'nothing is sent once the login has ended');
      await clickDisconnect();
    } finally {
      await game.close();
    }
  });

  test('Disconnect ends a waiting login', async () => {
    const game = await startScriptedGame();
    try {
      await useProfile({ port: game.port }, 'hidden-two');
      await clickConnect();
      await clickDisconnect();
      const mark = await outputMark(page);
      await call(page, 'connect', { host: '127.0.0.1', port: game.port });
      await waitForLine(page, 'Connected.', mark, { exact: true });
      game.write(`${GAME_NAME_PROMPT} `);
      await waitForLine(page, GAME_NAME_PROMPT, mark);
      await repliesDelivered(game);
      assert.equal(linesSent(game, 'Ava'), 0);
      await clickDisconnect();
    } finally {
      await game.close();
    }
  });

  test('a refused connection says only that it failed, and arms no login', async () => {
    const game = await startScriptedGame();
    const refusing = game.port;
    await game.close();
    await useProfile({ port: refusing }, 'hidden-four');
    const mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, 'Connection failed: ', mark);
    const messages = await messagesSince(mark);
    assert.equal(messages.length, 2, messages.join(' | '));
    assert.equal(messages[0], `Connecting to 127.0.0.1:${refusing}...`);
    assert.match(messages[1], /^Connection failed: /);

    // A later connection made otherwise (here by the back end's command) is no login's.
    const other = await startScriptedGame();
    try {
      const connected = await outputMark(page);
      await call(page, 'connect', { host: '127.0.0.1', port: other.port });
      await waitForLine(page, 'Connected.', connected, { exact: true });
      other.write(`${GAME_NAME_PROMPT} `);
      await waitForLine(page, GAME_NAME_PROMPT, connected);
      assert.ok(!(await messagesSince(connected)).includes('Auto-login: Waiting for login prompt...'));
      await repliesDelivered(other);
      assert.equal(linesSent(other, 'Ava'), 0);
      await clickDisconnect();
    } finally {
      await other.close();
    }
  });

  test('without a stored password, or without a character name, no login is attempted', async () => {
    const messagesAfterConnect = async () => {
      const mark = await outputMark(page);
      await page.click('#connect-btn');
      await waitForLine(page, 'Connected.', mark, { exact: true });
      const messages = await messagesSince(mark);
      await clickDisconnect();
      return messages.slice(0, messages.indexOf('Connected.') + 1);
    };
    const connecting = `Connecting to 127.0.0.1:${session.game.port}...`;

    await useProfile({}, null);
    assert.deepEqual(await messagesAfterConnect(),
      ['Auto-login: No password stored for this profile.', connecting, 'Connected.']);
    await useProfile({ character_name: null }, 'say hidden-three');
    assert.deepEqual(await messagesAfterConnect(), [connecting, 'Connected.']);
    assert.deepEqual(session.errors, []);
  });
});
