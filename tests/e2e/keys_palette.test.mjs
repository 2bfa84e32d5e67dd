// Key bindings and the command palette in the real page: which keys reach a text field, the
// palette's search and drawing, its keys and mouse, recording a key, bindings by physical key,
// and the precedence of the player's overrides, the built-in defaults and plugins' defaults.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { NO_NOTICES, launchChromium, startBrowserMode, startVersionEndpoint } from './support.mjs';

describe('keys and command palette', { timeout: 180000 }, () => {
  let endpoint;
  let korvath;
  let browser;
  let page;
  const errors = [];

  const call = (cmd, args = {}) => page.evaluate(([c, a]) => window.__SHELL__.core.invoke(c, a), [cmd, args]);
  const activeId = () => page.evaluate(() => document.activeElement?.id ?? '');
  const paletteOpen = () => page.evaluate(() => !document.getElementById('command-palette').classList.contains('hidden'));
  const dockRightHidden = () => page.evaluate(() => document.getElementById('dock-right').classList.contains('hidden'));
  const shortcutOf = (id) => page.evaluate(async (i) => (await import('/keyboard-manager.js')).getCommand(i)?.shortcut ?? null, id);
  // The palette's list as text: headings as "# Category", entries as "Name [shortcut]".
  const paletteRows = () => page.$$eval('#cp-list > *', (rows) => rows.map((row) => {
    if (row.classList.contains('cp-category')) return `# ${row.textContent}`;
    if (row.classList.contains('cp-empty')) return row.textContent;
    const badge = row.querySelector('.cp-item-shortcut');
    return row.querySelector('.cp-item-name').textContent + (badge ? ` [${badge.textContent}]` : '');
  }));
  const selectedRow = () => page.$eval('#cp-list .cp-item.selected .cp-item-name', (el) => el.textContent);
  // The start-up places the plugins' panels last but for the automatic connection, and placing
  // them sets which docks show: only then may a test toggle a dock. (A waitForFunction
  // predicate must answer synchronously: a promise counts as true at once.)
  const startedUp = () => page.waitForFunction(() => document.querySelector('.floating-window, .dock-window') !== null);

  before(async () => {
    endpoint = await startVersionEndpoint({ valid: true, update_available: false });
    korvath = await startBrowserMode(endpoint.url);
    browser = await launchChromium();
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    await context.addInitScript(NO_NOTICES);
    page = await context.newPage();
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(korvath.address, { waitUntil: 'load' });
    await startedUp();
    // Whether the page let each key press through to the field, seen after every page handler.
    await page.evaluate(() => {
      window.keyLog = [];
      window.addEventListener('keydown', (e) => window.keyLog.push({ key: e.key, prevented: e.defaultPrevented }));
    });
  });

  after(async () => {
    await browser?.close();
    await korvath?.stop();
    await endpoint?.close();
  });

  test('in a text field only the palette key fires; elsewhere every bound key does', async () => {
    await page.evaluate(() => window.__SHELL__.event.emit('mud-status', 'connected'));
    await page.waitForFunction(() => document.activeElement?.id === 'command-input');
    await page.evaluate(() => { window.keyLog = []; });
    await page.keyboard.press('Control+B');
    await page.keyboard.press('Control+L');
    assert.equal(await dockRightHidden(), true);
    assert.deepEqual(await page.evaluate(() => window.keyLog.filter((k) => k.key !== 'Control')), [
      { key: 'B', prevented: false }, { key: 'L', prevented: false },
    ]);

    await page.keyboard.press('Control+Shift+P');
    assert.equal(await paletteOpen(), true);
    assert.equal(await activeId(), 'cp-input');
    await page.keyboard.press('Control+Shift+P');
    assert.equal(await paletteOpen(), false);
    assert.equal(await activeId(), 'command-input');

    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Control+B');
    assert.equal(await dockRightHidden(), false);
    await page.keyboard.press('Control+B');
    assert.equal(await dockRightHidden(), true);
    await page.keyboard.press('Control+L');
    assert.equal(await activeId(), 'command-input');

    // Without a connection the command line is disabled and Ctrl+L leaves the focus where it is.
    await page.evaluate(() => window.__SHELL__.event.emit('mud-status', 'disconnected'));
    await page.waitForFunction(() => document.getElementById('command-input').disabled);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Control+L');
    assert.notEqual(await activeId(), 'command-input');
  });

  test('the palette scores, orders and heads the commands for each query', async () => {
    await page.keyboard.press('Control+Shift+P');
    const cases = [
      ['', [
        '# General', 'Command Palette [Ctrl+Shift+P]', 'Focus Command Input [Ctrl+L]',
        '# Connection', 'Connect [Ctrl+Shift+C]', 'Disconnect [Ctrl+Shift+D]',
        '# Layout', 'Toggle Right Dock [Ctrl+B]', 'Toggle Left Dock [Ctrl+Shift+B]', 'Toggle Top Dock',
        'Toggle Bottom Dock', 'Toggle Above-Command Dock',
        '# General', 'Open Helpers', 'Open Settings',
        '# Appearance', 'Open Theme Editor',
        '# Settings', 'Set Vorl Database Path',
      ]],
      [' CONN ', ['# Connection', 'Connect [Ctrl+Shift+C]', 'Disconnect [Ctrl+Shift+D]', '# General', 'Focus Command Input [Ctrl+L]']],
      ['layout', ['# Layout', 'Toggle Right Dock [Ctrl+B]', 'Toggle Left Dock [Ctrl+Shift+B]', 'Toggle Top Dock',
        'Toggle Bottom Dock', 'Toggle Above-Command Dock']],
      ['op', [
        '# General', 'Open Helpers', 'Open Settings', '# Appearance', 'Open Theme Editor', '# Layout', 'Toggle Top Dock',
        '# General', 'Command Palette [Ctrl+Shift+P]', 'Focus Command Input [Ctrl+L]', '# Settings', 'Set Vorl Database Path',
      ]],
      ['<b>zz', ['No matching commands']],
    ];
    for (const [query, rows] of cases) {
      await page.fill('#cp-input', query);
      assert.deepEqual(await paletteRows(), rows, `query ${JSON.stringify(query)}`);
    }
    await page.keyboard.press('Enter');
    assert.equal(await paletteOpen(), true, 'Enter without entries does nothing');
    await page.keyboard.press('Escape');
    assert.equal(await paletteOpen(), false);
  });

  test('arrows stay within the list, Enter closes before it runs, the mouse selects and runs', async () => {
    await page.keyboard.press('Control+Shift+P');
    await page.fill('#cp-input', 'conn');
    await page.keyboard.press('ArrowUp');
    assert.equal(await selectedRow(), 'Connect');
    for (let i = 0; i < 4; i += 1) await page.keyboard.press('ArrowDown');
    assert.equal(await selectedRow(), 'Focus Command Input');

    // "Command Palette" run from the palette closes it first, so it opens again, empty.
    await page.fill('#cp-input', 'command pal');
    await page.keyboard.press('Enter');
    assert.equal(await paletteOpen(), true);
    assert.equal(await page.inputValue('#cp-input'), '');
    assert.equal((await paletteRows()).length, 19);

    await page.evaluate(() => {
      window.ran = [];
      // Records whether the palette was closed when the command ran.
      const closed = () => document.getElementById('command-palette').classList.contains('hidden');
      window.__korvathRegisterCommand('probe', { name: 'Probe Action', action: () => window.ran.push(closed()) });
    });
    await page.fill('#cp-input', 'probe');
    await page.hover('#cp-list .cp-item');
    await page.mouse.down();
    await page.mouse.up();
    assert.equal(await paletteOpen(), false);
    assert.deepEqual(await page.evaluate(() => window.ran), [true]);

    await page.keyboard.press('Control+Shift+P');
    await page.fill('#cp-input', 'toggle');
    await page.locator('#cp-list .cp-item').nth(2).hover();
    assert.equal(await selectedRow(), 'Toggle Top Dock');
    await page.mouse.click(5, 5);
    assert.equal(await paletteOpen(), false);
    assert.deepEqual(await page.evaluate(() => window.ran), [true], 'the backdrop runs nothing');
  });

  test('recording takes the next full combination and nothing else runs meanwhile', async () => {
    const startRecording = () => page.evaluate(async () => {
      window.recorded = (await import('/keyboard-manager.js')).recordKeystroke();
    });
    await startRecording();
    await page.keyboard.down('Shift');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyP');
    await page.keyboard.up('Control');
    await page.keyboard.up('Shift');
    assert.equal(await page.evaluate(() => window.recorded), 'Ctrl+Shift+P');
    assert.equal(await paletteOpen(), false);

    await startRecording();
    await page.keyboard.press('Shift');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.recorded), null);
  });

  test('bindings follow the physical key, whatever character the layout makes', async () => {
    await page.evaluate(() => {
      window.ran = [];
      window.__korvathRegisterCommand('probe', { id: 'undo', name: 'Undo', defaultShortcut: 'ctrl+z', action: () => window.ran.push('undo') });
      // A German layout: the key at the Z position types "y".
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'y', code: 'KeyZ', ctrlKey: true, bubbles: true }));
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyY', ctrlKey: true, bubbles: true }));
    });
    assert.deepEqual(await page.evaluate(() => window.ran), ['undo']);
    assert.equal(await shortcutOf('plugin:probe:undo'), 'ctrl+z');
  });

  test('a plugin default takes a built-in key; a stored override beats every default', async () => {
    await page.evaluate(() => {
      window.ran = [];
      window.__korvathRegisterCommand('grabber', { name: 'Grab', defaultShortcut: 'ctrl+b', action: () => window.ran.push('grab') });
    });
    await page.keyboard.press('Control+B');
    assert.deepEqual(await page.evaluate(() => window.ran), ['grab']);
    assert.equal(await dockRightHidden(), true);
    assert.equal(await shortcutOf('toggle-right-dock'), null);

    // Stored through the page's own settings store, after any change of its own still on its way
    // (a layout it saves a second after a change), which would otherwise write its older copy.
    await page.evaluate(async () => (await import('/modules/core/settings-store.js')).settingsStore().update({
      keybindings: { 'focus-input': 'Alt+F', 'plugin:late:wave': 'shift+alt+w', connect: '' },
    }));
    await page.reload({ waitUntil: 'load' });
    await startedUp();
    assert.equal(await shortcutOf('focus-input'), 'Alt+F', 'override over the built-in default');
    assert.equal(await shortcutOf('connect'), 'Ctrl+Shift+C', 'an empty override counts as none');
    assert.equal(await shortcutOf('toggle-right-dock'), 'Ctrl+B');

    const shortcuts = await page.evaluate(async () => {
      const keys = await import('/keyboard-manager.js');
      window.ran = [];
      window.__korvathRegisterCommand('late', { id: 'wave', name: 'Wave', shortcut: 'Ctrl+Shift+U', action: () => window.ran.push('wave') });
      // The built-in default comes before a default given at registration.
      keys.registerCommand({ ...keys.getCommand('toggle-left-dock'), defaultShortcut: 'Alt+9' });
      return [keys.getCommand('plugin:late:wave').shortcut, keys.getCommand('toggle-left-dock').shortcut];
    });
    assert.deepEqual(shortcuts, ['shift+alt+w', 'Ctrl+Shift+B']);
    await page.keyboard.press('Control+Shift+U');
    await page.keyboard.press('Alt+Shift+W');
    assert.deepEqual(await page.evaluate(() => window.ran), ['wave']);

    // Changing and resetting a binding is stored, keeping the other overrides.
    await page.evaluate(async () => (await import('/keyboard-manager.js')).setUserBinding('plugin:late:wave', 'Alt+K'));
    assert.deepEqual((await call('get_settings')).keybindings, { 'focus-input': 'Alt+F', 'plugin:late:wave': 'Alt+K' });
    await page.evaluate(async () => (await import('/keyboard-manager.js')).resetBinding('plugin:late:wave'));
    assert.equal(await shortcutOf('plugin:late:wave'), 'Ctrl+Shift+U');
    assert.deepEqual((await call('get_settings')).keybindings, { 'focus-input': 'Alt+F' });
  });

  test('choosing a map database that cannot be opened says so', async () => {
    await page.evaluate(async () => (await import('/keyboard-manager.js')).executeCommand('set-vorl-db'));
    await page.waitForSelector('#shell-open-modal');
    assert.equal(await page.textContent('#shell-open-title'), 'Select Vorl Database');
    await page.fill('#shell-open-path', '/nonexistent/korvath/map.db');
    await page.click('#shell-open-ok');
    await page.waitForFunction(() => [...document.querySelectorAll('#game-output .system-message')]
      .some((line) => line.textContent.startsWith('[Vorl] Error setting database: ')));
    assert.deepEqual(errors, []);
  });
});
