// The page's one live layout record and what every part of the layout shares: the plugin
// registry as the layout reads it, panel elements, the windows' collapse buttons, titlebar buttons
// of plugins, page-wide mouse drags, and saving the layout one second after the last change. The
// page's single script thread.

import { el } from '../core/dom.js';
import { settingsStore } from '../core/settings-store.js';
import { pluginRegistry } from '../../plugin-loader.js';
import { DEFAULT_ZONE_SIZES, ZONE_NAMES, emptyColumn, isVerticalZone } from './model.js';

const SAVE_DELAY_MS = 1000;

function startZones() {
  const zones = {};
  for (const zone of ZONE_NAMES) zones[zone] = { columns: [emptyColumn()], size: DEFAULT_ZONE_SIZES[zone] };
  return zones;
}

// zones: name -> {columns: [{windows: [plugin ids], flex}], size}; floating: [{pluginId, x, y,
// width, height, collapsed?}]; hiddenPanels: [plugin ids]. A plugin id stands in one place only.
export const layoutState = { zones: startZones(), floating: [], hiddenPanels: [] };

export function registryEntry(pluginId) {
  return Object.hasOwn(pluginRegistry, pluginId) ? pluginRegistry[pluginId] : null;
}

export function registryIds() {
  return Object.keys(pluginRegistry);
}

export function isNoDock(pluginId) {
  return registryEntry(pluginId)?.manifest?.panel?.no_dock === true;
}

// A plugin that is installed and loaded: not disabled and not refused for its version.
function isLoaded(pluginId) {
  const entry = registryEntry(pluginId);
  return Boolean(entry) && !entry._disabled && !entry.manifest?._versionBlocked;
}

// Whether a layout may give the plugin's panel a place.
export function mayPlace(pluginId) {
  return isLoaded(pluginId) && !isNoDock(pluginId);
}

export function panelTitle(pluginId) {
  const manifest = registryEntry(pluginId)?.manifest;
  return manifest?.panel?.title || manifest?.name || pluginId;
}

export function zoneElement(zone) {
  return document.getElementById(`dock-${zone}`);
}

export function columnsContainer(zone) {
  return zoneElement(zone)?.querySelector(':scope > .dock-columns') ?? null;
}

export function zoneStep(zone) {
  return isVerticalZone(zone) ? 250 : 200;
}

// The most a zone may grow to by a new column or its resize handle: 60 % of its axis.
export function zoneSizeLimit(zone) {
  return Math.floor(0.6 * (isVerticalZone(zone) ? window.innerWidth : window.innerHeight));
}

// Sets a zone element's width (left, right) or height (the others).
export function setZoneElementSize(zone, size) {
  const element = zoneElement(zone);
  if (element) element.style[isVerticalZone(zone) ? 'width' : 'height'] = `${size}px`;
}

function byAttribute(className, attribute, pluginId) {
  return document.querySelector(`.${className}[${attribute}="${CSS.escape(pluginId)}"]`);
}

export function panelElement(pluginId) {
  return byAttribute('plugin-panel-content', 'data-plugin-panel', pluginId);
}

export function dockWindowElement(pluginId) {
  return byAttribute('dock-window', 'data-dock-window', pluginId);
}

export function floatingWindowElement(pluginId) {
  return byAttribute('floating-window', 'data-floating', pluginId);
}

// Moves the plugin's panel into a window body, shown.
export function placePanelIn(body, pluginId) {
  const panel = panelElement(pluginId);
  if (!panel) return;
  panel.style.display = '';
  panel.classList.add('active');
  body.appendChild(panel);
}

// Moves a panel out of its window into the page, hidden, so it keeps its content and state.
export function stowPanelFrom(container) {
  const panel = container.querySelector('.plugin-panel-content');
  if (!panel) return;
  panel.style.display = 'none';
  document.body.appendChild(panel);
}

export function removeFromColumns(pluginId) {
  for (const zone of ZONE_NAMES) {
    for (const column of layoutState.zones[zone].columns) {
      column.windows = column.windows.filter((id) => id !== pluginId);
    }
  }
}

export function floatingRecord(pluginId) {
  return layoutState.floating.find((record) => record.pluginId === pluginId) ?? null;
}

export function removeFloatingRecord(pluginId) {
  layoutState.floating = layoutState.floating.filter((record) => record.pluginId !== pluginId);
}

const COLLAPSE = '\u25BC';
const EXPAND = '\u25B6';

// A window's collapse button, showing the window expanded.
export function collapseButton(className) {
  return el('button', { className, title: 'Collapse' }, COLLAPSE);
}

// Shows a docked or floating window collapsed or expanded: its class and its collapse button.
export function showCollapsed(win, button, collapsed) {
  win.classList.toggle('collapsed', collapsed);
  button.textContent = collapsed ? EXPAND : COLLAPSE;
  button.title = collapsed ? 'Expand' : 'Collapse';
}

export function zoneWindowCount(zone) {
  return layoutState.zones[zone].columns.reduce((count, column) => count + column.windows.length, 0);
}

// The plugin's own markup for a button icon. Plugins are trusted page code; the icon is theirs.
function iconNodes(icon) {
  const parsed = new DOMParser().parseFromString(`<body>${icon}</body>`, 'text/html');
  return [...parsed.body.childNodes].map((node) => document.importNode(node, true));
}

// Adds the plugin's titlebar buttons that `titlebar` lacks, each before the buttons already
// there, so plugin buttons stand left of the built-in ones, the latest added leftmost.
export function injectTitlebarButtons(pluginId, titlebar) {
  const requests = registryEntry(pluginId)?.titlebarButtons;
  if (!Array.isArray(requests)) return;
  for (const request of requests) {
    const key = `${pluginId}::${request.id}`;
    if (titlebar.querySelector(`[data-titlebar-btn="${CSS.escape(key)}"]`)) continue;
    const button = document.createElement('button');
    button.setAttribute('data-titlebar-btn', key);
    if (request.className) button.className = request.className;
    button.title = request.title || '';
    if (request.icon) button.append(...iconNodes(String(request.icon)));
    button.style.cssText = 'background:none;border:none;color:var(--text-muted);font-size:14px;cursor:pointer;'
      + 'padding:0 4px;line-height:1';
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      if (typeof request.onClick === 'function') request.onClick(event);
    });
    titlebar.insertBefore(button, titlebar.querySelector('button'));
  }
}

// The titlebar of the window that holds the plugin's panel gets the plugin's missing buttons.
export function refreshTitlebarButtons(pluginId) {
  const win = panelElement(pluginId)?.closest('.dock-window, .floating-window');
  const titlebar = win?.querySelector(':scope > .dock-window-titlebar, :scope > .floating-titlebar');
  if (titlebar) injectTitlebarButtons(pluginId, titlebar);
}

// Runs a mouse drag from a press to the next release: `onMove(event)` for every page-wide move,
// `onUp(event)` at the release. With `cursor` the page shows that cursor and selects no text.
export function trackDrag({ onMove, onUp, cursor }) {
  const body = document.body;
  if (cursor) {
    body.style.cursor = cursor;
    body.style.userSelect = 'none';
  }
  const up = (event) => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', up);
    if (cursor) {
      body.style.cursor = '';
      body.style.userSelect = '';
    }
    onUp(event);
  };
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', up);
}

// Whether the point x, y lies in `rect` grown by `margin` on every side.
export function contains(rect, x, y, margin = 0) {
  return x >= rect.left - margin && x <= rect.right + margin && y >= rect.top - margin && y <= rect.bottom + margin;
}

// A bar of class `className` placed in the viewport during a drag; made on first use, then reused.
export function indicatorBar(className) {
  let bar = null;
  return {
    show(left, top, width, height) {
      if (!bar) {
        bar = el('div', { className });
        document.body.appendChild(bar);
      }
      Object.assign(bar.style, { display: 'block', left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
    },
    hide() {
      if (bar) bar.style.display = 'none';
    },
  };
}

function px(value, fallback) {
  const number = parseFloat(value);
  return Number.isFinite(number) ? number : fallback;
}

// The place and size the layout last gave each floating window, as style texts. A floating
// record holds where the player (or a preset) put the window, and the layout shows it fitted
// into the room there is; a window whose style differs from what the layout gave it was moved or
// sized by its plugin, and that is what its record takes.
const placedBy = new WeakMap();

// Remembers the window's current place and size as the layout's own.
export function rememberPlacement(win) {
  const { left, top, width, height } = win.style;
  placedBy.set(win, { left, top, width, height });
}

// Takes into the record what the window's plugin changed of its place or size since the layout
// placed it; the expanded height only while the window is expanded.
export function takePluginPlacement(record, win) {
  const placed = placedBy.get(win) ?? {};
  const style = win.style;
  if (style.left !== placed.left) record.x = px(style.left, record.x);
  if (style.top !== placed.top) record.y = px(style.top, record.y);
  if (style.width !== placed.width) record.width = px(style.width, win.offsetWidth);
  if (style.height !== placed.height && !win.classList.contains('collapsed')) {
    record.height = px(style.height, win.offsetHeight);
  }
}

function storedWindow(pluginId) {
  const win = dockWindowElement(pluginId);
  if (!win) return { pluginId, flex: null, collapsed: false };
  if (win.classList.contains('collapsed')) return { pluginId, flex: win.dataset.expandedFlex || null, collapsed: true };
  return { pluginId, flex: win.style.flex || null, collapsed: false };
}

function pluginSnapshots() {
  const states = {};
  for (const [id, entry] of Object.entries(pluginRegistry)) {
    const get = entry?.layoutSnapshot?.get;
    if (typeof get !== 'function') continue;
    try {
      states[id] = get();
    } catch (error) {
      console.warn('layoutSnapshot.get failed for', id, error);
    }
  }
  return states;
}

// The current layout in its stored shape, with the plugins' snapshots. Floating records first
// take what plugins changed of their windows.
export function getLayoutState() {
  for (const record of layoutState.floating) {
    const win = floatingWindowElement(record.pluginId);
    if (win) takePluginPlacement(record, win);
  }
  const zones = {};
  for (const zone of ZONE_NAMES) {
    const state = layoutState.zones[zone];
    zones[zone] = {
      columns: state.columns.map((column) => ({ windows: column.windows.map(storedWindow), flex: column.flex ?? null })),
      size: state.size,
    };
  }
  return {
    zones,
    floating: structuredClone(layoutState.floating),
    hiddenPanels: [...layoutState.hiddenPanels],
    pluginStates: pluginSnapshots(),
  };
}

let saveTimer = null;

async function saveLayoutNow() {
  try {
    await settingsStore().update((settings) => {
      settings.layout = getLayoutState();
    });
  } catch (error) {
    console.error('Failed to save layout:', error);
  }
}

// Asks for a save of the layout one second after the last request; the layout is read then.
export function autoSaveLayout() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    saveLayoutNow();
  }, SAVE_DELAY_MS);
}
