// The page's session log writer against the real program: the html, plain and ansi forms of a
// fixture of received segments and of sent commands, timestamps, the Logging controls and the
// folder picker, a log carried on over a reload, automatic start and stop with the connection
// (with what the game sends at once), and every log read back through the log commands
// (list_log_files, read_log_file).
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  call, changeSettings, loginByHand, openConnectionSession, outputMark, profileRecord, reloadPage, waitForGamePrompt,
  waitForLine, waitForSettings,
} from './connection_session.mjs';
import { typeCommand } from './output_session.mjs';

const ESC = '\x1b';
const seg = (text, style = {}) => ({
  text, fg: null, bg: null, bold: false, italic: false, underline: false, ...style,
});

// Received lines as the back end (or a plugin changing a line) hands them to the page, and what
// each format must write for them.
const FIXTURE = [
  {
    segments: [seg('Hi', { fg: '#aa0000', bold: true }), seg(' there')],
    html: '<span style="color: #aa0000" class="bold">Hi</span> there',
    plain: 'Hi there',
    ansi: `${ESC}[1;31mHi${ESC}[0m there`,
  },
  {
    segments: [seg('<a href="x">Tom & \'Jerry\'</a>')],
    html: '&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;',
    plain: '<a href="x">Tom & \'Jerry\'</a>',
    ansi: '<a href="x">Tom & \'Jerry\'</a>',
  },
  {
    segments: [seg('W', { fg: '#ffffff', bg: '#0000aa' }), seg(' on blue')],
    html: '<span style="color: #ffffff; background-color: #0000aa">W</span> on blue',
    plain: 'W on blue',
    ansi: `${ESC}[97;44mW${ESC}[0m on blue`,
  },
  {
    segments: [seg('odd', { fg: '#123456', bg: '#654321', italic: true, underline: true })],
    html: '<span style="color: #123456; background-color: #654321" class="italic underline">odd</span>',
    plain: 'odd',
    ansi: `${ESC}[3;4;38;2;18;52;86modd${ESC}[0m`,
  },
  {
    // Colours that are not #rrggbb are left out; upper-case digits are written in lower case.
    segments: [seg('bad', { fg: 'red" onmouseover="alert(1)', bg: '#12345g', bold: true }), seg('case', { fg: '#ABCDEF' })],
    html: '<span class="bold">bad</span><span style="color: #abcdef">case</span>',
    plain: 'badcase',
    ansi: `${ESC}[1mbad${ESC}[0m${ESC}[38;2;171;205;239mcase${ESC}[0m`,
  },
  { segments: [], html: '', plain: '', ansi: '' },
];

const SENT = 'say <b> & \'hi\'';
const SENT_FORMS = {
  html: '<span class="sent">&gt; say &lt;b&gt; &amp; &#39;hi&#39;</span>',
  plain: `> ${SENT}`,
  ansi: `> ${SENT}`,
};
const EXTENSIONS = { html: 'html', plain: 'txt', ansi: 'log' };

describe('session log writer', { timeout: 240000 }, () => {
  let session;
  let page;
  let logFolder;

  const SETTING_OF = {
    'log-enabled': 'log_enabled', 'log-auto-start': 'log_auto_start', 'log-format': 'log_format',
    'log-timestamps': 'log_timestamps', 'log-sent-commands': 'log_sent_commands',
  };
  // Changes a Logging control as the player would and waits until the settings hold the value.
  const control = async (id, value) => {
    await page.evaluate(([i, v]) => {
      const el = document.getElementById(i);
      if (el.type === 'checkbox') el.checked = v;
      else el.value = v;
      el.dispatchEvent(new Event('change'));
    }, [id, value]);
    await waitForSettings(page, { [SETTING_OF[id]]: value });
  };
  const clickToggle = () => page.evaluate(() => document.getElementById('log-toggle-btn').click());
  const logStatus = () => page.evaluate(() => ({
    dot: document.getElementById('log-status-dot').classList.contains('active'),
    text: document.getElementById('log-status-text').textContent,
    button: document.getElementById('log-toggle-btn').textContent,
  }));
  const emitLines = (lines) => page.evaluate((all) => {
    for (const segments of all) window.__SHELL__.event.emit('mud-output', { type: 'line', line_id: 1, segments });
  }, lines);

  const startLog = async () => {
    const mark = await outputMark(page);
    await clickToggle();
    await waitForLine(page, 'Logging started: ', mark);
  };
  const stopLog = async () => {
    const mark = await outputMark(page);
    await clickToggle();
    await waitForLine(page, 'Logging stopped.', mark, { exact: true });
  };
  // The listing entry of the log being written, by the file name the status line shows.
  const currentLog = async () => {
    const name = (await logStatus()).text.replace(/^Logging to /, '');
    return (await call(page, 'list_log_files', { folder: logFolder })).find((entry) => entry.name === name);
  };
  const readLog = (entry) => call(page, 'read_log_file', { path: entry.path });
  // The lines between the html preamble and the footer.
  const htmlBody = (text) => text.slice(text.indexOf('<pre>\n') + 6, text.lastIndexOf('</pre>\n'));

  before(async () => {
    session = await openConnectionSession();
    page = session.page;
    logFolder = mkdtempSync(path.join(tmpdir(), 'korvath-logs-'));
    await changeSettings(page, {
      log_enabled: true, log_auto_start: false, log_timestamps: false, log_sent_commands: true,
      log_format: 'html', log_folder: logFolder,
    });
    await reloadPage(page);
  });

  after(async () => {
    await session?.close();
    if (logFolder) rmSync(logFolder, { recursive: true, force: true });
  });

  test('the controls show the stored settings and store each change', async () => {
    const controls = () => page.evaluate(() => ({
      enabled: document.getElementById('log-enabled').checked,
      autoStart: document.getElementById('log-auto-start').checked,
      format: document.getElementById('log-format').value,
      timestamps: document.getElementById('log-timestamps').checked,
      sent: document.getElementById('log-sent-commands').checked,
      folder: document.getElementById('log-folder-display').textContent,
    }));
    // The page reads the log settings in the background at start; they arrive all at once.
    const storedControls = async () => {
      await page.waitForFunction((folder) => document.getElementById('log-folder-display').textContent === folder,
        logFolder);
      return controls();
    };
    assert.deepEqual(await storedControls(), {
      enabled: true, autoStart: false, format: 'html', timestamps: false, sent: true, folder: logFolder,
    });
    assert.deepEqual(await logStatus(), { dot: false, text: 'Not logging', button: 'Start' });

    for (const [id, value] of [['log-timestamps', true], ['log-format', 'ansi'], ['log-sent-commands', false]]) {
      await control(id, value);
    }
    await reloadPage(page);
    assert.deepEqual(await storedControls(), {
      enabled: true, autoStart: false, format: 'ansi', timestamps: true, sent: false, folder: logFolder,
    });
    await control('log-timestamps', false);
    await control('log-format', 'html');
    await control('log-sent-commands', true);
  });

  test('four changes made in one turn of the page are all stored', async () => {
    const flip = (changes) => page.evaluate((all) => {
      for (const [id, value] of all) {
        const el = document.getElementById(id);
        if (el.type === 'checkbox') el.checked = value;
        else el.value = value;
        el.dispatchEvent(new Event('change'));
      }
    }, changes);
    await flip([['log-auto-start', true], ['log-timestamps', true], ['log-sent-commands', false], ['log-format', 'plain']]);
    await waitForSettings(page, { log_auto_start: true, log_timestamps: true, log_sent_commands: false, log_format: 'plain' });
    await flip([['log-auto-start', false], ['log-timestamps', false], ['log-sent-commands', true], ['log-format', 'html']]);
    await waitForSettings(page, { log_auto_start: false, log_timestamps: false, log_sent_commands: true, log_format: 'html' });
  });

  test('each format writes the fixture and a sent command as expected', async () => {
    const mark = await outputMark(page);
    await call(page, 'connect', { host: '127.0.0.1', port: session.game.port });
    await loginByHand(page, 'Walker', 'not-logged', mark);
    for (const format of ['html', 'plain', 'ansi']) {
      await control('log-format', format);
      await waitForGamePrompt(page);
      await startLog();
      const status = await logStatus();
      const entry = await currentLog();
      assert.deepEqual(status, { dot: true, text: `Logging to ${entry.name}`, button: 'Stop' });
      assert.match(entry.name, new RegExp(`^session_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d\\.${EXTENSIONS[format]}$`));
      assert.equal(entry.format, format);

      await emitLines(FIXTURE.map((line) => line.segments));
      await waitForLine(page, 'badcase');
      const before = await outputMark(page);
      await typeCommand(page, SENT);
      await waitForLine(page, 'You say: <b>', before);
      await stopLog();
      assert.deepEqual(await logStatus(), { dot: false, text: 'Not logging', button: 'Start' });

      const text = await readLog(entry);
      const body = format === 'html' ? htmlBody(text) : text;
      const lines = body.split('\n');
      assert.deepEqual(lines.slice(0, FIXTURE.length), FIXTURE.map((line) => line[format]), `${format} lines`);
      assert.equal(lines[FIXTURE.length], SENT_FORMS[format], `${format} sent command`);
      assert.ok(!text.includes('not-logged'));
      if (format === 'html') {
        assert.ok(text.startsWith('<!DOCTYPE html>\n'));
        assert.match(text, /<title>Korvath Session Log \u2014 session \u2014 \d{4}-\d\d-\d\d \d\d:\d\d<\/title>/);
        assert.ok(text.endsWith('</pre>\n</body>\n</html>\n'));
      }
    }
    const mark2 = await outputMark(page);
    await call(page, 'disconnect');
    await waitForLine(page, 'Disconnected.', mark2, { exact: true });
  });

  test('timestamps stand before each line, inside a ts span in html', async () => {
    await control('log-timestamps', true);
    for (const format of ['html', 'plain']) {
      await control('log-format', format);
      await startLog();
      const entry = await currentLog();
      await emitLines([FIXTURE[0].segments]);
      await waitForLine(page, 'Hi there');
      await stopLog();
      const text = await readLog(entry);
      const line = (format === 'html' ? htmlBody(text) : text).split('\n')[0];
      const expected = format === 'html'
        ? /^<span class="ts">\[\d\d:\d\d:\d\d\] <\/span><span style="color: #aa0000" class="bold">Hi<\/span> there$/
        : /^\[\d\d:\d\d:\d\d\] Hi there$/;
      assert.match(line, expected);
    }
    await control('log-timestamps', false);
  });

  test('with logging switched off a started log gets no lines', async () => {
    await control('log-enabled', false);
    await control('log-format', 'html');
    await startLog();
    const entry = await currentLog();
    await emitLines([FIXTURE[0].segments]);
    await waitForLine(page, 'Hi there');
    await stopLog();
    assert.equal(htmlBody(await readLog(entry)), '');
    await control('log-enabled', true);
  });

  test('the folder comes from the picker; without one nothing is opened', async () => {
    await changeSettings(page, { log_folder: null });
    await reloadPage(page);
    assert.equal(await page.textContent('#log-folder-display'), 'Not set');
    let mark = await outputMark(page);
    await clickToggle();
    await waitForLine(page, 'Logging: No log folder configured. Set one in Settings > Logging.', mark, { exact: true });
    assert.equal((await logStatus()).button, 'Start');

    await page.evaluate(() => document.getElementById('log-browse-btn').click());
    await page.fill('#shell-open-path', logFolder);
    await page.click('#shell-open-ok');
    await page.waitForFunction((f) => document.getElementById('log-folder-display').textContent === f, logFolder);
    await waitForSettings(page, { log_folder: logFolder });

    await page.evaluate(() => document.getElementById('log-browse-btn').click());
    await page.click('#shell-open-cancel');
    await startLog();
    assert.ok((await currentLog()).path.startsWith(logFolder));
    await stopLog();
  });

  test('a log goes on over a reload and shows in a new tab of the same program', async () => {
    await control('log-format', 'html');
    let mark = await outputMark(page);
    await call(page, 'connect', { host: '127.0.0.1', port: session.game.port });
    await loginByHand(page, 'Walker', 'not-logged', mark);
    await startLog();
    const entry = await currentLog();
    mark = await outputMark(page);
    await typeCommand(page, 'say before reload');
    await waitForLine(page, 'You say: before reload', mark);

    const shownAsOpen = (tab) => tab.waitForFunction((name) => document.getElementById('log-status-text')
      .textContent === `Logging to ${name}`, entry.name);
    await reloadPage(page);
    await shownAsOpen(page);
    assert.deepEqual(await logStatus(), { dot: true, text: `Logging to ${entry.name}`, button: 'Stop' });
    const other = await page.context().newPage();
    await other.goto(await session.korvath.freshAddress(), { waitUntil: 'load' });
    await shownAsOpen(other);
    await other.close();

    mark = await outputMark(page);
    await typeCommand(page, 'say after reload');
    await waitForLine(page, 'You say: after reload', mark);
    await stopLog();
    mark = await outputMark(page);
    await call(page, 'disconnect');
    await waitForLine(page, 'Disconnected.', mark, { exact: true });

    const text = await readLog(entry);
    assert.ok(text.endsWith('</pre>\n</body>\n</html>\n'));
    // Each line once, in order: the replayed output of the reload is not written again.
    const lines = htmlBody(text).split('\n').map((line) => line.replace(/<[^>]*>/g, '').replace(/&gt;/g, '>'));
    const at = (wanted) => {
      const found = lines.filter((line) => line.endsWith(wanted));
      assert.equal(found.length, 1, `${JSON.stringify(wanted)} once in:\n${lines.join('\n')}`);
      return lines.indexOf(found[0]);
    };
    const order = ['> say before reload', 'You say: before reload', '> say after reload', 'You say: after reload'].map(at);
    assert.deepEqual(order, [...order].sort((a, b) => a - b));
  });

  test('a log starts with the connection and stops with it', async () => {
    await control('log-auto-start', true);
    await control('log-format', 'plain');
    const id = 'a4c1e2f3-0b9d-4e8f-8a7b-6c5d4e3f2a1b';
    await call(page, 'save_profile', {
      profile: profileRecord({ id, port: session.game.port, character_name: 'Zed/Kin' }),
    });
    await call(page, 'load_profile', { id });
    await reloadPage(page);
    // The list shows the last profile once the page has loaded it.
    await page.waitForFunction((profileId) => document.getElementById('profile-select').value === profileId, id);

    let mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, 'Logging started: ', mark);
    const entry = await currentLog();
    // A path separator in the character name would make the file name unusable.
    assert.match(entry.name, /^Zed-Kin_\d{4}-\d\d-\d\d_\d\d-\d\d\.txt$/);
    assert.equal(entry.character, 'Zed-Kin');
    assert.equal((await logStatus()).text, `Logging to ${entry.name}`);
    await loginByHand(page, 'Walker', 'hand-typed-secret', mark);
    await typeCommand(page, 'say hello there');
    await waitForLine(page, 'You say: hello there', mark);
    await page.click('#disconnect-btn');
    await waitForLine(page, 'Logging stopped.', mark, { exact: true });
    assert.equal((await logStatus()).text, 'Not logging');

    const text = await readLog(entry);
    for (const line of ['> Walker', '> say hello there']) {
      assert.ok(text.split('\n').includes(line), `the log holds ${JSON.stringify(line)}`);
    }
    // Received lines, from the greeting the game sends at once on connecting; the game's prompt
    // may stand in front of one.
    assert.ok(text.startsWith('Welcome to Korvath Village, a small game for testing clients.\n'), text);
    assert.ok(text.includes('Welcome to Korvath Village, Walker!'));
    assert.ok(text.includes('You say: hello there\n'));
    assert.ok(!text.includes('hand-typed-secret'), 'what is typed at the echo-off prompt is not logged');

    // A log started by hand is closed when the game ends the connection.
    await control('log-auto-start', false);
    mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, 'Connected.', mark, { exact: true });
    await loginByHand(page, 'Walker', 'hand-typed-secret', mark);
    assert.equal((await logStatus()).button, 'Start', 'no log is started without auto-start');
    await startLog();
    mark = await outputMark(page);
    await typeCommand(page, 'quit');
    await waitForLine(page, 'Connection to the MUD was lost.', mark, { exact: true });
    await waitForLine(page, 'Logging stopped.', mark, { exact: true });
    assert.deepEqual(session.errors, []);
  });
});
