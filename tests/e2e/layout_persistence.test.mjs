// The layout across restarts: the save one second after the last change, reload restoring the
// same layout, every older stored shape and broken parts of a stored layout, the built-in and
// custom presets, the layout drop-down a panel may bring, and a profile's preset after connecting.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { call, changeSettings, outputMark, profileRecord, waitForBackEnd, waitForLine } from './connection_session.mjs';
import {
  box, dockSel, dockedOnScreen, drag, emptyLayout, floatingSel, layoutCall, layoutSessionHooks, layoutState, placePanel,
  resetLayout, waitForLayout,
} from './layout_session.mjs';

describe('layout persistence and presets', { timeout: 240000 }, () => {
  const shared = layoutSessionHooks({ width: 1000, height: 700 });

  const place = (id, zone, opts) => placePanel(shared.page, id, zone, opts);
  // Reloads the shared.page and waits for the save that every start makes. The stored layout carries a
  // mark that no save of the shared.page writes; the save that follows the start removes it. Called
  // when no save of the shared.page is pending.
  const restart = async () => {
    const settings = await call(shared.page, 'get_settings');
    const { layout } = settings;
    if (layout && typeof layout === 'object' && !Array.isArray(layout)) {
      await call(shared.page, 'save_settings', { newSettings: { ...settings, layout: { ...layout, testMark: true } } });
    }
    await shared.page.reload({ waitUntil: 'load' });
    await waitForLayout(shared.page);
    await waitForBackEnd(shared.page, 'get_settings', {}, ({ layout: stored }) => stored !== null && typeof stored === 'object'
      && 'zones' in stored && !('testMark' in stored));
  };
  // Asks for a save and waits until the stored layout is the live one.
  const saveAndWait = async () => {
    await shared.page.evaluate(() => window.__korvathAutoSaveLayout());
    const live = await layoutState(shared.page);
    await waitForBackEnd(shared.page, 'get_settings', {}, ({ layout: stored }) => isDeepStrictEqual(stored, live));
    return live;
  };
  const storeLayout = (layout) => changeSettings(shared.page, { layout });


  test('a burst of changes is saved once, a second after the last; a reload restores the same layout', async () => {
    await resetLayout(shared.page);
    await saveAndWait();
    // Three changes in one go; the stored layout is read until it changes.
    const { waited, layout } = await shared.page.evaluate(async () => {
      const read = async () => JSON.stringify((await window.__SHELL__.core.invoke('get_settings')).layout);
      const before = await read();
      const l = window.__korvathLayout;
      l.addPanelToZone('alpha', 'right');
      l.addPanelToZone('beta', 'right');
      l.addPanelToZone('builtin-map', 'right', { columnIndex: 0, newColumn: 'after' });
      const last = performance.now();
      while (performance.now() - last < 10000) {
        const now = await read();
        if (now !== before) return { waited: performance.now() - last, layout: JSON.parse(now) };
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      return { waited: null, layout: null };
    });
    assert.ok(waited >= 1000, `stored ${waited} ms after the last change`);
    assert.deepEqual(layout.zones.right.columns.map((c) => c.windows.map((w) => w.pluginId)), [['alpha', 'beta'], ['builtin-map']]);

    // Splitter proportions, a collapsed docked window, floating, collapsed and closed panels.
    const splitter = await box(shared.page, '#dock-right .dock-column-splitter');
    await drag(shared.page, { x: splitter.x + 2, y: 300 }, [{ x: splitter.x - 60, y: 300 }]);
    await shared.page.click(`${dockSel('beta')} .dock-window-collapse`);
    await shared.page.evaluate(() => window.__korvathFloatPanel('builtin-chat', { x: 120, y: 140, width: 320, height: 210 }));
    await shared.page.evaluate(() => window.__korvathFloatPanel('builtin-vitals', { x: 20, y: 300, width: 300, height: 200 }));
    await shared.page.click(`${floatingSel('builtin-vitals')} .floating-collapse-btn`);
    await layoutCall(shared.page, 'hidePanel', 'builtin-search');
    await layoutCall(shared.page, 'hidePanel', 'builtin-timers');
    // A plugin moves its own window and asks for a save: the window's place is what is stored.
    await shared.page.$eval(floatingSel('builtin-chat'), (win) => { win.style.left = '333px'; });
    const saved = await saveAndWait();
    assert.equal(saved.floating.find((r) => r.pluginId === 'builtin-chat').x, 333);
    assert.match(saved.zones.right.columns[0].flex, /^\d+(\.\d+)? 1 0px$/);

    await restart();
    // Nothing that was placed is missing, so no panel got a new window.
    assert.deepEqual(await layoutState(shared.page), saved);
    assert.equal(await shared.page.$eval(dockSel('beta'), (w) => w.classList.contains('collapsed')), true);
    assert.equal(await shared.page.$eval(floatingSel('builtin-vitals'), (w) => w.classList.contains('collapsed')), true);
    assert.equal(await shared.page.$(floatingSel('builtin-search')), null);
    assert.equal(await shared.page.$eval('#dock-right .dock-column', (c) => c.style.flex), saved.zones.right.columns[0].flex);
  });

  test('older stored shapes and unknown, disabled or broken entries load as far as they are valid', async () => {
    await storeLayout({
      zones: {
        left: { panels: ['alpha', 'not-installed'], activePanel: 'alpha', size: 260 },
        right: { windows: ['beta', 'off', 'settings-only'], size: 5000 },
        bottom: { columns: [{ windows: ['builtin-map', { pluginId: 'builtin-chat', flex: '0 0 90px', collapsed: false }, 42], flex: null }, 'junk'], size: 150 },
        'input-top': { size: 170 },
        nowhere: { columns: [{ windows: ['builtin-vitals'] }] },
      },
      floating: [{ pluginId: 'too-new', x: 1, y: 1, width: 300, height: 300 }, { pluginId: 'builtin-search', x: 'far' }, 'junk'],
      hiddenPanels: ['builtin-timers', 7],
      pluginStates: { alpha: { zoom: 2 } },
    });
    await shared.page.evaluate(() => { window.__korvathPlugins.alpha.layoutSnapshot = null; });
    await restart();
    assert.deepEqual(await dockedOnScreen(shared.page), {
      left: [['alpha']], right: [['beta']], bottom: [['builtin-map', 'builtin-chat']],
    });
    const state = await layoutState(shared.page);
    assert.equal(state.zones.top.size, 200, 'a missing top zone is added at 200');
    assert.equal(state.zones['input-top'].size, 170);
    // Right is shown capped at 45 % (450), then right and left (260) share 65 % of the width;
    // the record keeps the stored sizes.
    assert.deepEqual([(await box(shared.page, '#dock-left')).width, (await box(shared.page, '#dock-right')).width], [238, 411]);
    assert.deepEqual([state.zones.left.size, state.zones.right.size], [260, 5000]);
    // A window size of the older fixed form is read as one that shrinks with its column.
    assert.deepEqual(state.zones.bottom.columns[0].windows[1], { pluginId: 'builtin-chat', flex: '0 1 90px', collapsed: false });
    assert.deepEqual(state.zones.bottom.columns[0].windows[0], { pluginId: 'builtin-map', flex: null, collapsed: false });
    assert.deepEqual(state.hiddenPanels, ['builtin-timers']);
    const floating = Object.fromEntries(state.floating.map((r) => [r.pluginId, r]));
    assert.deepEqual(Object.keys(floating).sort(), ['builtin-search', 'builtin-vitals']);
    assert.deepEqual([floating['builtin-search'].x, floating['builtin-search'].width], [100, 350]);

    // A stored layout without a top zone or without zones at all, or no object: the Floating preset.
    await storeLayout({ zones: { right: { windows: ['alpha'] } }, floating: [] });
    await restart();
    assert.deepEqual(await dockedOnScreen(shared.page), { right: [['alpha']] });
    for (const broken of ['not a layout', { floating: [] }, [1, 2]]) {
      await storeLayout(broken);
      await restart();
      const floatingNow = (await layoutState(shared.page)).floating.find((r) => r.pluginId === 'builtin-map');
      assert.deepEqual(floatingNow, { pluginId: 'builtin-map', x: 50, y: 50, width: 400, height: 400 }, JSON.stringify(broken));
    }
  });

  test('plugin snapshot hooks: stored with the layout, given back after the panels are placed; a throwing hook is skipped', async () => {
    await shared.page.evaluate(() => {
      window.applied = [];
      window.__korvathPlugins.alpha.layoutSnapshot = {
        get: () => ({ zoom: 3 }),
        apply: (value) => window.applied.push(['alpha', value, document.querySelector('[data-dock-window="alpha"]') !== null]),
      };
      window.__korvathPlugins.beta.layoutSnapshot = { get: () => { throw new Error('no'); }, apply: () => { throw new Error('no'); } };
    });
    await resetLayout(shared.page);
    await place('alpha', 'top');
    const state = await layoutState(shared.page);
    assert.deepEqual(state.pluginStates, { alpha: { zoom: 3 } });
    await layoutCall(shared.page, 'applyLayout', { ...state, pluginStates: { beta: 1, alpha: { zoom: 4 } } });
    assert.deepEqual(await shared.page.evaluate(() => window.applied), [['alpha', { zoom: 4 }, true]]);
    await shared.page.evaluate(() => {
      delete window.__korvathPlugins.alpha.layoutSnapshot;
      delete window.__korvathPlugins.beta.layoutSnapshot;
    });
  });

  describe('presets', () => {
    beforeEach(() => resetLayout(shared.page));

    test('the three built-in presets', async () => {
      assert.deepEqual(await shared.page.evaluate(() => window.__korvathGetPresets().slice(0, 3)), [
        { id: 'floating', name: 'Floating', builtin: true },
        { id: 'docked-right', name: 'Docked Right', builtin: true },
        { id: 'combat', name: 'Combat', builtin: true },
      ]);
      await place('builtin-chat', 'input-top');
      await shared.page.evaluate(() => window.__korvathLoadPreset('docked-right'));
      assert.deepEqual(await dockedOnScreen(shared.page), { right: [['builtin-map', 'builtin-vitals', 'builtin-chat', 'builtin-search']] });
      let state = await layoutState(shared.page);
      assert.equal(state.zones.right.size, 350);
      assert.equal(state.zones['input-top'].size, 160, 'input-top emptied, its size kept');
      assert.deepEqual(state.floating.map((r) => r.pluginId).sort(), ['alpha', 'beta', 'builtin-timers']);

      await shared.page.evaluate(() => window.__korvathLoadPreset('combat'));
      assert.deepEqual(await dockedOnScreen(shared.page), { bottom: [['builtin-vitals']], right: [['builtin-chat']] });
      state = await layoutState(shared.page);
      assert.deepEqual([state.zones.bottom.size, state.zones.right.size], [150, 300]);
      assert.deepEqual(state.floating.find((r) => r.pluginId === 'builtin-map'), { pluginId: 'builtin-map', x: 50, y: 50, width: 400, height: 400 });

      await shared.page.evaluate(() => window.__korvathLoadPreset('floating'));
      const t = await box(shared.page, `${floatingSel('builtin-map')} .floating-title`);
      await drag(shared.page, { x: t.x + 60, y: t.y + 5 }, [{ x: t.x + 260, y: t.y + 205 }], { keys: ['Alt'] });
      await shared.page.evaluate(() => window.__korvathLoadPreset('floating'));
      assert.deepEqual(await box(shared.page, floatingSel('builtin-map')).then((b) => [b.x, b.y, b.width, b.height]), [50, 50, 400, 400]);
      assert.equal(await shared.page.$(floatingSel('builtin-timers')), null, 'the Floating preset closes the listed panels');
      await shared.page.evaluate(() => window.__korvathLoadPreset('no-such-preset'));
      assert.deepEqual(await box(shared.page, floatingSel('builtin-map')).then((b) => [b.x, b.y]), [50, 50]);
    });

    test('custom presets: ids from names, replacing, deleting, kept across a restart', async () => {
      await place('alpha', 'left');
      assert.equal(await shared.page.evaluate(() => window.__korvathSaveCustomPreset('My Layout!')), 'custom-my-layout-');
      await place('beta', 'left');
      assert.equal(await shared.page.evaluate(() => window.__korvathSaveCustomPreset('my layout!')), 'custom-my-layout-');
      await resetLayout(shared.page);
      await place('builtin-map', 'top');
      assert.equal(await shared.page.evaluate(() => window.__korvathSaveCustomPreset('!!!')), 'custom--');
      assert.deepEqual((await shared.page.evaluate(() => window.__korvathGetPresets())).slice(3), [
        { id: 'custom-my-layout-', name: 'my layout!', builtin: false },
        { id: 'custom--', name: '!!!', builtin: false },
      ]);
      const stored = (await call(shared.page, 'get_settings')).custom_layouts;
      assert.deepEqual(Object.keys(stored).sort(), ['custom--', 'custom-my-layout-']);
      assert.deepEqual(Object.keys(stored['custom--']).sort(), ['floating', 'hiddenPanels', 'name', 'pluginStates', 'zones']);
      assert.deepEqual(stored['custom--'].zones.top.columns[0].windows, [{ pluginId: 'builtin-map', flex: null, collapsed: false }]);

      await shared.page.evaluate(() => window.__korvathLoadPreset('custom-my-layout-'));
      assert.deepEqual((await dockedOnScreen(shared.page)).left, [['alpha', 'beta']]);
      await shared.page.evaluate(() => window.__korvathDeleteCustomPreset('custom--'));
      await shared.page.evaluate(() => window.__korvathDeleteCustomPreset('floating'));
      assert.deepEqual((await shared.page.evaluate(() => window.__korvathGetPresets())).map((p) => p.id),
        ['floating', 'docked-right', 'combat', 'custom-my-layout-']);
      // Presets stored by hand: one that is no object is not offered, a broken one applies as far as it can.
      await saveAndWait();
      const settings = await call(shared.page, 'get_settings');
      await changeSettings(shared.page, { custom_layouts: { ...settings.custom_layouts, 'custom-x': 'junk',
        'custom-y': { name: 'Y', zones: 'bad', floating: [{ pluginId: 'alpha', x: 10, y: 20, width: 300, height: 200 }, 5] } } });
      await restart();
      assert.deepEqual((await shared.page.evaluate(() => window.__korvathGetPresets())).map((p) => p.id),
        ['floating', 'docked-right', 'combat', 'custom-my-layout-', 'custom-y']);
      await shared.page.evaluate(() => window.__korvathLoadPreset('custom-y'));
      // A preset's window goes no higher than the connection bar's lower edge.
      const barBottom = (await box(shared.page, '#connection-bar')).bottom;
      assert.deepEqual(await box(shared.page, floatingSel('alpha')).then((b) => [b.x, b.y, b.width, b.height]), [10, barBottom, 300, 200]);
      assert.deepEqual(await dockedOnScreen(shared.page), {});
    });

    test('a layout drop-down in a panel lists the presets and applies the chosen one', async () => {
      await place('alpha', 'top');
      await shared.page.evaluate(() => {
        const select = document.createElement('select');
        select.id = 'layout-select';
        document.querySelector('[data-plugin-panel="alpha"]').appendChild(select);
      });
      await layoutCall(shared.page, 'initLayoutSelector');
      const options = await shared.page.$$eval('#layout-select option', (list) => list.map((o) => [o.value, o.textContent]));
      assert.deepEqual(options.slice(0, 4), [['', 'Layout'], ['floating', 'Floating'], ['docked-right', 'Docked Right'], ['combat', 'Combat']]);
      await shared.page.selectOption('#layout-select', 'combat');
      assert.deepEqual(await dockedOnScreen(shared.page), { bottom: [['builtin-vitals']], right: [['builtin-chat']] });
      assert.equal(await shared.page.$eval('#layout-select', (s) => s.value), '');
      await shared.page.$eval('#layout-select', (s) => s.remove());
    });
  });

  test('a profile\'s default preset is applied after connecting', async () => {
    await resetLayout(shared.page);
    await saveAndWait();
    const id = '3c1f6a2e-8b4d-4e7f-9a1c-5d2b8e4f6a1c';
    await call(shared.page, 'save_profile', { profile: profileRecord({ id, name: 'Layout', port: shared.session.game.port, default_layout_id: 'combat' }) });
    await call(shared.page, 'load_profile', { id });
    await restart();
    await layoutCall(shared.page, 'applyLayout', emptyLayout());
    const mark = await outputMark(shared.page);
    await shared.page.click('#connect-btn');
    await waitForLine(shared.page, 'Connected.', mark, { exact: true });
    await shared.page.waitForFunction(() => window.__korvathLayout.getPluginZone('builtin-chat') === 'right');
    assert.deepEqual(await dockedOnScreen(shared.page), { bottom: [['builtin-vitals']], right: [['builtin-chat']] });
    await shared.page.click('#disconnect-btn');
    await waitForLine(shared.page, 'Disconnected.', mark, { exact: true });
  });
});
