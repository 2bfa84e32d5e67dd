// The settings window against the real program and the sample game: the sidebar and its
// sections at every opening (plugins whose panel lives here included), the links to outside
// pages, Game Setup, Logging's errors shown in its section, the change log in About, and the
// Danger Zone's wipe up to the restart.
// The page's bridge runs through a relay that records every call with its time and can answer
// a command in the back end's place, for failures the real program would not give on cue.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, beforeEach, describe, test } from 'node:test';
import {
  call, changeSettings, linesSent, loginByHand, openConnectionSession, outputMark, profileRecord, reloadPage,
  systemMessages, waitForLine, waitForLineSent,
} from './connection_session.mjs';
import { connect, fakeUrlOpener, outputTexts } from './output_session.mjs';

const OPTIONS = [
  'cols 999', 'term xterm256', 'options mxp enabled=on', 'options mxp objectmenus=off',
  'options mxp livingmenus=on', 'options output prompt=default', 'options output temporal_reality=roundworld',
  'options output usercolour=on', 'options output combat=verbose', 'options output map frame=off',
  'options output map glance=off', 'options output map glancecity=off', 'options output map look=off',
  'options output map lookcity=off', 'options output map plain=off', 'options output map reversecolour=off',
  'options output map written=off', 'options output map mxp=off',
];

// The sample game's answer to each option.
const ANSWERS = ['Your screen is now 999 columns wide.', 'Your terminal type is now xterm256.',
  ...OPTIONS.slice(2).map((option) => {
    const [name, value] = option.slice('options '.length).split('=');
    return `Option ${name} is now ${value}.`;
  })];

const STATIC_SIDEBAR = ['Plugins', 'Community', 'Logging', 'Game Setup'];
const END_OF_SIDEBAR = ['|', 'Help', 'About', 'Danger Zone', 'Feedback', 'Korvath v1.14.0'];

async function waitUntil(check, what, timeout = 15000) {
  const start = Date.now();
  while (!(await check())) {
    if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe('settings window', { timeout: 300000 }, () => {
  let opener;
  let session;
  let page;
  // Calls from the page as they passed the relay: {id, cmd, args, at}; reply times by call id.
  const calls = [];
  const replyTimes = new Map();
  // Command name -> async (args) => {ok} or {err} answered in the back end's place, or
  // undefined to pass the call on.
  const stubs = new Map();

  const callsOf = (cmd, from = 0) => calls.slice(from).filter((c) => c.cmd === cmd);
  const openSettings = () => page.click('#settings-btn');
  const closeSettings = () => page.click('#settings-modal > .modal-content > .modal-header .modal-close');
  const choose = (label) => page.click(`#settings-sidebar .settings-nav-item >> text="${label}"`);
  // The sidebar from top to bottom: entry labels, "|" for a separator, and the footer text.
  const sidebar = () => page.$$eval('#settings-sidebar > *',
    (nodes) => nodes.map((n) => (n.classList.contains('settings-nav-sep') ? '|' : n.textContent)));
  const shown = () => page.evaluate(() => ({
    entries: [...document.querySelectorAll('#settings-sidebar .active')].map((n) => n.textContent),
    sections: [...document.querySelectorAll('#settings-main .settings-section-content.active')].map((n) => n.id),
  }));
  const waitForSidebar = (expected) => waitUntil(
    async () => JSON.stringify(await sidebar()) === JSON.stringify(expected), `the sidebar ${expected.join(', ')}`);
  const text = (id) => page.$eval(`#${id}`, (n) => n.textContent);
  // The notice a section shows, while it is visible and not covered; null without one.
  const notice = (sectionId) => page.evaluate((id) => {
    const line = document.querySelector(`#${id} > .settings-notice`);
    if (!line || line.hidden || line.getClientRects().length === 0) return null;
    const box = line.getBoundingClientRect();
    return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === line ? line.textContent : 'covered';
  }, sectionId);

  before(async () => {
    opener = fakeUrlOpener();
    session = await openConnectionSession();
    page = session.page;
    await page.routeWebSocket(/\/bridge$/, (ws) => {
      const server = ws.connectToServer();
      let queue = Promise.resolve();
      ws.onMessage((message) => {
        queue = queue.then(async () => {
          const msg = JSON.parse(message);
          if (msg.cmd) calls.push({ id: msg.id, cmd: msg.cmd, args: msg.args, at: Date.now() });
          const reply = msg.cmd && stubs.has(msg.cmd) ? await stubs.get(msg.cmd)(msg.args) : undefined;
          if (reply) {
            replyTimes.set(msg.id, Date.now());
            ws.send(JSON.stringify([{ id: msg.id, ...reply }]));
          } else {
            server.send(message);
          }
        });
      });
      server.onMessage((message) => {
        for (const msg of JSON.parse(message)) if (msg.id !== undefined) replyTimes.set(msg.id, Date.now());
        ws.send(message);
      });
    });
    await reloadPage(page);
  });

  // Each test starts with every window closed, also after a test that failed half-way.
  beforeEach(() => page.evaluate(() => {
    for (const modal of document.querySelectorAll('.modal')) modal.classList.add('hidden');
  }));

  after(async () => {
    await session?.close();
    opener?.remove();
  });

  test('opens on its first section every time, with one set of entries and one footer', async () => {
    await openSettings();
    await waitForSidebar([...STATIC_SIDEBAR, ...END_OF_SIDEBAR]);
    assert.deepEqual(await shown(), { entries: ['Plugins'], sections: ['plugins-section'] });
    await page.waitForFunction(() => document.getElementById('about-version').textContent === 'Version 1.14.0');
    assert.ok(await page.$('#community-section > #community-policy-gate'), 'the Community section holds the catalogue');

    for (const [label, section] of [['About', 'about-section'], ['Logging', 'logging-section'],
      ['Danger Zone', 'danger-zone-section']]) {
      await choose(label);
      assert.deepEqual(await shown(), { entries: [label], sections: [section] });
      await closeSettings();
      await openSettings();
      assert.deepEqual(await shown(), { entries: ['Plugins'], sections: ['plugins-section'] }, `after ${label}`);
    }
    assert.deepEqual(await sidebar(), [...STATIC_SIDEBAR, ...END_OF_SIDEBAR]);

    // A click on the backdrop closes the window; each opening reloads the Logging controls.
    await page.mouse.click(3, 3);
    assert.equal(await page.$eval('#settings-modal', (m) => m.classList.contains('hidden')), true);
    await changeSettings(page, { log_format: 'ansi', log_timestamps: true });
    await openSettings();
    await page.waitForFunction(() => document.getElementById('log-format').value === 'ansi'
      && document.getElementById('log-timestamps').checked);
    await closeSettings();
  });

  test('plugins whose panel lives here get an entry and a section while enabled', async () => {
    await page.evaluate(() => {
      const panel = document.createElement('div');
      panel.className = 'plugin-panel-content';
      panel.dataset.pluginPanel = 'alpha';
      panel.style.display = 'none';
      panel.textContent = 'alpha body';
      document.body.appendChild(panel);
      Object.assign(window.__korvathPlugins, {
        alpha: { manifest: { id: 'alpha', name: 'Alpha', panel: { title: 'Alpha Panel', no_dock: true } }, panelEl: panel },
        docked: { manifest: { id: 'docked', name: 'Docked', panel: { title: 'Docked', no_dock: false } } },
        off: { manifest: { id: 'off', name: 'Off', panel: { no_dock: true }, _disabled: true }, _disabled: true },
        beta: { manifest: { id: 'beta', name: '<b>Beta</b>', panel: { title: null, no_dock: true } } },
      });
    });
    const withPlugins = [...STATIC_SIDEBAR, '|', 'Alpha Panel', '<b>Beta</b>', ...END_OF_SIDEBAR];
    const alphaPanel = () => page.evaluate(() => {
      const panel = document.querySelector('[data-plugin-panel="alpha"]');
      return { parent: panel.parentElement.id || panel.parentElement.tagName, display: panel.style.display,
        active: panel.classList.contains('active'), last: document.body.lastElementChild === panel };
    });

    await openSettings();
    await waitForSidebar(withPlugins);
    assert.equal(await page.$$eval('#settings-sidebar b', (nodes) => nodes.length), 0);
    assert.deepEqual(await alphaPanel(), { parent: 'plugin-section-alpha', display: 'block', active: true, last: false });
    assert.equal(await page.$eval('#plugin-section-beta', (s) => s.childNodes.length), 0);
    await choose('Alpha Panel');
    assert.deepEqual(await shown(), { entries: ['Alpha Panel'], sections: ['plugin-section-alpha'] });
    await closeSettings();

    // Disabled: the entry and the section go, the panel goes back to the end of the page, hidden.
    await page.evaluate(() => {
      window.__korvathPlugins.alpha._disabled = true;
      window.__korvathPlugins.alpha.manifest._disabled = true;
    });
    await openSettings();
    await waitForSidebar([...STATIC_SIDEBAR, '|', '<b>Beta</b>', ...END_OF_SIDEBAR]);
    assert.deepEqual(await alphaPanel(), { parent: 'BODY', display: 'none', active: false, last: true });
    assert.equal(await page.$('#plugin-section-alpha'), null);
    await closeSettings();

    await page.evaluate(() => {
      window.__korvathPlugins.alpha._disabled = false;
      window.__korvathPlugins.alpha.manifest._disabled = false;
    });
    await openSettings();
    await waitForSidebar(withPlugins);
    assert.equal((await alphaPanel()).parent, 'plugin-section-alpha');
    await closeSettings();

    await page.evaluate(() => {
      for (const id of ['alpha', 'docked', 'off', 'beta']) delete window.__korvathPlugins[id];
    });
    await openSettings();
    await waitForSidebar([...STATIC_SIDEBAR, ...END_OF_SIDEBAR]);
    await closeSettings();
  });

  test('links open the game\'s and the maker\'s pages in the system browser, each once a click', async () => {
    const opened = (url) => waitUntil(() => opener.opened().includes(url), `${url} to be opened`);
    const pageAddress = page.url();
    await openSettings();
    await choose('Help');
    await choose('Feedback');
    await opened('https://threnmoor.net/feedback.php');
    assert.deepEqual(await shown(), { entries: ['Help'], sections: ['help-section'] });
    await page.click('#automation-rules-link');
    await opened('https://threnmoor.net/lpc/playing/documentation.c?path=/concepts/automation');

    // The sites are settings; each link stays bound once however often the window opens.
    await changeSettings(page, { maker_site_url: 'http://127.0.0.1:9/' });
    await closeSettings();
    await openSettings();
    await choose('About');
    const mark = calls.length;
    await page.click('#website-link');
    await page.click('#feedback-link-about');
    await opened('http://127.0.0.1:9/feedback.php');
    assert.deepEqual(callsOf('open_external_url', mark).map((c) => c.args.url),
      ['http://127.0.0.1:9/korvath.html', 'http://127.0.0.1:9/feedback.php']);
    assert.equal(page.url(), pageAddress);
    await changeSettings(page, { maker_site_url: null });
    await closeSettings();
  });

  test('the change log is read at each opening and built from its text', async () => {
    const changelog = () => text('about-changelog-content');
    await openSettings();
    await choose('About');
    await page.waitForFunction(() => document.querySelector('#about-changelog-content li'));
    assert.ok(!(await changelog()).includes('Changelog not available.'));
    await closeSettings();

    stubs.set('get_changelog', async () => ({
      ok: '# Changelog\n\n## [2.0.0] - 2026-01-02\n### Added\n- **Bold** and `code <b>x</b>`\n'
        + '  continued & more\n## Unreleased\nplain text\n- <img src=x onerror="window.__pwned=1">\n',
    }));
    await openSettings();
    await page.waitForFunction(() => document.querySelector('#about-changelog-content h2'));
    const outline = await page.$eval('#about-changelog-content', (root) => {
      const tree = (node) => (node.nodeType === Node.TEXT_NODE ? node.textContent
        : { [node.tagName.toLowerCase()]: [...node.childNodes].map(tree) });
      return [...root.children].map(tree);
    });
    assert.deepEqual(outline, [
      { h2: ['2.0.0 ', { span: ['\u2014 2026-01-02'] }] },
      { h3: ['Added'] },
      { ul: [
        { li: [{ strong: ['Bold'] }, ' and ', { code: ['code <b>x</b>'] }, ' continued & more'] },
        { li: ['<img src=x onerror="window.__pwned=1">'] },
      ] },
    ]);
    assert.equal(await page.$eval('#about-changelog-content h2 span', (s) => getComputedStyle(s).fontWeight), '400');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await closeSettings();

    stubs.set('get_changelog', async () => ({ err: 'CHANGELOG.md not found' }));
    await openSettings();
    await page.waitForFunction(() => document.getElementById('about-changelog-content').textContent
      === 'Changelog not available.');
    stubs.delete('get_changelog');
    await closeSettings();
  });

  test('Game Setup sends the 18 options one by one, paced, while connected', async () => {
    const status = () => text('game-setup-status');
    const applied = () => page.waitForFunction(() => /^Applied/.test(document.getElementById('game-setup-status').textContent));
    await openSettings();
    await choose('Game Setup');
    let mark = calls.length;
    await page.click('#game-setup-apply-btn');
    assert.equal(await status(), 'Connect to the game first.');

    const played = await outputMark(page);
    await connect(page, session.game.port);
    await loginByHand(page, 'Setter', 'pw', played);
    // One command fails: it is reported, the run goes on, the count leaves it out.
    stubs.set('send_command', async ({ command }) => (command === 'options output usercolour=on' ? { err: 'Broken pipe' } : undefined));
    mark = calls.length;
    await page.click('#game-setup-apply-btn');
    assert.equal(await status(), 'Applying\u2026');
    assert.equal(await page.$eval('#game-setup-apply-btn', (b) => b.disabled), true);
    // Like every button of the three kinds, it looks it while it can't be pressed.
    const looks = await page.$$eval('.btn-primary, .btn-secondary, .btn-danger', (buttons) => buttons.map((b) => {
      const was = b.disabled;
      b.disabled = true;
      const { opacity, cursor } = getComputedStyle(b);
      b.disabled = was;
      return `${opacity} ${cursor}`;
    }));
    assert.ok(looks.length > 20, `${looks.length} buttons`);
    assert.deepEqual([...new Set(looks)], ['0.5 not-allowed']);
    await applied();
    assert.equal(await status(), 'Applied 17 options.');
    assert.equal(await page.$eval('#game-setup-apply-btn', (b) => b.disabled), false);
    assert.ok((await systemMessages(page)).includes('Game Setup: failed to send "options output usercolour=on" (Broken pipe)'));
    assert.equal(await notice('game-setup-section'), 'Game Setup: failed to send "options output usercolour=on" (Broken pipe)');
    stubs.delete('send_command');

    const sends = callsOf('send_command', mark);
    assert.deepEqual(sends.map((c) => c.args.command), OPTIONS);
    // Each command leaves at least 120 ms after the answer to the one before.
    for (let i = 1; i < sends.length; i += 1) {
      const gap = sends[i].at - replyTimes.get(sends[i - 1].id);
      assert.ok(gap >= 115, `command ${i + 1} followed the answer to the one before after ${gap} ms`);
    }
    await waitForLineSent(session.game, OPTIONS[17]);
    for (const option of OPTIONS) assert.equal(linesSent(session.game, option), option === OPTIONS[7] ? 0 : 1, option);
    // The game takes each one as a setting: every answer shows, and no "What?".
    await waitForLine(page, ANSWERS[17], played);
    const shown = (await outputTexts(page)).slice(played);
    for (const [i, answer] of ANSWERS.entries()) {
      assert.equal(shown.filter((line) => line.includes(answer)).length, i === 7 ? 0 : 1, answer);
    }
    assert.deepEqual(shown.filter((line) => line.includes('What?')), []);

    // A run cut short by a disconnect counts only what it sent.
    mark = calls.length;
    await page.click('#game-setup-apply-btn');
    await waitUntil(() => callsOf('send_command', mark).length >= 3, 'three sends');
    await call(page, 'disconnect');
    await applied();
    const sent = callsOf('send_command', mark).length;
    assert.ok(sent < OPTIONS.length, `${sent} sent`);
    assert.equal(await status(), `Applied ${sent} options.`);
    await closeSettings();
  });

  test('Logging tells in its section, and in the output, why a log did not start', async () => {
    await changeSettings(page, { log_folder: null });
    await openSettings();
    await choose('Logging');
    let mark = await outputMark(page);
    await page.click('#log-toggle-btn');
    await waitForLine(page, 'Logging: No log folder configured. Set one in Settings > Logging.', mark, { exact: true });
    assert.equal(await notice('logging-section'), 'No log folder configured: choose one with Browse, then Start.');

    // A folder the back end refuses: its reason, word for word.
    await changeSettings(page, { log_folder: 'mudlogs' });
    await closeSettings();
    await openSettings();
    await choose('Logging');
    mark = await outputMark(page);
    await page.click('#log-toggle-btn');
    const refused = "Logging error: The log folder must be an absolute path or begin with ~/: 'mudlogs'";
    await waitForLine(page, refused, mark, { exact: true });
    assert.equal(await notice('logging-section'), refused);
    assert.equal(await text('log-status-text'), 'Not logging');

    // A picker that fails is told there too; a folder chosen takes the notice away.
    stubs.set('pick_log_folder', async () => ({ err: 'No folder picker is available' }));
    await page.click('#log-browse-btn');
    await page.waitForFunction(() => document.querySelector('#logging-section > .settings-notice').textContent
      === 'Browse error: No folder picker is available');
    stubs.set('pick_log_folder', async () => ({ ok: '/tmp' }));
    await page.click('#log-browse-btn');
    await page.waitForFunction(() => document.querySelector('#logging-section > .settings-notice').hidden);
    stubs.delete('pick_log_folder');
    await changeSettings(page, { log_folder: null });
    await closeSettings();
  });

  test('the wipe asks for the typed word and clears the page\'s storage before the back end is asked', async () => {
    const state = () => page.evaluate(() => ({
      shown: !document.getElementById('wipe-confirm-modal').classList.contains('hidden'),
      input: document.getElementById('wipe-confirm-input').value,
      enabled: !document.getElementById('wipe-confirm-submit').disabled,
      status: document.getElementById('wipe-confirm-status').textContent,
    }));
    const openWipe = async () => {
      await page.click('#wipe-local-data-btn');
      await page.waitForFunction(() => document.activeElement?.id === 'wipe-confirm-input');
    };
    await openSettings();
    await choose('Danger Zone');
    await openWipe();
    assert.deepEqual(await state(), { shown: true, input: '', enabled: false, status: '' });

    for (const [typed, enabled] of [['delete', false], ['Delete', false], ['DELETE!', false], ['DEL ETE', false],
      ['DELETED', false], ['', false], ['  DELETE  ', true], ['DELETE', true]]) {
      await page.fill('#wipe-confirm-input', typed);
      assert.equal((await state()).enabled, enabled, JSON.stringify(typed));
    }
    const mark = calls.length;
    await page.press('#wipe-confirm-input', 'Enter');
    assert.equal((await state()).status, '');

    // Cancel, the close button and the backdrop each close it; opening again starts afresh.
    for (const close of [() => page.click('#wipe-confirm-cancel'), () => page.click('#wipe-confirm-close'),
      () => page.mouse.click(3, 3)]) {
      await page.fill('#wipe-confirm-input', 'DELETE');
      await close();
      assert.equal((await state()).shown, false);
      assert.equal(await page.$eval('#settings-modal', (m) => m.classList.contains('hidden')), false);
      await openWipe();
      assert.deepEqual(await state(), { shown: true, input: '', enabled: false, status: '' });
    }
    assert.deepEqual(callsOf('wipe_all_local_data', mark), []);

    // The page's storage is empty by the time the back end is asked; a database that another
    // connection holds open does not stop the wipe. A failure is shown.
    await page.evaluate(async () => {
      localStorage.setItem('korvath-disclaimer-accepted', '1');
      sessionStorage.setItem('scratch', '1');
      for (const name of ['plugin-cache', 'notes', 'held']) {
        const db = await new Promise((resolve, reject) => {
          const request = indexedDB.open(name);
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
        if (name === 'held') window.heldDatabase = db;
        else db.close();
      }
    });
    let atWipe = null;
    stubs.set('wipe_all_local_data', async () => {
      atWipe = await page.evaluate(async () => ({
        local: localStorage.length,
        session: sessionStorage.length,
        databases: (await indexedDB.databases()).map((d) => d.name).filter((name) => name !== 'held'),
        status: document.getElementById('wipe-confirm-status').textContent,
        enabled: !document.getElementById('wipe-confirm-submit').disabled,
      }));
      return { err: 'disk on fire' };
    });
    await page.fill('#wipe-confirm-input', 'DELETE');
    await page.click('#wipe-confirm-submit');
    await page.waitForFunction(() => document.getElementById('wipe-confirm-status').textContent.startsWith('Failed'));
    assert.deepEqual(atWipe, { local: 0, session: 0, databases: [], status: 'Wiping local data and restarting\u2026', enabled: false });
    assert.deepEqual(await state(), { shown: true, input: 'DELETE', enabled: true, status: 'Failed: disk on fire' });
    stubs.delete('wipe_all_local_data');
  });

  test('the real wipe empties the program\'s data and starts it again, on a new address the old tab points to', async () => {
    const own = await openConnectionSession();
    try {
      const profile = profileRecord({ id: randomUUID(), name: 'Doomed' });
      await call(own.page, 'save_profile', { profile });
      await own.page.click('#settings-btn');
      await own.page.click('.settings-nav-item[data-settings-section="danger-zone-section"]');
      await own.page.click('#wipe-local-data-btn');
      await own.page.fill('#wipe-confirm-input', 'DELETE');
      await own.page.click('#wipe-confirm-submit');
      const address = await own.korvath.nextAddress();
      // The old tab lost its bridge with the restart: it says so and where the program is now.
      await own.page.waitForFunction(() => document.getElementById('wipe-confirm-status').textContent !== 'Wiping local data and restarting\u2026');
      // The page-wide notice of a closed bridge says the same, not that the program stopped.
      await own.page.waitForSelector('#program-gone-notice');
      const restarted = 'Korvath restarted in a clean state. This tab is no longer connected: open the new address '
        + 'Korvath printed in the terminal where it runs.';
      assert.deepEqual(await own.page.evaluate(() => ({
        status: document.getElementById('wipe-confirm-status').textContent,
        enabled: !document.getElementById('wipe-confirm-submit').disabled,
        notice: document.getElementById('program-gone-notice').textContent,
      })), { status: restarted, enabled: false, notice: restarted });
      const fresh = await own.page.context().newPage();
      await fresh.goto(address, { waitUntil: 'load' });
      assert.deepEqual(await call(fresh, 'get_profiles'), []);
    } finally {
      await own.close();
    }
  });
});
