// A session for the panel-layout browser tests: the program, a headless page at a fixed viewport
// and a set of panels registered the way the plugin host registers them (registry entries with a
// manifest and hidden `plugin-panel-content` elements), plus helpers to read and drive the layout.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { openSession } from './output_session.mjs';

// Runs in the page before its scripts: when the page publishes its plugin registry, the fixture
// plugins are entered in it and their panel elements are made, hidden, as the plugin host does.
function layoutFixture() {
  localStorage.setItem('korvath-disclaimer-accepted', '1');
  localStorage.setItem('coachingMarksShown', '1');
  const plugins = [
    { id: 'builtin-map', manifest: { name: 'Map plugin', panel: { title: 'Map' } } },
    { id: 'builtin-vitals', manifest: { name: 'Vitals', panel: { title: 'Vitals' } } },
    { id: 'builtin-chat', manifest: { name: 'Chat', panel: { title: 'Chat' } } },
    { id: 'builtin-search', manifest: { name: 'Search', panel: {} } },
    { id: 'builtin-timers', manifest: { name: 'Timers', panel: { title: 'Timers' } } },
    { id: 'alpha', manifest: { name: 'Alpha', panel: {} } },
    { id: 'beta', manifest: { name: 'Beta', panel: { title: '<b>Beta</b>' } } },
    { id: 'settings-only', manifest: { name: 'Settings only', panel: { title: 'S', no_dock: true } } },
    { id: 'off', manifest: { name: 'Off', panel: { title: 'Off' } }, _disabled: true },
    { id: 'too-new', manifest: { name: 'Too new', panel: { title: 'New' }, _versionBlocked: true } },
    { id: 'headless', manifest: { name: 'No panel' } },
  ];
  let registry;
  Object.defineProperty(window, '__korvathPlugins', {
    configurable: true,
    get: () => registry,
    set(value) {
      registry = value;
      for (const { id, ...entry } of plugins) {
        registry[id] = { ...entry, titlebarButtons: [] };
        if (!entry.manifest.panel || entry._disabled || entry.manifest._versionBlocked) continue;
        const panel = document.createElement('div');
        panel.className = 'plugin-panel-content';
        panel.setAttribute('data-plugin-panel', id);
        panel.setAttribute('data-plugin', id);
        panel.style.display = 'none';
        panel.textContent = `panel of ${id}`;
        document.body.appendChild(panel);
      }
    },
  });
}

export const LOADED_PANELS = ['builtin-map', 'builtin-vitals', 'builtin-chat', 'builtin-search', 'builtin-timers', 'alpha', 'beta'];

// Waits until the start-up has applied a layout: some loaded panel has a window.
export function waitForLayout(page) {
  return page.waitForFunction(() => window.__korvathLayout !== null
    && document.querySelector('.floating-window, .dock-window') !== null);
}

// The program and a page at `width` x `height` after its first start (the Floating preset).
export async function openLayoutSession({ width = 1000, height = 700 } = {}) {
  const session = await openSession({ initScript: layoutFixture, builtinPlugins: true });
  await session.page.setViewportSize({ width, height });
  await waitForLayout(session.page);
  return session;
}

// Opens a session before the suite's tests and closes it after them, checking that the page
// threw nothing; the answer's `page` is set once the session is open.
export function layoutSessionHooks(viewport) {
  const shared = { session: null, page: null };
  before(async () => {
    shared.session = await openLayoutSession(viewport);
    shared.page = shared.session.page;
  });
  after(async () => {
    assert.deepEqual(shared.session?.errors ?? [], []);
    await shared.session?.close();
  });
  return shared;
}

// Docks a panel through the layout operations the plugin host uses.
export function placePanel(page, pluginId, zone, opts) {
  return page.evaluate(([i, z, o]) => window.__korvathLayout.addPanelToZone(i, z, o), [pluginId, zone, opts]);
}

// Calls an export of the page's layout module with JSON arguments and answers its result.
export function layoutCall(page, name, ...args) {
  return page.evaluate(async ([n, a]) => {
    const layout = await import('./layout-manager.js');
    return layout[n](...a);
  }, [name, args]);
}

export function layoutState(page) {
  return layoutCall(page, 'getLayoutState');
}

// Every zone empty at its start size, nothing floating or closed.
export function emptyLayout() {
  const zone = (size) => ({ columns: [{ windows: [], flex: null }], size });
  return {
    zones: { top: zone(200), bottom: zone(200), left: zone(250), right: zone(300), 'input-top': zone(160) },
    floating: [],
    hiddenPanels: [],
  };
}

export function resetLayout(page) {
  return layoutCall(page, 'applyLayout', emptyLayout());
}

// Zone name -> column -> plugin ids, from the live windows on screen.
export function dockedOnScreen(page) {
  return page.evaluate(() => {
    const zones = {};
    for (const zone of document.querySelectorAll('.dock-zone')) {
      if (zone.classList.contains('hidden')) continue;
      zones[zone.id.replace('dock-', '')] = [...zone.querySelectorAll('.dock-column')]
        .map((column) => [...column.querySelectorAll('.dock-window')].map((w) => w.dataset.dockWindow));
    }
    return zones;
  });
}

export function box(page, selector) {
  return page.$eval(selector, (element) => {
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
  });
}

// Presses at (x, y), moves to each point in turn and releases at the last, with `keys` held.
export async function drag(page, from, points, { keys = [] } = {}) {
  await page.mouse.move(from.x, from.y);
  for (const key of keys) await page.keyboard.down(key);
  await page.mouse.down();
  for (const point of points) await page.mouse.move(point.x, point.y, { steps: point.steps ?? 4 });
  await page.mouse.up();
  for (const key of keys) await page.keyboard.up(key);
}

export const floatingSel = (id) => `.floating-window[data-floating="${id}"]`;
export const dockSel = (id) => `.dock-window[data-dock-window="${id}"]`;
