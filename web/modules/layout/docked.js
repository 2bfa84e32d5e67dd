// The five dock zones: columns, docked windows and their titlebars, the splitters between
// windows and between columns, the zones' resize handles, reordering by dragging a titlebar, and
// the visibility pass that caps the zones' sizes. Floating a panel is handed to the function
// given to initDocking. The page's single script thread.

import { el } from '../core/dom.js';
import { ZONE_NAMES, capZoneSizes, isVerticalZone, splitterFlex } from './model.js';
import {
  autoSaveLayout, collapseButton, columnsContainer, contains, dockWindowElement, indicatorBar, injectTitlebarButtons,
  layoutState, panelTitle, placePanelIn, setZoneElementSize, showCollapsed, stowPanelFrom, trackDrag, zoneElement,
  zoneSizeLimit, zoneStep, zoneWindowCount,
} from './live.js';

const UNDOCK = '\u21F1';
const DRAG_THRESHOLD = 15;
const ZONE_GRAB_MARGIN = 20;
const MIN_WINDOW_SIZE = 40;
const MIN_COLUMN_SIZE = 60;

// floatPanel(pluginId, opts) of the layout, for undocking.
let floatPanel = () => {};

function columnElements(zone) {
  const container = columnsContainer(zone);
  return container ? [...container.querySelectorAll(':scope > .dock-column')] : [];
}

function columnElement(zone, index) {
  return columnElements(zone).find((column) => Number(column.dataset.columnIndex) === index) ?? null;
}

function newColumnElement(index, flex) {
  const column = el('div', { className: 'dock-column', dataset: { columnIndex: String(index) } });
  if (flex) column.style.flex = flex;
  return column;
}

// Lays out a column's windows in the order of its record, a splitter between every two.
function layoutColumn(column, ids, windowsById) {
  const windows = ids.map((id) => windowsById.get(id)).filter(Boolean);
  column.replaceChildren();
  windows.forEach((win, i) => {
    if (i > 0) column.appendChild(el('div', { className: 'dock-splitter' }));
    column.appendChild(win);
  });
}

function zoneWindows(zone) {
  const windows = new Map();
  for (const win of zoneElement(zone)?.querySelectorAll('.dock-window') ?? []) windows.set(win.dataset.dockWindow, win);
  return windows;
}

// Rebuilds a zone's columns from its record; window elements keep their flex and collapse state.
export function rebuildColumnStructure(zone) {
  const container = columnsContainer(zone);
  if (!container) return;
  const windows = zoneWindows(zone);
  container.replaceChildren();
  layoutState.zones[zone].columns.forEach((record, index) => {
    if (index > 0) container.appendChild(el('div', { className: 'dock-column-splitter' }));
    const column = newColumnElement(index, record.flex);
    container.appendChild(column);
    layoutColumn(column, record.windows, windows);
  });
}

// The column element for a record's column, made in its place when the zone has none yet.
function ensureColumnElement(zone, index) {
  const existing = columnElement(zone, index);
  if (existing) return existing;
  const container = columnsContainer(zone);
  if (!container) return null;
  const column = newColumnElement(index, layoutState.zones[zone].columns[index].flex);
  const next = columnElements(zone).find((c) => Number(c.dataset.columnIndex) > index);
  if (next) {
    container.insertBefore(column, next);
    container.insertBefore(el('div', { className: 'dock-column-splitter' }), next);
  } else {
    if (columnElements(zone).length > 0) container.appendChild(el('div', { className: 'dock-column-splitter' }));
    container.appendChild(column);
  }
  return column;
}

// Docks the plugin's window into column `index` of `zone`, whose record already lists the id.
export function buildDockWindow(pluginId, zone, index, { flex = null, collapsed = false } = {}) {
  const column = ensureColumnElement(zone, index);
  if (!column) return;
  const title = el('span', { className: 'dock-window-title' }, panelTitle(pluginId));
  const collapse = collapseButton('dock-window-collapse');
  const undock = el('button', { className: 'dock-window-undock', title: 'Undock' }, UNDOCK);
  const titlebar = el('div', { className: 'dock-window-titlebar' }, title, collapse, undock);
  const body = el('div', { className: 'dock-window-body' });
  const win = el('div', { className: 'dock-window', dataset: { dockWindow: pluginId } }, titlebar, body);
  if (flex) win.style.flex = flex;
  placePanelIn(body, pluginId);

  collapse.addEventListener('click', () => {
    if (win.classList.contains('collapsed')) {
      win.style.flex = win.dataset.expandedFlex ?? '';
      delete win.dataset.expandedFlex;
      showCollapsed(win, collapse, false);
    } else {
      win.dataset.expandedFlex = win.style.flex;
      win.style.flex = '0 0 auto';
      showCollapsed(win, collapse, true);
    }
    autoSaveLayout();
  });
  if (collapsed) {
    win.dataset.expandedFlex = flex ?? '';
    win.style.flex = '0 0 auto';
    showCollapsed(win, collapse, true);
  }
  undock.addEventListener('click', () => floatPanel(pluginId));
  titlebar.addEventListener('mousedown', (event) => startTitlebarDrag(event, win, zone));
  injectTitlebarButtons(pluginId, titlebar);

  const windows = zoneWindows(zone);
  windows.set(pluginId, win);
  layoutColumn(column, layoutState.zones[zone].columns[index].windows, windows);
}

// Removes the plugin's docked window; its panel goes back into the page, hidden. A column left
// without windows is cleaned up.
export function removeDockWindow(pluginId) {
  const win = dockWindowElement(pluginId);
  if (!win) return;
  stowPanelFrom(win);
  const column = win.parentElement;
  const splitter = win.previousElementSibling?.classList.contains('dock-splitter')
    ? win.previousElementSibling
    : win.nextElementSibling?.classList.contains('dock-splitter') ? win.nextElementSibling : null;
  splitter?.remove();
  win.remove();
  const zoneEl = column?.closest('.dock-zone');
  if (column && !column.querySelector('.dock-window') && zoneEl) cleanupEmptyColumns(zoneEl.id.replace(/^dock-/, ''));
}

// Drops the zone's empty columns from the last, keeping one; the zone gives back the room a new
// column took, so splitting and undocking again does not grow it each time.
function cleanupEmptyColumns(zone) {
  const state = layoutState.zones[zone];
  let removed = 0;
  for (let i = state.columns.length - 1; i >= 0 && state.columns.length > 1; i -= 1) {
    if (state.columns[i].windows.length === 0) {
      state.columns.splice(i, 1);
      removed += 1;
    }
  }
  if (removed === 0) return;
  const floor = isVerticalZone(zone) ? 200 : 150;
  state.size = Math.max(floor, state.size - zoneStep(zone) * removed);
  setZoneElementSize(zone, state.size);
  rebuildColumnStructure(zone);
}

// The sizes the zones are shown at: the player's sizes of the record, capped to leave the game
// output its room in the window as it is now. The record keeps the player's sizes, so a window
// that shrinks for a while gives them back when it grows again.
function shownZoneSizes() {
  const sizes = {};
  for (const zone of ZONE_NAMES) sizes[zone] = layoutState.zones[zone].size;
  return capZoneSizes(sizes, window.innerWidth, window.innerHeight);
}

// Shows exactly the zones that hold a window, each at its capped size.
export function updateAllZoneVisibility() {
  const capped = shownZoneSizes();
  for (const zone of ZONE_NAMES) {
    const element = zoneElement(zone);
    if (!element) continue;
    const shown = zoneWindowCount(zone) > 0;
    element.classList.toggle('hidden', !shown);
    if (shown) setZoneElementSize(zone, capped[zone]);
  }
}

// A resized window caps the zones again; a zone the player showed or hid with its toggle
// command stays so.
function recapZonesOnResize() {
  const capped = shownZoneSizes();
  for (const zone of ZONE_NAMES) setZoneElementSize(zone, capped[zone]);
}

// Along the axis in which a zone's windows follow each other / its columns follow each other.
function windowAxis(zone) {
  return isVerticalZone(zone) ? { coord: 'clientY', size: 'height' } : { coord: 'clientX', size: 'width' };
}

function columnAxis(zone) {
  return isVerticalZone(zone) ? { coord: 'clientX', size: 'width' } : { coord: 'clientY', size: 'height' };
}

// A splitter's move, limited so that the parts on both sides keep their minimum of the room
// they share.
function sharedDelta(delta, sizeBefore, sizeAfter, minBefore, minAfter = minBefore) {
  return Math.max(minBefore - sizeBefore, Math.min(sizeAfter - minAfter, delta));
}

// The least a docked window may take along `size`: the splitter's minimum, or the style
// sheet's when that is larger.
function windowMinimum(win, size) {
  const styled = parseFloat(getComputedStyle(win)[size === 'height' ? 'minHeight' : 'minWidth']);
  return Math.max(MIN_WINDOW_SIZE, Number.isFinite(styled) ? styled : 0);
}

function startWindowSplitter(event, splitter, zone) {
  const before = splitter.previousElementSibling;
  const after = splitter.nextElementSibling;
  if (!before?.classList.contains('dock-window') || !after?.classList.contains('dock-window')) return;
  event.preventDefault();
  const axis = windowAxis(zone);
  const start = event[axis.coord];
  const sizeBefore = before.getBoundingClientRect()[axis.size];
  const sizeAfter = after.getBoundingClientRect()[axis.size];
  const minBefore = windowMinimum(before, axis.size);
  const minAfter = windowMinimum(after, axis.size);
  trackDrag({
    cursor: isVerticalZone(zone) ? 'row-resize' : 'col-resize',
    // The two windows share the room they had: neither gets smaller than its minimum, so the
    // later one is never pushed out of its column.
    onMove: (move) => {
      const delta = sharedDelta(move[axis.coord] - start, sizeBefore, sizeAfter, minBefore, minAfter);
      before.style.flex = splitterFlex(sizeBefore + delta);
      after.style.flex = splitterFlex(sizeAfter - delta);
    },
    onUp: autoSaveLayout,
  });
}

function startColumnSplitter(event, splitter, zone) {
  const before = splitter.previousElementSibling;
  const after = splitter.nextElementSibling;
  if (!before?.classList.contains('dock-column') || !after?.classList.contains('dock-column')) return;
  event.preventDefault();
  const axis = columnAxis(zone);
  const start = event[axis.coord];
  const sizeBefore = before.getBoundingClientRect()[axis.size];
  const sizeAfter = after.getBoundingClientRect()[axis.size];
  const columns = layoutState.zones[zone].columns;
  trackDrag({
    cursor: isVerticalZone(zone) ? 'col-resize' : 'row-resize',
    onMove: (move) => {
      const delta = sharedDelta(move[axis.coord] - start, sizeBefore, sizeAfter, MIN_COLUMN_SIZE);
      const pairs = [[before, sizeBefore + delta], [after, sizeAfter - delta]];
      for (const [column, size] of pairs) {
        const flex = `${size} 1 0px`;
        column.style.flex = flex;
        const record = columns[Number(column.dataset.columnIndex)];
        if (record) record.flex = flex;
      }
    },
    onUp: autoSaveLayout,
  });
}

// The handles on a zone's left or top edge grow the zone when dragged towards the game output.
const GROWS_AGAINST_MOUSE = new Set(['right', 'bottom', 'input-top']);

function startZoneResize(event, zone) {
  const element = zoneElement(zone);
  event.preventDefault();
  const vertical = isVerticalZone(zone);
  const coord = vertical ? 'clientX' : 'clientY';
  const dimension = vertical ? 'width' : 'height';
  const start = event[coord];
  const startSize = element.getBoundingClientRect()[dimension];
  const columns = columnElements(zone);
  const columnSizes = columns.map((column) => column.getBoundingClientRect()[dimension]);
  const total = columnSizes.reduce((sum, size) => sum + size, 0);
  const state = layoutState.zones[zone];
  trackDrag({
    cursor: vertical ? 'col-resize' : 'row-resize',
    onMove: (move) => {
      const delta = (move[coord] - start) * (GROWS_AGAINST_MOUSE.has(zone) ? -1 : 1);
      const size = Math.min(zoneSizeLimit(zone), Math.max(vertical ? 150 : 80, startSize + delta));
      state.size = size;
      setZoneElementSize(zone, size);
      if (columns.length > 1 && total > 0) {
        columns.forEach((column, i) => {
          const flex = `${Math.max(MIN_COLUMN_SIZE, Math.round((size * columnSizes[i]) / total))} 1 0px`;
          column.style.flex = flex;
          const record = state.columns[Number(column.dataset.columnIndex)];
          if (record) record.flex = flex;
        });
      }
    },
    onUp: autoSaveLayout,
  });
}

const reorderIndicator = indicatorBar('dock-reorder-indicator');

// Where a dragged window would go in `column`: its insertion position, and the indicator bar.
function reorderTarget(zone, column, x, y) {
  const vertical = isVerticalZone(zone);
  const windows = [...column.querySelectorAll(':scope > .dock-window')];
  const rects = windows.map((win) => win.getBoundingClientRect());
  let position = rects.findIndex((rect) => (vertical ? rect.top + rect.height / 2 > y : rect.left + rect.width / 2 > x));
  if (position < 0) position = windows.length;
  const columnRect = column.getBoundingClientRect();
  let at;
  if (position === 0 || rects.length === 0) at = vertical ? columnRect.top : columnRect.left;
  else if (position === rects.length) at = vertical ? rects.at(-1).bottom : rects.at(-1).right;
  else at = vertical ? (rects[position - 1].bottom + rects[position].top) / 2 : (rects[position - 1].right + rects[position].left) / 2;
  const bar = vertical
    ? [columnRect.left, at - 1.5, columnRect.width, 3]
    : [at - 1.5, columnRect.top, 3, columnRect.height];
  return { position, bar };
}

// A press on a docked window's titlebar: reorders the window within its zone, or floats the panel
// when dragged out of the zone or with Alt or Shift held.
function startTitlebarDrag(event, win, zone) {
  if (event.button !== 0 || event.target.closest('button')) return;
  event.preventDefault();
  const pluginId = win.dataset.dockWindow;
  const startX = event.clientX;
  const startY = event.clientY;
  const sourceColumnEl = win.closest('.dock-column');
  const source = sourceColumnEl ? Number(sourceColumnEl.dataset.columnIndex) : 0;
  const sourcePosition = layoutState.zones[zone].columns[source]?.windows.indexOf(pluginId) ?? -1;
  let started = false;
  let reordering = false;
  let target = null;
  let ended = false;

  const end = () => {
    ended = true;
    reorderIndicator.hide();
    win.classList.remove('reorder-dragging');
  };
  const handOver = (move, opts) => {
    end();
    const rect = win.getBoundingClientRect();
    floatPanel(pluginId, {
      x: rect.left, y: rect.top, width: rect.width, height: rect.height, startDrag: true,
      startMouseX: startX, startMouseY: startY, currentMouseX: move.clientX, currentMouseY: move.clientY, ...opts,
    });
  };

  const onMove = (move) => {
    if (ended) return;
    if (!started && Math.abs(move.clientX - startX) + Math.abs(move.clientY - startY) <= DRAG_THRESHOLD) return;
    started = true;
    if (move.altKey || move.shiftKey) {
      handOver(move, move.altKey ? { noDock: true } : { snapOnly: true });
      return;
    }
    const zoneEl = zoneElement(zone);
    if (!zoneEl || !contains(zoneEl.getBoundingClientRect(), move.clientX, move.clientY, ZONE_GRAB_MARGIN)) {
      handOver(move, {});
      return;
    }
    reordering = true;
    win.classList.add('reorder-dragging');
    const columns = columnElements(zone);
    const column = columns.find((c) => contains(c.getBoundingClientRect(), move.clientX, move.clientY))
      ?? columnElement(zone, source);
    if (!column) return;
    const { position, bar } = reorderTarget(zone, column, move.clientX, move.clientY);
    target = { column: Number(column.dataset.columnIndex), position };
    reorderIndicator.show(...bar);
  };

  trackDrag({
    onMove,
    onUp: () => {
      if (ended) return;
      end();
      if (!reordering || !target) return;
      let { column, position } = target;
      if (column === source && (position === sourcePosition || position === sourcePosition + 1)) return;
      const columns = layoutState.zones[zone].columns;
      columns[source].windows.splice(sourcePosition, 1);
      if (column === source && position > sourcePosition) position -= 1;
      columns[column].windows.splice(position, 0, pluginId);
      if (columns[source].windows.length === 0 && columns.length > 1) columns.splice(source, 1);
      rebuildColumnStructure(zone);
      autoSaveLayout();
    },
  });
}

// Makes each zone's columns container, wires the resize handles and the splitters; `float` is
// the layout's floatPanel, used by the undock button and by titlebar drags out of a zone.
export function initDocking({ float }) {
  floatPanel = float;
  // A smaller window caps the zones again, so the game output keeps its room.
  window.addEventListener('resize', recapZonesOnResize);
  for (const zone of ZONE_NAMES) {
    const element = zoneElement(zone);
    if (!element) continue;
    if (!columnsContainer(zone)) {
      const handle = element.querySelector(':scope > .dock-resize');
      element.insertBefore(el('div', { className: 'dock-columns' }), handle);
    }
    element.addEventListener('mousedown', (event) => {
      if (event.button !== 0) return;
      const target = event.target;
      if (target.classList.contains('dock-resize') && target.parentElement === element) startZoneResize(event, zone);
      else if (target.classList.contains('dock-splitter')) startWindowSplitter(event, target, zone);
      else if (target.classList.contains('dock-column-splitter')) startColumnSplitter(event, target, zone);
    });
  }
}
