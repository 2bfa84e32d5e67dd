// Automatic login against the sample game: the name, password and "already playing" stages with
// their texts, the 400 ms replies, the time-out, the password given only to a prompt with the
// echo off and only once, kept from lines that merely mention it and from the output, history,
// plugins and session log, and the resets.
//
// The sample game's own name prompt ("What is your name?") is not a text automatic login
// answers, so each test logs in by hand first and then has the game print the login texts with
// its `prompt` command (text without a line end, which the client takes as a prompt) and its
// `noecho` command (the same with the echo off until the next line, as a password prompt). Once
// a player is in, the game has no stage after the password, so the stored password is itself a
// game command that prints the text of the stage under test.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  call, changeSettings, linesSent, loginByHand, openConnectionSession, outputMark, profileRecord, reloadPage,
  waitForGamePrompt, waitForLine, waitForLineSent,
} from './connection_session.mjs';
import { joinAsPlayer, outputTexts, typeCommand } from './output_session.mjs';

const PROFILE_ID = '3f0c2a58-7d1e-4b6a-9c3e-2a1b0c9d8e7f';
const NAME_PROMPT = 'By what name do you wish to be known? Enter your name:';
const HAND_PASSWORD = 'typed-by-hand';

describe('automatic login', { timeout: 300000 }, () => {
  let session;
  let page;
  let logFolder;

  // Has the game print `text` as a prompt (`command` "noecho": with the echo off) or, with
  // `command` "echo", as a complete line, and waits until the page shows it.
  const gamePrompt = async (text, command = 'prompt') => {
    await waitForGamePrompt(page);
    const mark = await outputMark(page);
    await typeCommand(page, `${command} ${text}`);
    await waitForLine(page, text, mark, { exact: true });
  };
  const passwordPrompt = () => gamePrompt('Password:', 'noecho');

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

  // Clicks Connect and logs in by hand; answers the mark taken before the click.
  const connectAndLogInByHand = async () => {
    const mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, 'Connected.', mark, { exact: true });
    await loginByHand(page, 'Walker', HAND_PASSWORD, mark);
    return mark;
  };

  const clickDisconnect = async () => {
    const mark = await outputMark(page);
    await page.click('#disconnect-btn');
    await waitForLine(page, 'Disconnected.', mark, { exact: true });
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

  test('answers the name and password prompts 400 ms later and ends at the game prompt', async () => {
    // Neither split at ";", nor trimmed, nor taken for an alias or "#echo".
    const password = ' say open;sesame\\; ';
    await useProfile({}, password);
    const mark = await connectAndLogInByHand();
    assert.deepEqual((await messagesSince(mark)).slice(0, 3), [
      'Auto-login: Waiting for login prompt...', `Connecting to 127.0.0.1:${session.game.port}...`, 'Connected.',
    ]);
    assert.equal(linesSent(session.game, 'Ava'), 0, 'the game\'s own name prompt is not answered');

    await gamePrompt(NAME_PROMPT);
    await waitForLineSent(session.game, 'Ava');
    const timing = await page.evaluate((prompt) => ({
      prompt: window.seen.lines.find((l) => l.text === prompt).at,
      reply: window.seen.outgoing.find((o) => o.command === 'Ava').at,
    }), NAME_PROMPT);
    assert.ok(timing.reply - timing.prompt >= 350, `the name went ${timing.reply - timing.prompt} ms after its prompt`);

    await passwordPrompt();
    await waitForLineSent(session.game, password);
    await waitForLine(page, 'You say: open;sesame\\;', mark);
    await waitForLine(page, 'Auto-login: Complete.', mark, { exact: true });

    const seen = await page.evaluate(() => window.seen.outgoing.map((o) => o.command));
    assert.ok(seen.includes('Ava'), 'the name reply passes the outgoing interceptors');
    assert.ok(!seen.some((text) => text.includes('sesame')), 'the password skips the outgoing interceptors');
    assert.ok(!(await outputTexts(page)).some((t) => t.includes(password)), 'the password is not echoed');
    const history = await historyEntries();
    assert.ok(history.includes(`prompt ${NAME_PROMPT}`));
    assert.ok(!history.includes(password) && !history.includes('Ava'), 'replies are not kept in the history');
    assert.ok(!history.includes(HAND_PASSWORD));

    await clickDisconnect();
    const logs = await call(page, 'list_log_files', { folder: logFolder });
    assert.equal(logs.length, 1);
    assert.match(logs[0].name, /^Ava_\d{4}-\d\d-\d\d_\d\d-\d\d\.txt$/);
    const log = await call(page, 'read_log_file', { path: logs[0].path });
    assert.match(log, /^> Ava$/m, 'the name reply is logged as a sent command');
    assert.match(log, /^You say: open;sesame\\; ?$/m);
    assert.doesNotMatch(log, /^> say open/m, 'the password reply is not logged');
    assert.ok(!log.includes(HAND_PASSWORD), 'a password typed at the echo-off prompt is not logged');
  });

  // Each row: the stored password (a game command printing the stage's text) and whether the
  // page must answer "y" to it before the login completes.
  const stages = [
    { name: 'a "last login" line completes', password: 'prompt Last login: Tuesday from 10.0.0.7', y: false },
    { name: '"throw the other copy out" is answered with y', password: 'prompt Throw the other copy out? (y/n)', y: true },
    { name: 'one line can both send "y" and complete', password: 'prompt Throw the other copy out? (y/n) >', y: true },
  ];
  for (const stage of stages) {
    test(`after the password: ${stage.name}`, async () => {
      await useProfile({}, stage.password);
      const ySent = linesSent(session.game, 'y');
      const mark = await connectAndLogInByHand();
      await gamePrompt(NAME_PROMPT);
      await passwordPrompt();
      await waitForLineSent(session.game, stage.password);
      await waitForLine(page, 'Auto-login: Complete.', mark, { exact: true });
      if (stage.y) await waitForLineSent(session.game, 'y', ySent + 1);
      else assert.equal(linesSent(session.game, 'y'), ySent);
      assert.ok(!(await outputTexts(page)).some((t) => t.includes(stage.password)));
      await clickDisconnect();
    });
  }

  test('a prompt with the echo off that comes again gets the password only once', async () => {
    // The password makes the game ask for it again, still before any completion text.
    const password = 'noecho Password:';
    await useProfile({}, password);
    const mark = await connectAndLogInByHand();
    await gamePrompt(NAME_PROMPT);
    await passwordPrompt();
    // The prompt the test typed is that same text: count from here.
    const typed = linesSent(session.game, password);
    const asked = await outputMark(page);
    await waitForLineSent(session.game, password, typed + 1);
    await waitForLine(page, 'Password:', asked, { exact: true });
    await page.waitForTimeout(1000);
    assert.equal(linesSent(session.game, password), typed + 1);
    assert.ok(!(await messagesSince(mark)).includes('Auto-login: Complete.'));
    await clickDisconnect();
  });

  test('lines that merely say "password" never get it, not even a "Password:" with the echo on', async () => {
    const password = 'say hidden-one';
    await useProfile({}, password);
    const started = Date.now();
    const mark = await connectAndLogInByHand();
    const names = linesSent(session.game, 'Ava');
    await gamePrompt(NAME_PROMPT);
    await waitForLineSent(session.game, 'Ava', names + 1);

    const bob = await joinAsPlayer(session.game.port, 'Bob');
    try {
      await typeCommand(page, 'say my password is swordfish');
      await waitForLine(page, 'You say: my password is swordfish', mark);
      bob.send('say never tell anyone your Password: ok');
      await waitForLine(page, 'Bob says: never tell anyone your Password: ok', mark);
      await gamePrompt('Password:', 'echo');
      await gamePrompt('Password:');
      await typeCommand(page, 'echo PASSWORD reminders go out weekly');
      await waitForLine(page, 'PASSWORD reminders go out weekly', mark);
      await page.waitForTimeout(1000);
      assert.equal(linesSent(session.game, password), 0);

      await waitForLine(page, 'Auto-login: Timed out.', mark, { exact: true, timeout: 20000 });
      assert.ok(Date.now() - started >= 14500, `timed out ${Date.now() - started} ms after Connect`);
      await passwordPrompt();
      await page.waitForTimeout(1000);
      assert.equal(linesSent(session.game, password), 0, 'nothing is sent once the login has ended');
    } finally {
      bob.close();
    }
    await clickDisconnect();
  });

  test('Disconnect ends a waiting login', async () => {
    await useProfile({}, 'say hidden-two');
    let mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, 'Connected.', mark, { exact: true });
    await clickDisconnect();
    mark = await outputMark(page);
    await call(page, 'connect', { host: '127.0.0.1', port: session.game.port });
    await loginByHand(page, 'Walker', HAND_PASSWORD, mark);
    const before = linesSent(session.game, 'Ava');
    await gamePrompt(NAME_PROMPT);
    await page.waitForTimeout(1000);
    assert.equal(linesSent(session.game, 'Ava'), before);
    await clickDisconnect();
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
