// The plugin manager in the settings window against the real back end: card order and content,
// blocked and disabled plugins, the enable switch, Reload, Show (a settings plugin's opens its
// section), Remove and "+ Install" with their messages, shown on the card or in the section as
// well as in the output, and the developer guide.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openSession, outputTexts, waitForOutput } from './output_session.mjs';
import {
  fixturesDir, installFixtures, pluginDir, waitForPlugins, writePluginFile,
} from './plugin_fixtures.mjs';

describe('plugin manager', { timeout: 240000 }, () => {
  let session;
  let page;

  const render = () => page.evaluate(async () => {
    const { showModal } = await import('/modules/core/modals.js');
    const { renderPluginManager } = await import('/modules/plugin-manager.js');
    showModal('settings-modal');
    await renderPluginManager();
  });
  const cards = () => page.$$eval('#plugin-manager-list .plugin-card', (list) => list.map((card) => ({
    name: card.querySelector('.plugin-name').textContent,
    avatar: card.querySelector('.plugin-avatar').textContent,
    colour: card.querySelector('.plugin-avatar').style.backgroundColor,
    version: card.querySelector('.plugin-version').textContent,
    badge: card.querySelector('.plugin-badge').textContent,
    description: card.querySelector('.plugin-description').textContent,
    warning: card.querySelector('.plugin-warning')?.textContent ?? null,
    on: card.querySelector('[data-plugin-toggle]').checked,
    locked: card.querySelector('[data-plugin-toggle]').disabled,
    switchTitle: card.querySelector('.plugin-switch').title,
    buttons: [...card.querySelectorAll('.plugin-action')].map((b) => `${b.textContent}:${b.title}`),
    off: card.classList.contains('plugin-card-off'),
  })));
  const card = async (name) => (await cards()).find((c) => c.name === name);
  const storedDisabled = () => page.evaluate(async () => (await window.__SHELL__.core.invoke('get_settings')).disabled_plugins);
  // The page's confirmation box answers `accept` from now on; lastConfirm() is the text it showed
  // last.
  const answerConfirm = (accept) => page.evaluate((answer) => {
    window.confirmAsked = [];
    window.confirm = (message) => {
      window.confirmAsked.push(message);
      return answer;
    };
  }, accept);
  const lastConfirm = () => page.evaluate(() => window.confirmAsked.at(-1));
  const waitForOutputCount = (text, count) => page.waitForFunction(([t, n]) => [...document.querySelectorAll('#game-output .game-line')]
    .filter((line) => line.textContent.includes(t)).length >= n, [text, count]);
  const pressOn = (attribute, id) => page.$eval(`[${attribute}="${id}"]`, (b) => b.click());
  // The notice shown on a plugin's card, or in the section (no id), while it is visible.
  const noticeOn = (id) => page.evaluate((i) => {
    const place = i ? document.querySelector(`[data-plugin-toggle="${i}"]`).closest('.plugin-card-body')
      : document.getElementById('plugins-section');
    const line = place.querySelector(':scope > .settings-notice');
    return line && !line.hidden && line.getClientRects().length > 0 ? line.textContent : null;
  }, id);
  const flip = (id) => page.$eval(`[data-plugin-toggle="${id}"]`, (input) => input.click());

  before(async () => {
    session = await openSession({
      builtinPlugins: true,
      seed: (folders) => installFixtures(folders.dataDir, ['c-first', 'needs-newer', 'nameless', 'markup-name']),
    });
    page = session.page;
    await waitForPlugins(page, ['c-first', 'needs-newer', 'nameless', 'markup-name', 'builtin-map']);
    await render();
  });

  after(async () => {
    await session?.close();
  });

  test('cards: built-in first, then by name, each with its texts and controls', async () => {
    const all = await cards();
    assert.deepEqual(all.map((c) => c.name),
      ['Map', 'Preferences', 'Search', 'Session History', 'Vitals', 'nameless', '<img src=x onerror="window.pwned = 1">', 'C First',
        'Needs Newer']);
    const nameless = all.find((c) => c.name === 'nameless');
    const expectedColour = await page.evaluate(async () => (await import('/modules/plugin-manager.js')).pluginAvatarColor('nameless'));
    assert.equal(nameless.avatar, '?');
    assert.equal(nameless.colour, await page.evaluate((hex) => { const d = document.createElement('div'); d.style.background = hex; return d.style.backgroundColor; }, expectedColour));
    assert.deepEqual([nameless.version, nameless.description, nameless.badge], ['v?', 'No description', 'User']);
    const { description: mapDescription, ...map } = all.find((c) => c.name === 'Map');
    assert.ok(mapDescription.length > 0);
    assert.deepEqual(map, {
      name: 'Map', avatar: 'M', colour: 'rgb(136, 68, 204)', version: 'v1.0.0', badge: 'Built-in',
      warning: null, on: true, locked: false, switchTitle: 'Disable plugin',
      buttons: ['Show:Show Panel', 'Reload:Reload'], off: false,
    });
    const { colour: blockedColour, ...blocked } = await card('Needs Newer');
    assert.ok(blockedColour);
    assert.deepEqual(blocked, {
      name: 'Needs Newer', avatar: 'N', version: 'v1.0.0', badge: 'User',
      description: 'No description', warning: 'Requires Korvath v1.14.1 or higher', on: false, locked: true,
      switchTitle: 'Disable plugin', buttons: ['Reload:Reload', 'Remove:Remove'], off: true,
    });
    const markup = all.find((c) => c.name.startsWith('<img'));
    assert.equal(markup.description, '<b onclick="window.pwned = 2">bold?</b>');
    assert.equal(await page.$$eval('#plugin-manager-list img, #plugin-manager-list b', (found) => found.length), 0);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
  });

  test('with no plugins the list says so', async () => {
    const shown = await page.evaluate(async () => {
      const registry = window.__korvathPlugins;
      const saved = Object.keys(registry).map((id) => [id, registry[id]]);
      for (const [id] of saved) delete registry[id];
      const { renderPluginManager } = await import('/modules/plugin-manager.js');
      await renderPluginManager();
      const text = document.getElementById('plugin-manager-list').textContent;
      for (const [id, entry] of saved) registry[id] = entry;
      await renderPluginManager();
      return text;
    });
    assert.equal(shown, 'No plugins installed');
    assert.equal((await cards()).length, 9);
  });

  test('disabling and enabling a plugin, and refusing to disable a built-in one', async () => {
    await answerConfirm(true);
    await flip('c-first');
    assert.equal(await lastConfirm(), 'Are you sure you want to disable "C First"?');
    await page.waitForFunction(() => document.querySelector('[data-plugin-toggle="c-first"]')
      ?.closest('.plugin-card').classList.contains('plugin-card-off'));
    assert.deepEqual(await storedDisabled(), ['c-first']);
    const off = await card('C First');
    assert.deepEqual([off.on, off.off, off.switchTitle, off.buttons], [false, true, 'Enable plugin', ['Reload:Reload', 'Remove:Remove']]);
    assert.equal(await page.$$eval('[data-plugin-panel="c-first"]', (p) => p.length), 0);

    await pressOn('data-plugin-reload', 'c-first');
    await waitForOutput(page, 'Cannot reload disabled plugin: C First');

    await flip('c-first');
    await page.waitForFunction(() => window.__korvathPlugins['c-first'].client !== null
      && !document.querySelector('[data-plugin-toggle="c-first"]')?.closest('.plugin-card').classList.contains('plugin-card-off'));
    assert.deepEqual(await storedDisabled(), []);
    assert.equal(await page.$$eval('[data-plugin-panel="c-first"]', (p) => p.length), 1);

    await answerConfirm(false);
    await flip('builtin-vitals');
    assert.match(await lastConfirm(), /^"Vitals" is a core built-in plugin\. Disabling it may prevent GMCP data/);
    assert.equal(await page.$eval('[data-plugin-toggle="builtin-vitals"]', (i) => i.checked), true);
    assert.deepEqual(await storedDisabled(), []);
    assert.equal(await page.evaluate(() => Boolean(window.__korvathPlugins['builtin-vitals'].client)), true);
  });

  test('the settings sidebar follows the switch: a disabled plugin loses its section, an enabled one gets it back', async () => {
    const entry = '#settings-sidebar [data-settings-section="plugin-section-builtin-session-history"]';
    const hasEntry = () => page.$$eval(entry, (found) => found.length === 1);
    // The window is open already; the button builds its sidebar afresh.
    await page.$eval('#settings-btn', (button) => button.click());
    assert.equal(await hasEntry(), true);
    await answerConfirm(true);
    await flip('builtin-session-history');
    await page.waitForFunction((e) => !document.querySelector(e), entry);
    await flip('builtin-session-history');
    await page.waitForFunction((e) => Boolean(document.querySelector(e)), entry);
    assert.deepEqual(await storedDisabled(), []);
  });

  test('a toggle that cannot store the setting says so and puts the switch back', async () => {
    // A folder in the place of the settings file: the back end cannot write the settings.
    const settingsFile = path.join(session.korvath.dataDir, 'settings.json');
    rmSync(settingsFile, { force: true });
    mkdirSync(settingsFile);
    await answerConfirm(true);
    await flip('c-first');
    await waitForOutput(page, 'Plugin toggle failed: Failed to ');
    assert.match(await noticeOn('c-first'), /^Plugin toggle failed: Failed to /);
    rmSync(settingsFile, { recursive: true });
    assert.equal(await page.$eval('[data-plugin-toggle="c-first"]', (i) => i.checked), true);
    assert.equal(await page.evaluate(() => Boolean(window.__korvathPlugins['c-first'].client)), true);
    assert.deepEqual(await storedDisabled(), []);
  });

  test('Reload and Show report what they did', async () => {
    await pressOn('data-plugin-reload', 'c-first');
    await waitForOutput(page, 'Reloaded: C First');
    await page.evaluate(() => {
      window.floated = [];
      window.__korvathLayout = {
        isFloating: (id) => id === 'builtin-map',
        getPluginZone: () => null,
        floatPanel: (id) => window.floated.push(id),
      };
    });
    await render();
    await pressOn('data-plugin-show', 'builtin-map');
    await waitForOutput(page, 'Map is already visible.');
    assert.equal(await noticeOn('builtin-map'), 'Map is already visible.');
    await pressOn('data-plugin-show', 'c-first');
    await waitForOutput(page, 'Showing: C First');
    assert.deepEqual(await page.evaluate(() => window.floated), ['c-first']);
    await page.evaluate(() => { window.__korvathLayout = null; });
  });

  const installFrom = async (folder) => {
    await page.click('#install-plugin-btn');
    await page.waitForSelector('#shell-open-modal');
    assert.equal(await page.textContent('#shell-open-title'), 'Select Plugin Folder');
    await page.fill('#shell-open-path', folder);
    await page.click('#shell-open-ok');
  };

  test('installing from a folder loads the plugin, hot reloads it, and Remove takes it away', async () => {
    const source = path.join(fixturesDir, 'installable');
    await installFrom(source);
    await waitForOutput(page, `Installing plugin from: ${source}`);
    await waitForOutput(page, 'Installed plugin: Installable (installable) v1.0.0');
    await waitForOutput(page, 'Plugin "Installable" is now active.');
    assert.ok(await page.evaluate(() => window.pluginLog.includes('installable')));
    assert.deepEqual((await card('Installable')).buttons, ['Show:Show Panel', 'Reload:Reload', 'Remove:Remove']);
    assert.equal((await page.evaluate(() => Object.keys(window.__korvathPlugins))).at(-1), 'installable');

    writePluginFile(session.korvath.dataDir, 'installable', 'index.js', "(window.pluginLog ??= []).push('installable v2');\n");
    await page.waitForFunction(() => window.pluginLog.includes('installable v2'));

    await answerConfirm(true);
    await pressOn('data-plugin-remove', 'installable');
    assert.equal(await lastConfirm(), 'Remove plugin "Installable"?');
    await waitForOutput(page, 'Removed: Installable');
    assert.equal(await card('Installable'), undefined);
    assert.equal(await page.evaluate(() => 'installable' in window.__korvathPlugins), false);
    assert.equal(existsSync(pluginDir(session.korvath.dataDir, 'installable')), false);
  });

  test('installing a disabled id says so; removing it clears the id; a bad folder is an install error', async () => {
    await page.evaluate(async () => {
      const settings = await window.__SHELL__.core.invoke('get_settings');
      await window.__SHELL__.core.invoke('save_settings', { newSettings: { ...settings, disabled_plugins: ['installable'] } });
    });
    await installFrom(path.join(fixturesDir, 'installable'));
    await waitForOutput(page, 'Plugin "Installable" is installed but disabled: turn it on in the plugin list to use it.');
    assert.equal((await card('Installable')).on, false);
    assert.equal(await page.evaluate(() => window.__korvathPlugins.installable.client), null);

    await answerConfirm(true);
    await pressOn('data-plugin-remove', 'installable');
    await waitForOutputCount('Removed: Installable', 2);
    assert.deepEqual(await storedDisabled(), []);

    await installFrom(path.join(fixturesDir, 'no-such-folder'));
    await waitForOutput(page, 'Install error: ');
    // Shown where the player is, too: in the section, in view above the cards.
    const notice = await noticeOn(null);
    assert.match(notice, /^Install error: ./);
    assert.equal(await page.evaluate(() => {
      const line = document.querySelector('#plugins-section > .settings-notice');
      const box = line.getBoundingClientRect();
      return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === line;
    }), true);
    assert.ok((await outputTexts(page)).includes(notice));
  });

  test('Show on a plugin whose panel lives in the settings window opens its section there', async () => {
    await page.evaluate(async () => (await import('/modules/core/modals.js')).hideModal('settings-modal'));
    await page.click('#settings-btn');
    for (const [id, label] of [['builtin-settings', 'Preferences'], ['builtin-session-history', 'Session History']]) {
      await page.click('#settings-sidebar [data-settings-section="plugins-section"]');
      await page.click(`[data-plugin-show="${id}"]`);
      assert.equal(await page.textContent('#settings-sidebar .settings-nav-item.active'), label);
      assert.equal(await page.isVisible(`#plugin-section-${id} [data-plugin-panel="${id}"]`), true, id);
    }
    assert.equal((await outputTexts(page))
      .some((line) => line.startsWith('Showing: Preferences') || line.startsWith('Showing: Session History')), false);
    await page.evaluate(async () => (await import('/modules/core/modals.js')).hideModal('settings-modal'));
  });

  test('the developer guide draws its three parts', async () => {
    const headings = await page.evaluate(async () => {
      const { renderDeveloperGuide } = await import('/modules/developer-guide.js');
      const box = document.createElement('div');
      renderDeveloperGuide(box);
      return [...box.querySelectorAll('h2, h3')].map((h) => h.textContent);
    });
    assert.deepEqual(headings,
      ['Developers', 'Quick Start — Your First Plugin', 'Plugin API Reference', 'Cookbook — Common Patterns']);
  });
});
