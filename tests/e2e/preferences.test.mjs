// The player's own settings in the real program, restarted on the same data folders: the
// built-in Preferences section (appearance, layout presets and panels, keys) changes the page and
// everything it changes is there after a restart, Help's key table included; its controls follow
// the interface font and scale; a custom light theme reads on every surface; a function the page
// does not publish is told at once; a stored layout comes back to the pixel; a
// key override beats a later command's default; the palette stays above floating windows and
// the settings window; zones give the output room after a resize; windows the program places
// keep off the connection bar and the command line; Escape closes the topmost window. The
// version endpoint reports an update, so the update banner shows throughout.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  NO_NOTICES, SUBPIXEL_SLACK, UPDATE_REPLY, launchChromium, startBrowserMode, startVersionEndpoint, tempFolders, waitUntil,
} from './support.mjs';
import { contrastRatio } from '../../web/modules/theme-values.js';

const PANEL = '[data-plugin-panel="builtin-settings"]';
const STARTED = () => Boolean(window.__korvathPlugins?.['builtin-settings']?.scriptEl)
  && document.querySelector('.floating-window, .dock-window') !== null
  && document.querySelectorAll('[data-plugin-panel="builtin-settings"] .st-key').length >= 13;

describe('preferences', { timeout: 300000 }, () => {
  let endpoint;
  let browser;
  let context;
  let page;
  let korvath;
  const folders = tempFolders();
  const errors = [];

  const call = (cmd, args = {}) => page.evaluate(([c, a]) => window.__SHELL__.core.invoke(c, a), [cmd, args]);
  const rootStyle = (name) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);
  const waitForStored = async (check, what) => {
    const start = Date.now();
    while (!check(await call('get_settings'))) {
      if (Date.now() - start > 15000) throw new Error(`the settings never held ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  // The page leaves, the program stops and starts again on the same folders (after `seed`
  // changed them, when given), and the page opens its new address.
  const restart = async (seed) => {
    await page.goto('about:blank');
    await korvath.stop();
    if (seed) seed();
    korvath = await startBrowserMode(endpoint.url, { folders });
    await page.goto(korvath.address, { waitUntil: 'load' });
    await page.waitForFunction(STARTED);
  };
  const openPreferences = async (tab) => {
    await page.click('#settings-btn');
    await page.click('#settings-sidebar [data-settings-section="plugin-section-builtin-settings"]');
    await page.click(`${PANEL} .st-tab[data-tab="${tab}"]`);
  };
  const closeSettings = () => page.click('#settings-modal .modal-header .modal-close');
  // Sets a control's value as a player's edit does: input, then change.
  const edit = (selector, value) => page.$eval(selector, (input, v) => {
    input.value = v;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
  const keyRow = (id) => `${PANEL} .st-key[data-command-id="${id}"]`;
  const shortcut = (id) => page.evaluate(async (i) => (await import('/keyboard-manager.js')).getCommand(i)?.shortcut ?? null, id);
  const rect = (selector) => page.$eval(selector, (e) => e.getBoundingClientRect().toJSON());
  const isOpen = (id) => page.evaluate((i) => !document.getElementById(i).classList.contains('hidden'), id);

  before(async () => {
    endpoint = await startVersionEndpoint(UPDATE_REPLY);
    korvath = await startBrowserMode(endpoint.url, { folders });
    browser = await launchChromium();
    context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(NO_NOTICES);
    page = await context.newPage();
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(korvath.address, { waitUntil: 'load' });
    await page.waitForFunction(STARTED);
  });

  after(async () => {
    await browser?.close();
    await korvath?.stop();
    await endpoint?.close();
    folders.remove();
  });

  test('every control of Preferences changes the page, and all of it is there after a restart', async () => {
    await openPreferences('appearance');
    await page.waitForFunction((p) => document.querySelectorAll(`${p} #st-game-font option`).length > 1, PANEL);
    const font = await page.$eval(`${PANEL} #st-game-font`, (s) => s.options[1].value);

    await page.selectOption('#st-theme-select', 'nord');
    await edit(`${PANEL} .st-ui-scale`, '1.25');
    await edit(`${PANEL} .st-font-size`, '18');
    await page.selectOption(`${PANEL} #st-game-font`, font);
    await page.uncheck(`${PANEL} .st-panel-shadows`);
    await page.check(`${PANEL} .st-command-echo`);
    await edit(`${PANEL} .st-echo-color`, '#33cc99');
    await page.check(`${PANEL} .st-keep-last`);
    await page.check(`${PANEL} .st-ansi-debug`);

    // The page shows each change at once.
    const appearance = () => page.evaluate(() => ({
      theme: window.__korvathGetCurrentTheme(),
      background: getComputedStyle(document.body).backgroundColor,
      scale: document.documentElement.style.getPropertyValue('--ui-scale'),
      size: document.documentElement.style.getPropertyValue('--game-font-size'),
      font: document.documentElement.style.getPropertyValue('--game-font-family'),
      shadows: !document.body.classList.contains('no-panel-shadows'),
      echo: window.__korvathGetCommandEcho(),
      echoColour: window.__korvathGetCommandEchoColor(),
      keepLast: window.__korvathGetKeepLastCommand(),
      ansi: window.__korvathShowAnsiDebug(),
    }));
    const expected = {
      theme: 'nord',
      background: 'rgb(46, 52, 64)',
      scale: '1.25',
      size: '18px',
      font: `"${font}", monospace`,
      shadows: false,
      echo: true,
      echoColour: '#33cc99',
      keepLast: true,
      ansi: true,
    };
    assert.deepEqual(await appearance(), expected);

    // A preset: the current layout saved under a name, then a built-in one applied.
    await page.click(`${PANEL} .st-tab[data-tab="layout"]`);
    await page.fill(`${PANEL} .st-preset-name`, 'My Own');
    await page.click(`${PANEL} .st-preset-save`);
    await page.waitForSelector(`${PANEL} .st-preset[data-preset-id="custom-my-own"]`);
    await page.click(`${PANEL} .st-preset[data-preset-id="docked-right"] .st-preset-apply`);
    assert.equal(await page.evaluate(() => window.__korvathLayout.getPluginZone('builtin-map')), 'right');
    assert.equal(await page.textContent(`${PANEL} .st-panel[data-panel-id="builtin-map"] .st-panel-place`), 'docked (right)');

    // Keys: a free key is taken at once; a key another command has asks first, then the other
    // command shows that it lost it.
    await page.click(`${PANEL} .st-tab[data-tab="keys"]`);
    await page.click(`${keyRow('theme-editor')} .st-key-record`);
    await page.waitForFunction((r) => document.querySelector(`${r} .st-key-record`).textContent !== 'Record', keyRow('theme-editor'));
    await page.keyboard.press('Alt+T');
    await page.waitForFunction((r) => document.querySelector(`${r} .st-key-combo`).textContent === 'Alt+T', keyRow('theme-editor'));
    await page.click(`${keyRow('focus-input')} .st-key-record`);
    await page.waitForFunction((r) => document.querySelector(`${r} .st-key-record`).textContent !== 'Record', keyRow('focus-input'));
    await page.keyboard.press('Control+B');
    await page.waitForSelector(`${keyRow('focus-input')} .st-key-take`);
    assert.equal(await page.textContent(`${keyRow('focus-input')} .st-key-note`), 'Ctrl+B is the key of "Toggle Right Dock".');
    await page.click(`${keyRow('focus-input')} .st-key-take`);
    await page.waitForFunction((r) => document.querySelector(`${r} .st-key-combo`).textContent === 'Ctrl+B', keyRow('focus-input'));
    assert.equal(await page.textContent(`${keyRow('toggle-right-dock')} .st-key-note`), 'Ctrl+B is taken by "Focus Command Input".');
    assert.equal(await page.isEnabled(`${keyRow('focus-input')} .st-key-reset`), true);
    await closeSettings();

    await waitForStored((s) => s.keybindings?.['focus-input'] === 'Ctrl+B' && s.keybindings['theme-editor'] === 'Alt+T'
      && s.layout?.zones.right.columns[0].windows.some((w) => w.pluginId === 'builtin-map')
      && s.custom_layouts?.['custom-my-own'] && s.show_ansi_debug === true && s.command_echo_color === '#33cc99',
    'every change');

    await restart();
    assert.deepEqual(await appearance(), expected);
    assert.equal(await page.evaluate(() => window.__korvathLayout.getPluginZone('builtin-map')), 'right');
    assert.equal(await shortcut('focus-input'), 'Ctrl+B');
    assert.equal(await shortcut('toggle-right-dock'), null);
    assert.equal(await shortcut('theme-editor'), 'Alt+T');
    // Ctrl+B belongs to the command line now (which is disabled while not connected): the right
    // dock stays as it is.
    await page.click('#game-output');
    await page.keyboard.press('Control+B');
    assert.equal(await isOpen('dock-right'), true);

    // Help lists the keys in force, the command that gained one too.
    await page.click('#settings-btn');
    await page.click('#settings-sidebar [data-settings-section="help-section"]');
    assert.deepEqual(await page.$$eval('#help-keys tr', (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent))), [
      ['Ctrl+Shift+P', 'Open Command Palette'], ['Ctrl+B', 'Focus command input'], ['Ctrl+Shift+C', 'Connect'],
      ['Ctrl+Shift+D', 'Disconnect'], ['no key', 'Toggle right dock'], ['Ctrl+Shift+B', 'Toggle left dock'],
      ['Alt+T', 'Open Theme Editor'],
    ]);
    assert.equal(await page.$$eval('#help-keys tr:nth-child(2) kbd', (caps) => caps.map((c) => c.textContent).join(' ')), 'Ctrl B');
    await closeSettings();

    // The controls show what is in force.
    await openPreferences('appearance');
    await page.waitForFunction((p) => document.querySelectorAll(`${p} #st-game-font option`).length > 1, PANEL);
    assert.deepEqual(await page.evaluate((p) => {
      const q = (s) => document.querySelector(`${p} ${s}`);
      return [q('#st-theme-select').value, q('.st-ui-scale').value, q('.st-font-size').value, q('#st-game-font').value,
        q('.st-panel-shadows').checked, q('.st-command-echo').checked, q('.st-echo-color').value, q('.st-keep-last').checked,
        q('.st-ansi-debug').checked];
    }, PANEL), ['nord', '1.25', '18', font, false, true, '#33cc99', true, true]);
    await page.click(`${PANEL} .st-tab[data-tab="layout"]`);
    assert.equal(await page.isVisible(`${PANEL} .st-preset[data-preset-id="custom-my-own"] .st-preset-delete`), true);

    // Back to the defaults, through the same controls.
    await page.evaluate(() => { window.confirm = () => true; });
    await page.click(`${PANEL} .st-preset[data-preset-id="custom-my-own"] .st-preset-delete`);
    await page.waitForSelector(`${PANEL} .st-preset[data-preset-id="custom-my-own"]`, { state: 'detached' });
    await page.click(`${PANEL} .st-tab[data-tab="keys"]`);
    await page.click(`${keyRow('focus-input')} .st-key-reset`);
    await page.click(`${keyRow('theme-editor')} .st-key-reset`);
    await page.waitForFunction((r) => document.querySelector(`${r} .st-key-combo`).textContent === 'Ctrl+B', keyRow('toggle-right-dock'));
    await page.click(`${PANEL} .st-tab[data-tab="appearance"]`);
    await page.selectOption('#st-theme-select', 'midnight');
    await edit(`${PANEL} .st-ui-scale`, '1');
    await page.selectOption(`${PANEL} #st-game-font`, '');
    assert.equal(await rootStyle('--game-font-family'), '');
    await closeSettings();
    await waitForStored((s) => s.theme === 'midnight' && s.game_font_family === null && s.ui_scale === 1
      && Object.keys(s.keybindings).length === 0 && Object.keys(s.custom_layouts).length === 0, 'the defaults again');
    assert.deepEqual(errors, []);
  });

  test('a stored layout comes back to the pixel over three restarts', async () => {
    await page.setViewportSize({ width: 1000, height: 700 });
    const zone = (windows, size) => ({ columns: [{ windows, flex: null }], size });
    const layout = {
      zones: {
        top: zone([], 200), bottom: zone([], 200), left: zone(['builtin-map'], 400), right: zone(['builtin-vitals'], 250),
        'input-top': zone([], 160),
      },
      floating: [],
      hiddenPanels: [],
    };
    const settingsFile = path.join(folders.dataDir, 'settings.json');
    const storeLayout = () => writeFileSync(settingsFile, JSON.stringify({ ...JSON.parse(readFileSync(settingsFile, 'utf8')), layout }));
    for (let start = 1; start <= 3; start += 1) {
      await restart(start === 1 ? storeLayout : undefined);
      const sizes = { left: (await rect('#dock-left')).width, right: (await rect('#dock-right')).width };
      assert.deepEqual(sizes, { left: 400, right: 250 }, `start ${start}`);
      // The start stores the layout again (the search panel it placed shows that it did).
      await waitForStored((s) => s.layout.floating.some((w) => w.pluginId === 'builtin-search'), 'the layout of the start');
      const stored = (await call('get_settings')).layout.zones;
      assert.deepEqual([stored.left.size, stored.right.size], [400, 250], `stored after start ${start}`);
    }
  });

  test('zones are capped again when the window shrinks, so the output keeps its room', async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.evaluate(async () => {
      const layout = await import('/layout-manager.js');
      const zone = (windows, size) => ({ columns: [{ windows, flex: null }], size });
      layout.applyLayout({
        zones: { left: zone(['builtin-map'], 450), right: zone(['builtin-vitals'], 380) }, floating: [], hiddenPanels: [],
      });
    });
    assert.equal((await rect('#dock-left')).width + (await rect('#dock-right')).width, 830);
    await page.setViewportSize({ width: 800, height: 700 });
    // Two side zones take at most 65 % of the width, the output the rest.
    await page.waitForFunction(() => document.getElementById('game-area').getBoundingClientRect().width >= 800 * 0.35 - 4);
    assert.ok((await rect('#dock-left')).width + (await rect('#dock-right')).width <= 520);
    // A zone hidden with its toggle command stays hidden through a resize.
    const hidden = () => page.$eval('#dock-right', (zone) => zone.classList.contains('hidden'));
    await page.evaluate(async () => (await import('/keyboard-manager.js')).executeCommand('toggle-right-dock'));
    assert.equal(await hidden(), true);
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForFunction(() => window.innerWidth === 1280);
    // The resize event comes with the next frame's rendering, before its animation callbacks.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.equal(await hidden(), true);
  });

  test('the palette opens above a floating window pressed 3,000 times and above the settings window', async () => {
    await page.evaluate(() => window.__korvathLoadPreset('floating'));
    const levels = await page.evaluate(() => {
      const win = document.querySelector('.floating-window[data-floating="builtin-map"]');
      for (let i = 0; i < 3000; i += 1) win.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      return [...document.querySelectorAll('.floating-window')].map((w) => Number(w.style.zIndex));
    });
    // Below every layer above the windows (the lowest, the enlarged screenshot, is at 2000), the
    // pressed window still the topmost of them.
    assert.ok(Math.max(...levels) < 2000, JSON.stringify(levels));
    assert.equal(await page.evaluate(() => Number(document.querySelector('.floating-window[data-floating="builtin-map"]').style.zIndex)),
      Math.max(...levels));
    const topAt = (box) => page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('#command-palette') !== null,
      [box.x + box.width / 2, box.y + box.height / 2]);

    await page.click('#game-output');
    await page.keyboard.press('Control+Shift+P');
    assert.equal(await topAt(await rect('.floating-window[data-floating="builtin-map"]')), true);
    await page.keyboard.press('Escape');
    assert.equal(await isOpen('command-palette'), false);

    await page.click('#settings-btn');
    await page.keyboard.press('Control+Shift+P');
    assert.equal(await topAt(await rect('#settings-modal .modal-content')), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'cp-input');
    // One Escape closes the palette only, the next the settings window. Not connected, the
    // command line can't take the caret back, and the hidden palette field must not keep it.
    await page.keyboard.press('Escape');
    assert.deepEqual([await isOpen('command-palette'), await isOpen('settings-modal')], [false, true]);
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'cp-input');
    await page.keyboard.press('Escape');
    assert.equal(await isOpen('settings-modal'), false);
  });

  test('Escape closes the topmost window, one per press; the disclaimer and a key recording keep theirs', async () => {
    const escapeCloses = async (opener, modal) => {
      await page.click(opener);
      assert.equal(await isOpen(modal), true, modal);
      await page.keyboard.press('Escape');
      assert.equal(await isOpen(modal), false, modal);
    };
    await escapeCloses('#settings-btn', 'settings-modal');
    await escapeCloses('#new-profile-btn', 'profile-modal');
    // The Helpers window needs a profile: one made in the profile editor.
    await page.click('#new-profile-btn');
    await page.fill('#prof-name', 'Escapee');
    await page.fill('#prof-host', '127.0.0.1');
    await page.click('#prof-save-btn');
    // Loading it stores it as the last profile: by then the page holds it.
    await waitForStored((st) => st.last_profile_id !== null, 'the new profile loaded');
    await escapeCloses('#automation-btn', 'automation-modal');

    // The theme editor over the settings window, opened from Preferences: its Escape closes it
    // (undoing a preview), the next the settings window.
    await openPreferences('appearance');
    await page.click(`${PANEL} .st-theme-edit`);
    await page.fill('#te-vars input[data-var="--bg-primary"]', '#400000');
    await page.click('#te-preview');
    await page.keyboard.press('Escape');
    assert.deepEqual([await isOpen('theme-editor-modal'), await isOpen('settings-modal')], [false, true]);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(26, 26, 46)');

    // Escape ends a key recording and nothing else.
    await page.click(`${PANEL} .st-tab[data-tab="keys"]`);
    await page.click(`${keyRow('settings')} .st-key-record`);
    await page.waitForFunction((r) => document.querySelector(`${r} .st-key-record`).textContent !== 'Record', keyRow('settings'));
    await page.keyboard.press('Escape');
    await page.waitForFunction((r) => document.querySelector(`${r} .st-key-record`).textContent === 'Record', keyRow('settings'));
    assert.equal(await isOpen('settings-modal'), true);
    assert.equal(await shortcut('settings'), null);
    await page.keyboard.press('Escape');
    assert.equal(await isOpen('settings-modal'), false);

    // The disclaimer closes only through its button.
    await page.evaluate(async () => (await import('/modules/core/modals.js')).showModal('disclaimer-modal'));
    await page.keyboard.press('Escape');
    assert.equal(await isOpen('disclaimer-modal'), true);
    await page.evaluate(async () => (await import('/modules/core/modals.js')).hideModal('disclaimer-modal'));
    assert.deepEqual(errors, []);
  });

  test('a light custom theme made on Midnight keeps text readable on panels, the settings window and editors', async () => {
    // Text colour and the colour it is drawn on (the element's own background, or what shows
    // through it), as "#rrggbb", for each element.
    const drawn = (selectors) => page.evaluate((list) => list.map((selector) => {
      const element = document.querySelector(selector);
      if (!element) return { selector, missing: true };
      const channels = (colour) => {
        const numbers = colour.match(/[\d.]+/g).map(Number);
        const scale = colour.startsWith('color(') ? 255 : 1;
        return { rgb: numbers.slice(0, 3).map((n) => n * scale), alpha: numbers[3] ?? 1 };
      };
      const layers = [];
      for (let node = element; node && !(layers.length > 0 && layers.at(-1).alpha === 1); node = node.parentElement) {
        const layer = channels(getComputedStyle(node).backgroundColor);
        if (layer.alpha > 0) layers.push(layer);
      }
      let under = [255, 255, 255];
      for (const { rgb, alpha } of layers.reverse()) under = rgb.map((c, i) => c * alpha + under[i] * (1 - alpha));
      const hex = (rgb) => `#${rgb.map((c) => Math.round(c).toString(16).padStart(2, '0')).join('')}`;
      return { selector, text: hex(channels(getComputedStyle(element).color).rgb), background: hex(under) };
    }), selectors);
    const unreadable = async (selectors) => (await drawn(selectors))
      .filter((d) => d.missing || !(contrastRatio(d.text, d.background) >= 4.5))
      .map((d) => (d.missing ? `${d.selector} missing` : `${d.selector}: ${d.text} on ${d.background}`));

    await openPreferences('appearance');
    await page.selectOption('#st-theme-select', 'midnight');
    await page.click(`${PANEL} .st-theme-edit`);
    await page.fill('#te-vars input[data-var="--bg-primary"]', '#ffffff');
    await page.fill('#te-vars input[data-var="--text-primary"]', '#222222');
    assert.equal(await page.textContent('#te-contrast'), 'Text contrast is 1.0:1 on Secondary BG, 1.2:1 on Input BG and '
      + '1.1:1 on Hover BG; saved as a custom theme, they are drawn lighter so text reads.');
    await page.click('#te-preview');
    assert.deepEqual(await unreadable(['#theme-editor-modal .modal-header h2', '#te-name']), []);
    await page.fill('#te-name', 'Paper');
    await page.click('#te-save');
    assert.equal(await page.evaluate(() => window.__korvathGetCurrentTheme()), 'custom-paper');

    assert.deepEqual(await unreadable(['#settings-modal .modal-header h2', '#settings-sidebar .settings-nav-item',
      `${PANEL} .st-row > label`, `${PANEL} #st-theme-select`, `${PANEL} .st-preset-name`]), []);
    await closeSettings();
    assert.deepEqual(await unreadable(['.floating-window .floating-titlebar', '.floating-window .plugin-panel-content',
      '.vitals-root', '#profile-select']), []);
    await page.click('#automation-btn');
    await page.click('#add-trigger-btn');
    assert.deepEqual(await unreadable(['#automation-modal .modal-header h2', '#trigger-editor-modal .modal-header h2',
      '#trig-name']), []);
    await page.click('#trig-cancel-btn');
    await page.keyboard.press('Escape');

    // The theme as stored is the player's: only its drawing is made readable.
    await waitForStored((s) => s.custom_themes?.['custom-paper']?.variables['--bg-secondary'] === '#16213e', 'the custom theme');
    await page.evaluate(() => {
      window.confirm = () => true;
      window.__korvathOpenThemeEditor();
    });
    await page.click('#te-delete');
    await waitForStored((s) => s.theme === 'midnight' && !('custom-paper' in s.custom_themes), 'Midnight again');
    assert.deepEqual(errors, []);
  });

  test('Preferences\' drop-downs and fields follow the interface font and scale, their placeholder whole', async () => {
    await page.setViewportSize({ width: 800, height: 500 });
    await page.evaluate(() => {
      window.__korvathApplyUiScale(1.5);
      document.documentElement.style.setProperty('--ui-font-family', '"DejaVu Serif", serif');
    });
    try {
      await openPreferences('layout');
      const looks = await page.evaluate((p) => [`${p} #st-theme-select`, `${p} #st-ui-font`, `${p} .st-font-size`,
        `${p} .st-preset-name`].map((selector) => {
        const style = getComputedStyle(document.querySelector(selector));
        return [style.fontFamily, style.fontSize, style.borderTopColor, style.borderTopStyle];
      }), PANEL);
      const border = await page.evaluate(() => {
        const probe = document.body.appendChild(document.createElement('div'));
        probe.style.color = 'var(--border)';
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return colour;
      });
      for (const look of looks) assert.deepEqual(look, ['"DejaVu Serif", serif', '19.5px', border, 'solid']);
      // The placeholder, drawn in the field's font, fits inside its padding.
      const fits = await page.$eval(`${PANEL} .st-preset-name`, (field) => {
        const style = getComputedStyle(field);
        const probe = document.body.appendChild(document.createElement('span'));
        probe.style.cssText = `position: absolute; white-space: pre; font: ${style.font};`;
        probe.textContent = field.placeholder;
        const needed = probe.getBoundingClientRect().width;
        probe.remove();
        const room = field.getBoundingClientRect().width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)
          - parseFloat(style.borderLeftWidth) - parseFloat(style.borderRightWidth);
        return { needed, room };
      });
      assert.ok(fits.needed <= fits.room, JSON.stringify(fits));
      await closeSettings();
    } finally {
      await page.evaluate(() => {
        window.__korvathApplyUiScale(1);
        document.documentElement.style.removeProperty('--ui-font-family');
      });
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  test('the Preferences section fails loudly when the page lacks a function it uses', async () => {
    await page.evaluate(() => {
      window.keptGetCommands = window.__korvathGetCommands;
      delete window.__korvathGetCommands;
    });
    try {
      await openPreferences('keys');
      await waitUntil(() => errors.some((e) => e.includes('The page publishes no function __korvathGetCommands')),
        'the missing function to be told');
    } finally {
      await page.evaluate(() => { window.__korvathGetCommands = window.keptGetCommands; });
      errors.length = 0;
    }
    await page.click(`${PANEL} .st-tab[data-tab="appearance"]`);
    await page.click(`${PANEL} .st-tab[data-tab="keys"]`);
    assert.equal(await page.textContent(`${keyRow('settings')} .st-key-name`), 'Open Settings');
    await closeSettings();
    assert.deepEqual(errors, []);
  });

  test('at 800 x 500 with the banner shown no preset covers the connection bar or the command line', async () => {
    await page.setViewportSize({ width: 800, height: 500 });
    assert.equal(await page.isVisible('#update-banner'), true);
    for (const preset of ['floating', 'docked-right', 'combat']) {
      await page.evaluate((id) => window.__korvathLoadPreset(id), preset);
      const placed = await page.evaluate(() => {
        const bar = document.getElementById('connection-bar').getBoundingClientRect();
        const input = document.getElementById('input-bar').getBoundingClientRect();
        return {
          clear: bar.top > document.getElementById('update-banner').getBoundingClientRect().top,
          windows: [...document.querySelectorAll('.floating-window')].map((w) => {
            const r = w.getBoundingClientRect();
            return { id: w.dataset.floating, below: r.top >= bar.bottom, above: r.bottom <= input.top, inside: r.right <= 800 };
          }),
        };
      });
      assert.equal(placed.clear, true);
      for (const win of placed.windows) assert.deepEqual(win, { id: win.id, below: true, above: true, inside: true }, preset);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('a first start at 800 x 500 shows the tips apart and keeps the command line clear', async () => {
    const fresh = await startBrowserMode(endpoint.url);
    const small = await browser.newContext({ viewport: { width: 800, height: 500 } });
    try {
      await small.addInitScript(() => localStorage.setItem('korvath-disclaimer-accepted', '1'));
      const first = await small.newPage();
      await first.goto(fresh.address, { waitUntil: 'load' });
      await first.waitForFunction(() => document.querySelectorAll('.coaching-mark').length === 4);
      // Measured as the page places them: exact (fractional) sizes, compared with the page's
      // rounding to layout units allowed for.
      const { tips, windows, input } = await first.evaluate(() => ({
        tips: [...document.querySelectorAll('.coaching-mark')].map((t) => {
          const { left, top, width, height } = t.getBoundingClientRect();
          return { left, top, width, height };
        }),
        windows: [...document.querySelectorAll('.floating-window')].map((w) => w.getBoundingClientRect().bottom),
        input: document.getElementById('input-bar').getBoundingClientRect().top,
      }));
      const e = SUBPIXEL_SLACK;
      for (const [i, a] of tips.entries()) {
        assert.ok(a.left >= 8 - e && a.top >= 8 - e && a.left + a.width <= 792 + e && a.top + a.height <= 492 + e, JSON.stringify(a));
        for (const b of tips.slice(i + 1)) {
          const apart = a.left + a.width <= b.left + e || b.left + b.width <= a.left + e
            || a.top + a.height <= b.top + e || b.top + b.height <= a.top + e;
          assert.ok(apart, `${JSON.stringify(a)} covers ${JSON.stringify(b)}`);
        }
      }
      assert.ok(windows.length >= 3 && windows.every((bottom) => bottom <= input), JSON.stringify({ windows, input }));
    } finally {
      await small.close();
      await fresh.stop();
    }
  });
});
