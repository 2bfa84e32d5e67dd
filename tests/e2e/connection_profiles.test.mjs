// The connection bar and the profile editor against the real program and the sample game: the
// profile list, new and edited profiles with their defaults, the stored password (never shown,
// kept, replaced or forgotten), delete with its confirmation, the layout link, the Connect and
// Disconnect buttons, and the automatic connection at start.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';
import {
  call, isVisible, openConnectionSession, outputMark, profileRecord, reloadPage, waitForBackEnd, waitForLine,
  waitForSettings,
} from './connection_session.mjs';
import { GAME_NAME_PROMPT } from './output_session.mjs';

describe('connection bar and profile editor', { timeout: 240000 }, () => {
  let session;
  let page;

  const listOptions = () => page.$$eval('#profile-select option', (options) => options.map((o) => [o.value, o.textContent]));
  const selectedValue = () => page.$eval('#profile-select', (select) => (select.selectedIndex < 0 ? null : select.value));
  const bar = () => page.evaluate(() => ({
    dot: document.getElementById('status-indicator').className,
    connect: !document.getElementById('connect-btn').disabled,
    disconnect: !document.getElementById('disconnect-btn').disabled,
  }));
  const editor = () => page.evaluate(() => {
    const value = (id) => document.getElementById(id).value;
    const checked = (id) => document.getElementById(id).checked;
    return {
      title: document.getElementById('profile-modal-title').textContent,
      name: value('prof-name'),
      host: value('prof-host'),
      port: value('prof-port'),
      autoConnect: checked('prof-auto-connect'),
      delay: value('prof-delay'),
      autoLogin: checked('prof-auto-login'),
      character: value('prof-char-name'),
      password: value('prof-password'),
      passwordStatus: document.getElementById('prof-password-status').textContent,
      layout: value('prof-layout'),
      deleteShown: !document.getElementById('prof-delete-btn').classList.contains('hidden'),
    };
  });
  const openNew = async () => {
    await page.click('#new-profile-btn');
    assert.equal(await isVisible(page, 'profile-modal'), true);
  };
  const openEdit = async () => {
    await page.click('#edit-profile-btn');
    await page.waitForFunction(() => !document.getElementById('profile-modal').classList.contains('hidden'));
  };
  // Saves and waits until the list shows the saved profile as `optionText`, which it does only
  // once the profile and its password have been written.
  const save = async (optionText) => {
    await page.click('#prof-save-btn');
    await page.waitForFunction((text) => {
      const select = document.getElementById('profile-select');
      return document.getElementById('profile-modal').classList.contains('hidden')
        && select.selectedIndex >= 0 && select.options[select.selectedIndex].textContent === text;
    }, optionText);
  };
  const waitForStoredPassword = (id, expected) => waitForBackEnd(page, 'get_password', { profileId: id }, (p) => p === expected);
  const savedProfile = async () => {
    const id = await selectedValue();
    return { id, profile: await call(page, 'get_profile', { id }) };
  };
  const storedPassword = (id) => call(page, 'get_password', { profileId: id });
  const clickAndWait = async (selector, text) => {
    const mark = await outputMark(page);
    await page.click(selector);
    await waitForLine(page, text, mark, { exact: true });
  };

  before(async () => {
    session = await openConnectionSession();
    page = session.page;
  });

  after(async () => {
    await session?.close();
  });

  test('at start the bar is disconnected; Connect and Edit without a profile only explain', async () => {
    assert.deepEqual(await bar(), { dot: 'disconnected', connect: true, disconnect: false });
    assert.deepEqual(await listOptions(), [['', '-- No Profile --']]);
    await clickAndWait('#connect-btn', 'Please select or create a profile first.');
    await clickAndWait('#edit-profile-btn', 'No profile selected.');
    assert.equal(await isVisible(page, 'profile-modal'), false);
  });

  test('a new profile with every field cleared saves the defaults and becomes the loaded one', async () => {
    await openNew();
    assert.deepEqual(await editor(), {
      title: 'New Profile', name: '', host: 'threnmoor.net', port: '4242', autoConnect: false, delay: '0',
      autoLogin: false, character: '', password: '', passwordStatus: 'No password stored.', layout: '',
      deleteShown: false,
    });
    await page.fill('#prof-host', '');
    await page.fill('#prof-port', '0');
    await save('Unnamed (:4242)');
    const { id, profile } = await savedProfile();
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(profile, profileRecord({ id, name: 'Unnamed', host: '' }));
    assert.deepEqual(await listOptions(), [['', '-- No Profile --'], [id, 'Unnamed (:4242)']]);
    assert.equal((await call(page, 'get_settings')).last_profile_id, id);
    assert.equal(await storedPassword(id), null);
  });

  test('the stored password is never shown: kept when the field stays empty, replaced, forgotten', async () => {
    await openNew();
    await page.fill('#prof-name', 'Village');
    await page.fill('#prof-host', '127.0.0.1');
    await page.fill('#prof-port', String(session.game.port));
    await page.check('#prof-auto-login');
    await page.fill('#prof-char-name', '  Ava  ');
    await page.fill('#prof-password', 'first secret');
    await save(`Village (127.0.0.1:${session.game.port})`);
    const { id, profile } = await savedProfile();
    assert.deepEqual(profile, profileRecord({
      id, name: 'Village', port: session.game.port, auto_login: true, character_name: 'Ava',
    }));
    assert.equal(await storedPassword(id), 'first secret');
    assert.equal(await page.inputValue('#prof-password'), '', 'the typed password leaves the page');

    await openEdit();
    assert.deepEqual(await editor(), {
      title: 'Edit Profile', name: 'Village', host: '127.0.0.1', port: String(session.game.port), autoConnect: false,
      delay: '0', autoLogin: true, character: 'Ava', password: '', passwordStatus: 'A password is stored.',
      layout: '', deleteShown: true,
    });
    assert.equal(await page.getAttribute('#prof-password', 'placeholder'), 'Stored (type to replace)');
    assert.equal(await page.evaluate(() => document.documentElement.outerHTML.includes('first secret')), false);
    await page.fill('#prof-name', 'Village Two');
    await save(`Village Two (127.0.0.1:${session.game.port})`);
    assert.equal((await savedProfile()).profile.name, 'Village Two');
    assert.equal(await storedPassword(id), 'first secret', 'an empty field keeps the stored password');

    await openEdit();
    await page.fill('#prof-password', 'second secret');
    await save(`Village Two (127.0.0.1:${session.game.port})`);
    await waitForStoredPassword(id, 'second secret');

    await openEdit();
    await page.click('#prof-password-forget');
    assert.equal((await editor()).passwordStatus, 'The stored password will be removed on Save.');
    await page.click('#prof-cancel-btn');
    assert.equal(await storedPassword(id), 'second secret', 'Cancel keeps it');
    await openEdit();
    await page.click('#prof-password-forget');
    await save(`Village Two (127.0.0.1:${session.game.port})`);
    await waitForStoredPassword(id, null);
    await openEdit();
    assert.equal((await editor()).passwordStatus, 'No password stored.');
    assert.equal(await isVisible(page, 'prof-password-forget'), false);
    await page.click('#prof-cancel-btn');
  });

  test('editing keeps the profile\'s rules; choosing in the list loads a profile', async () => {
    const id = '0d6e2b1c-5a4f-4e3d-9c2b-1a0f9e8d7c6b';
    const alias = {
      id: 'c1b2a3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d', name: 'greet', pattern: 'hi', is_regex: false,
      expansion: 'say hello', group: '', enabled: true, sort_order: 0,
    };
    await call(page, 'save_profile', { profile: profileRecord({ id, name: 'Rules', aliases: [alias] }) });
    await reloadPage(page);
    await page.selectOption('#profile-select', id);
    await waitForSettings(page, { last_profile_id: id });
    await openEdit();
    assert.equal((await editor()).name, 'Rules');
    await page.fill('#prof-name', 'Rules kept');
    await save('Rules kept (127.0.0.1:4242)');
    const { profile } = await savedProfile();
    assert.equal(profile.name, 'Rules kept');
    assert.deepEqual(profile.aliases, [alias]);

    await page.selectOption('#profile-select', '');
    await clickAndWait('#connect-btn', 'Please select or create a profile first.');

    // A profile whose file went away cannot be loaded.
    await call(page, 'delete_profile', { id });
    const mark = await outputMark(page);
    await page.selectOption('#profile-select', id);
    await waitForLine(page, 'Failed to load profile: ', mark);
    await clickAndWait('#connect-btn', 'Please select or create a profile first.');
  });

  test('the editor saves on top of rules another caller stored meanwhile', async () => {
    const id = '5a9c7e31-2b4d-4f6a-8e1c-3d5b7f9a1c2e';
    const rule = (name) => ({
      id: '7e1d3c5b-9a2f-4c6e-8b0d-1f3a5c7e9b2d', name, pattern: name, is_regex: false, group: '', enabled: true,
      sort_order: 0, actions: [], response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0,
      color_match: null,
    });
    await call(page, 'save_profile', { profile: profileRecord({ id, name: 'Shared' }) });
    await reloadPage(page);
    await page.selectOption('#profile-select', id);
    await waitForSettings(page, { last_profile_id: id });
    await openEdit();
    // A plugin or the console adds a rule while the page still holds the profile without it.
    const stored = await call(page, 'get_profile', { id });
    await call(page, 'save_profile', { profile: { ...stored, triggers: [rule('added elsewhere')] } });
    await page.fill('#prof-name', 'Shared renamed');
    await save('Shared renamed (127.0.0.1:4242)');
    const { profile } = await savedProfile();
    assert.equal(profile.name, 'Shared renamed');
    assert.deepEqual(profile.triggers, [rule('added elsewhere')]);
  });

  test('Delete asks first: declining keeps the profile, agreeing removes it and its password', async () => {
    await openNew();
    await page.fill('#prof-name', 'Doomed');
    await page.fill('#prof-password', 'doomed secret');
    await save('Doomed (threnmoor.net:4242)');
    const { id } = await savedProfile();

    await openEdit();
    let asked = null;
    page.once('dialog', (dialog) => {
      asked = dialog.message();
      dialog.dismiss();
    });
    await page.click('#prof-delete-btn');
    assert.equal(asked, 'Delete this profile?');
    assert.equal(await isVisible(page, 'profile-modal'), true);
    assert.equal((await call(page, 'get_profile', { id })).name, 'Doomed');

    page.once('dialog', (dialog) => dialog.accept());
    await page.click('#prof-delete-btn');
    await page.waitForFunction(() => document.getElementById('profile-modal').classList.contains('hidden'));
    assert.ok(!(await call(page, 'get_profiles')).some((p) => p.id === id));
    assert.equal(await storedPassword(id), null);
    // The settings still name the deleted profile, which the list no longer has.
    await page.waitForFunction(() => document.getElementById('profile-select').selectedIndex === -1);
    await clickAndWait('#connect-btn', 'Please select or create a profile first.');
  });

  test('the layout link: presets to choose, update, save as new, a missing preset', async () => {
    await page.evaluate(() => {
      window.layoutCalls = [];
      window.layoutPresets = [
        { id: 'classic', name: 'Classic', builtin: true },
        { id: 'mine', name: 'Mine', builtin: false },
      ];
      window.__korvathGetPresets = () => window.layoutPresets.map((p) => ({ ...p }));
      window.__korvathLoadPreset = (id) => window.layoutCalls.push(['load', id]);
      window.__korvathSaveCustomPreset = async (name) => {
        window.layoutCalls.push(['save', name]);
        const id = name.toLowerCase().replace(/\W+/g, '-');
        if (!window.layoutPresets.some((p) => p.id === id)) window.layoutPresets.push({ id, name, builtin: false });
        return id;
      };
    });
    const layoutState = () => page.evaluate(() => ({
      options: [...document.querySelectorAll('#prof-layout option')].map((o) => [o.value, o.textContent, o.disabled]),
      value: document.getElementById('prof-layout').value,
      update: !document.getElementById('prof-layout-update').disabled,
      tip: document.getElementById('prof-layout-update').title,
    }));

    // The name proposed for a new preset: the character name, else the profile name, else
    // "Profile", followed by " layout"; declining the prompt changes nothing.
    const proposedName = async () => {
      let proposed = null;
      page.once('dialog', (dialog) => {
        proposed = dialog.defaultValue();
        dialog.dismiss();
      });
      await page.click('#prof-layout-save');
      return proposed;
    };

    await openNew();
    assert.equal(await proposedName(), 'Profile layout');
    await page.fill('#prof-name', 'Layouts');
    assert.equal(await proposedName(), 'Layouts layout');
    await page.fill('#prof-port', String(session.game.port));
    await page.fill('#prof-host', '127.0.0.1');
    assert.deepEqual(await layoutState(), {
      options: [['', '\u2014 None (keep current layout) \u2014', false], ['classic', 'Classic (built-in)', false], ['mine', 'Mine', false]],
      value: '', update: false, tip: 'Select a custom preset to update, or use Save as new',
    });
    await page.selectOption('#prof-layout', 'classic');
    assert.deepEqual((await layoutState()).tip, 'Built-in presets cannot be modified \u2014 use Save as new');
    await page.selectOption('#prof-layout', 'mine');
    assert.deepEqual(await layoutState().then((s) => [s.update, s.tip]), [true, 'Overwrite "Mine" with the current layout']);
    await clickAndWait('#prof-layout-update', '[Korvath] Updated layout preset "Mine".');

    await page.fill('#prof-char-name', 'Bob');
    let proposed = null;
    page.once('dialog', (dialog) => {
      proposed = dialog.defaultValue();
      dialog.accept('  Bob layout  ');
    });
    await page.click('#prof-layout-save');
    await page.waitForFunction(() => document.getElementById('prof-layout').value === 'bob-layout');
    assert.equal(proposed, 'Bob layout');
    assert.deepEqual(await page.evaluate(() => window.layoutCalls), [['save', 'Mine'], ['save', 'Bob layout']]);
    await save(`Layouts (127.0.0.1:${session.game.port})`);
    const { id, profile } = await savedProfile();
    assert.equal(profile.default_layout_id, 'bob-layout');

    // Connecting applies the linked preset.
    await clickAndWait('#connect-btn', 'Connected.');
    await page.waitForFunction(() => window.layoutCalls.some((c) => c[0] === 'load'));
    assert.deepEqual(await page.evaluate(() => window.layoutCalls.at(-1)), ['load', 'bob-layout']);
    await clickAndWait('#disconnect-btn', 'Disconnected.');

    // The linked preset is deleted.
    await page.evaluate(() => { window.layoutPresets = window.layoutPresets.filter((p) => p.id !== 'bob-layout'); });
    await openEdit();
    const missing = await layoutState();
    assert.deepEqual(missing.options.at(-1), ['bob-layout', '\u2014 missing: bob-layout \u2014', true]);
    assert.equal(missing.value, 'bob-layout');
    assert.equal(missing.update, false);
    assert.equal(missing.tip, 'Built-in presets cannot be modified \u2014 use Save as new');
    await page.click('#prof-cancel-btn');
    const mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, '[Korvath] Default layout for this profile is missing; current layout kept.', mark, { exact: true });
    await clickAndWait('#disconnect-btn', 'Disconnected.');

    // Without the layout manager the layout buttons only explain.
    await page.evaluate(() => {
      delete window.__korvathSaveCustomPreset;
      delete window.__korvathGetPresets;
    });
    await openEdit();
    await clickAndWait('#prof-layout-save', 'Layout manager not ready.');
    await page.click('#prof-cancel-btn');
    assert.equal((await call(page, 'get_profile', { id })).default_layout_id, 'bob-layout');
  });

  test('Connect and Disconnect drive the connection; a failed connect is reported', async () => {
    const id = '7a6b5c4d-3e2f-4a1b-9c8d-7e6f5a4b3c2d';
    await call(page, 'save_profile', { profile: profileRecord({ id, name: 'Game', port: session.game.port }) });
    await call(page, 'load_profile', { id });
    await reloadPage(page);
    let mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, `Connecting to 127.0.0.1:${session.game.port}...`, mark, { exact: true });
    await waitForLine(page, 'Connected.', mark, { exact: true });
    assert.deepEqual(await bar(), { dot: 'connected', connect: false, disconnect: true });
    await waitForLine(page, GAME_NAME_PROMPT, mark);
    await clickAndWait('#disconnect-btn', 'Disconnected.');
    assert.deepEqual(await bar(), { dot: 'disconnected', connect: true, disconnect: false });

    // A port nothing listens on.
    const closed = net.createServer();
    await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
    const closedPort = closed.address().port;
    await new Promise((resolve) => closed.close(resolve));
    await call(page, 'save_profile', { profile: profileRecord({ id, name: 'Game', port: closedPort }) });
    await reloadPage(page);
    mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, 'Connection failed: ', mark);
    assert.deepEqual(await bar(), { dot: 'disconnected', connect: true, disconnect: false });
  });

  test('a profile that asks for it connects when the page starts', async () => {
    const id = '9e8d7c6b-5a4f-4e3d-8c2b-1a0f9e8d7c6b';
    await call(page, 'save_profile', {
      profile: profileRecord({ id, name: 'Auto', port: session.game.port, auto_connect: true }),
    });
    await call(page, 'load_profile', { id });
    await reloadPage(page);
    const announce = `Auto-connecting to 127.0.0.1:${session.game.port}...`;
    await waitForLine(page, announce, 0, { exact: true });
    // The reloaded page shows the session's earlier lines too: wait for the new connection's.
    const announced = await page.$$eval('#game-output .game-line', (lines, t) => lines.findIndex((l) => l.textContent === t), announce);
    await waitForLine(page, 'Connected.', announced, { exact: true });
    assert.equal(await selectedValue(), id);
    assert.deepEqual(await bar(), { dot: 'connected', connect: false, disconnect: true });
    await clickAndWait('#disconnect-btn', 'Disconnected.');

    await call(page, 'save_profile', { profile: profileRecord({ id, name: 'Auto', port: 1, auto_connect: true }) });
    await reloadPage(page);
    await waitForLine(page, 'Auto-connect failed: ', 0);

    await call(page, 'save_profile', { profile: profileRecord({ id, name: 'Auto', port: session.game.port }) });
    // The reloaded page shows the earlier announcements again, in their place, and no new one.
    const announcements = () => page.$$eval('#game-output .game-line',
      (lines) => lines.filter((l) => l.textContent.startsWith('Auto-connecting')).length);
    const announcedBefore = await announcements();
    await reloadPage(page);
    await page.waitForFunction((i) => document.getElementById('profile-select').value === i, id);
    await page.waitForTimeout(500);
    assert.equal(await announcements(), announcedBefore);
    assert.deepEqual(await bar(), { dot: 'disconnected', connect: true, disconnect: false });
    assert.deepEqual(session.errors, []);
  });
});
