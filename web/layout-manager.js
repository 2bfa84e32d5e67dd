// The panel layout of the page: plugin panels docked in the five zones around the game output or
// floating in windows of their own, the live layout record, saving it one second after the last
// change, restoring it at start from any stored shape, and the built-in and custom presets. The
// plugin host places panels through the functions published as window.__korvathLayout. Runs on
// the page's single script thread.

import { settingsStore } from './modules/core/settings-store.js';
import { el } from './modules/core/dom.js';
import {
  buildDockWindow, initDocking, rebuildColumnStructure, removeDockWindow, updateAllZoneVisibility,
} from './modules/layout/docked.js';
import {
  createFloatingWindow, initFloating, placementArea, removeFloatingWindow,
} from './modules/layout/floating.js';
import {
  autoSaveLayout, columnsContainer, floatingRecord, floatingWindowElement, getLayoutState, isNoDock,
  layoutState, mayPlace, registryEntry, registryIds, removeFloatingRecord, removeFromColumns, setZoneElementSize,
  stowPanelFrom, zoneSizeLimit, zoneStep,
} from './modules/layout/live.js';
import {
  BUILTIN_PRESETS, NEW_WINDOW, ZONE_NAMES, customPresetId, emptyColumn, isPlainObject, isZoneName,
  migrateLayout, readFloatingEntry, readIdList, readStoredZone,
} from './modules/layout/model.js';

export { autoSaveLayout, getLayoutState, refreshTitlebarButtons } from './modules/layout/live.js';

// The custom presets as stored under `custom_layouts`: id -> {name, zones, floating, ...}.
let customPresets = {};

// A new floating record: at x, y (a random spot by default), width x height (350 x 300).
function newFloatingRecord(pluginId, { x, y, width, height } = {}) {
  return {
    pluginId,
    x: x ?? 100 + 200 * Math.random(),
    y: y ?? 100 + 100 * Math.random(),
    width: width ?? NEW_WINDOW.width,
    height: height ?? NEW_WINDOW.height,
  };
}

// Docks the plugin's panel into a zone: `columnIndex` (0), `newColumn` ("before" or "after" the
// column: a new column, the zone grows to make room), `index` within the column (the end),
// `flex` and `collapsed` of a restored window, `save` false to skip the layout's save.
export function addPanelToZone(pluginId, zoneName, opts = {}) {
  if (!isZoneName(zoneName) || isNoDock(pluginId)) return;
  removeFromColumns(pluginId);
  removeDockWindow(pluginId);
  removeFloatingWindow(pluginId);
  removeFloatingRecord(pluginId);
  const zone = layoutState.zones[zoneName];
  let column = Number.isInteger(opts.columnIndex) ? opts.columnIndex : 0;
  if (opts.newColumn !== undefined) {
    if (opts.newColumn !== 'before') column += 1;
    column = Math.min(Math.max(column, 0), zone.columns.length);
    zone.columns.splice(column, 0, emptyColumn());
    zone.size = Math.max(zone.size, Math.min(zone.size + zoneStep(zoneName), zoneSizeLimit(zoneName)));
    setZoneElementSize(zoneName, zone.size);
    rebuildColumnStructure(zoneName);
  }
  column = Math.min(Math.max(column, 0), zone.columns.length - 1);
  const windows = zone.columns[column].windows;
  const index = opts.index;
  if (Number.isInteger(index) && index >= 0 && index < windows.length) windows.splice(index, 0, pluginId);
  else windows.push(pluginId);
  buildDockWindow(pluginId, zoneName, column, { flex: opts.flex ?? null, collapsed: opts.collapsed === true });
  updateAllZoneVisibility();
  if (opts.save !== false) autoSaveLayout();
}

export function movePanel(pluginId, zoneName) {
  addPanelToZone(pluginId, zoneName);
}

// The panel's position in the first column of the zone that holds it; -1 when none does.
export function getPanelIndex(pluginId, zoneName) {
  if (!isZoneName(zoneName)) return -1;
  for (const column of layoutState.zones[zoneName].columns) {
    const index = column.windows.indexOf(pluginId);
    if (index >= 0) return index;
  }
  return -1;
}

export function getPluginZone(pluginId) {
  return ZONE_NAMES.find((zone) => layoutState.zones[zone].columns.some((c) => c.windows.includes(pluginId))) ?? null;
}

export function isFloating(pluginId) {
  return floatingRecord(pluginId) !== null;
}

// Floats the plugin's panel: at opts.x, opts.y with opts.width x opts.height (a random spot,
// 350 x 300 by default), continuing a drag when opts.startDrag is set. A panel already floating
// keeps its window; one whose window was removed gets it back from its record.
export function floatPanel(pluginId, opts = {}) {
  if (isNoDock(pluginId)) return;
  removeFromColumns(pluginId);
  removeDockWindow(pluginId);
  updateAllZoneVisibility();
  const handOver = opts.startDrag ? opts : null;
  const existing = floatingRecord(pluginId);
  if (existing) {
    if (floatingWindowElement(pluginId)) return;
    createFloatingWindow(existing, handOver);
    autoSaveLayout();
    return;
  }
  const record = newFloatingRecord(pluginId, opts);
  layoutState.floating.push(record);
  createFloatingWindow(record, handOver);
  autoSaveLayout();
}

// Docks a floating panel into the last column of a zone ("right" when none is given).
export function dockPanel(pluginId, zoneName = 'right') {
  removeFloatingWindow(pluginId);
  removeFloatingRecord(pluginId);
  if (!isZoneName(zoneName)) return;
  addPanelToZone(pluginId, zoneName, { columnIndex: layoutState.zones[zoneName].columns.length - 1 });
}

// Closes the panel: no window, and automatic placement leaves it out until it is shown again.
export function hidePanel(pluginId) {
  removeFloatingWindow(pluginId);
  removeFromColumns(pluginId);
  removeDockWindow(pluginId);
  removeFloatingRecord(pluginId);
  if (!layoutState.hiddenPanels.includes(pluginId)) layoutState.hiddenPanels.push(pluginId);
  updateAllZoneVisibility();
  autoSaveLayout();
}

export function unhidePanel(pluginId) {
  layoutState.hiddenPanels = layoutState.hiddenPanels.filter((id) => id !== pluginId);
}

function clearLayout() {
  for (const zone of ZONE_NAMES) {
    layoutState.zones[zone].columns = [emptyColumn()];
    const container = columnsContainer(zone);
    if (!container) continue;
    for (const win of container.querySelectorAll('.dock-window')) stowPanelFrom(win);
    container.replaceChildren();
  }
  for (const record of layoutState.floating) removeFloatingWindow(record.pluginId);
  layoutState.floating = [];
}

function applyPluginStates(states) {
  if (!isPlainObject(states)) return;
  for (const [pluginId, value] of Object.entries(states)) {
    const apply = registryEntry(pluginId)?.layoutSnapshot?.apply;
    if (typeof apply !== 'function') continue;
    try {
      apply(value);
    } catch (error) {
      console.warn('layoutSnapshot.apply failed for', pluginId, error);
    }
  }
}

// Replaces the live layout by a stored layout or a preset, as far as its parts can be read;
// panels of plugins that are not loaded are left out. Floating windows are shown fitted between
// the connection bar and the command line; their records keep the stored places. Does not save.
export function applyLayout(state) {
  layoutState.hiddenPanels = readIdList(state?.hiddenPanels);
  clearLayout();
  const zones = isPlainObject(state?.zones) ? state.zones : {};
  const storedZones = Object.entries(zones)
    .filter(([zoneName]) => isZoneName(zoneName))
    .map(([zoneName, stored]) => [zoneName, readStoredZone(stored)])
    .filter(([, zone]) => zone !== null);
  // Every size first: each docking caps the zones against each other, so a zone docked while
  // a later one still had its old size would come back smaller at every start.
  for (const [zoneName, zone] of storedZones) {
    if (zone.size !== null) layoutState.zones[zoneName].size = zone.size;
  }
  for (const [zoneName, zone] of storedZones) {
    if (zone.columns.length === 0) continue;
    layoutState.zones[zoneName].columns = zone.columns.map((column) => ({ windows: [], flex: column.flex }));
    zone.columns.forEach((column, columnIndex) => {
      for (const entry of column.windows) {
        if (!mayPlace(entry.pluginId)) continue;
        addPanelToZone(entry.pluginId, zoneName, { columnIndex, save: false, flex: entry.flex, collapsed: entry.collapsed });
      }
    });
  }
  const floating = Array.isArray(state?.floating) ? state.floating : [];
  let area = null;  // measured once, and only when a window is made
  for (const entry of floating.map(readFloatingEntry).filter(Boolean)) {
    if (!mayPlace(entry.pluginId) || isFloating(entry.pluginId)) continue;
    removeFromColumns(entry.pluginId);
    removeDockWindow(entry.pluginId);
    layoutState.floating.push(entry);
    area ??= placementArea();
    createFloatingWindow(entry, null, area);
  }
  updateAllZoneVisibility();
  applyPluginStates(state?.pluginStates);
}

function isPlaced(pluginId) {
  return getPluginZone(pluginId) !== null || isFloating(pluginId) || layoutState.hiddenPanels.includes(pluginId);
}

// Gives every loaded panel that the applied layout did not place a floating window, then saves.
function addMissingPlugins() {
  let area = null;  // measured once, and only when a panel needs a place
  for (const pluginId of registryIds()) {
    if (!registryEntry(pluginId)?.manifest?.panel || !mayPlace(pluginId) || isPlaced(pluginId)) continue;
    const record = newFloatingRecord(pluginId);
    layoutState.floating.push(record);
    area ??= placementArea();
    createFloatingWindow(record, null, area);
  }
  autoSaveLayout();
}

// Applies the stored layout; answers false when there is none or it cannot be applied.
export async function loadSavedLayout() {
  try {
    const { layout } = await settingsStore().get();
    if (!isPlainObject(layout) || !isPlainObject(layout.zones)) return false;
    applyLayout(migrateLayout(layout));
    addMissingPlugins();
    return true;
  } catch (error) {
    console.error('Failed to load the saved layout:', error);
    return false;
  }
}

function findPreset(id) {
  const builtin = BUILTIN_PRESETS.find((preset) => preset.id === id);
  if (builtin) return builtin;
  return Object.hasOwn(customPresets, id) && isPlainObject(customPresets[id]) ? customPresets[id] : null;
}

// Applies the preset with that id and saves; an id that names no preset does nothing.
export function loadPreset(id) {
  const preset = findPreset(id);
  if (!preset) return;
  applyLayout(preset);
  addMissingPlugins();
}

export function applyDefaultLayout() {
  loadPreset('floating');
}

export function getPresets() {
  const custom = Object.entries(customPresets)
    .filter(([, preset]) => isPlainObject(preset))
    .map(([id, preset]) => ({ id, name: typeof preset.name === 'string' ? preset.name : id, builtin: false }));
  return [...BUILTIN_PRESETS.map(({ id, name }) => ({ id, name, builtin: true })), ...custom];
}

async function storeCustomPresets() {
  const presets = structuredClone(customPresets);
  try {
    await settingsStore().update({ custom_layouts: presets });
  } catch (error) {
    console.error('Failed to save custom presets:', error);
  }
}

// Saves the current layout as the custom preset of that name, replacing one with the same id.
export async function saveCustomPreset(name) {
  const id = customPresetId(name);
  customPresets[id] = { name, ...getLayoutState() };
  await storeCustomPresets();
  return id;
}

export async function deleteCustomPreset(id) {
  if (!Object.hasOwn(customPresets, id)) return;
  delete customPresets[id];
  await storeCustomPresets();
}

async function loadCustomPresets() {
  try {
    const { custom_layouts: stored } = await settingsStore().get();
    customPresets = isPlainObject(stored) ? stored : {};
  } catch {
    customPresets = {};
  }
}

// Fills a `layout-select` drop-down, when the page holds one, with the presets; choosing one
// applies it and the drop-down returns to its placeholder.
export function initLayoutSelector() {
  const select = document.getElementById('layout-select');
  if (!(select instanceof HTMLSelectElement)) return;
  select.replaceChildren(el('option', { value: '' }, 'Layout'));
  for (const preset of getPresets()) select.appendChild(el('option', { value: preset.id }, preset.name));
  select.addEventListener('change', () => {
    if (select.value) loadPreset(select.value);
    select.value = '';
  });
}

// Sets up the zones, the floating windows' re-clamp and the custom presets; before plugins load.
export async function initLayout() {
  initDocking({ float: floatPanel });
  initFloating({ addPanelToZone, dockPanel, hidePanel });
  await loadCustomPresets();
}

// The functions through which the plugin host places panels, and a settings panel closes and
// shows them again.
export function layoutOperations() {
  return { addPanelToZone, getPluginZone, getPanelIndex, floatPanel, dockPanel, isFloating, hidePanel, unhidePanel };
}
