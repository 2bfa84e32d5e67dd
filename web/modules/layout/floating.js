// Floating windows: making and removing them, moving them by their titlebar (docking, free and
// snap-only drags), resizing, collapsing, fitting them into the room between the connection bar
// and the command line, snap guides, and the drop targets a docking drag offers. Docking and
// closing are handed to the functions given to initFloating. The page's single script thread.

import { el } from '../core/dom.js';
import {
  MIN_WINDOW, ZONE_NAMES, clampToViewport, fitIntoArea, isVerticalZone, magneticMove, snapMove, snapResize,
} from './model.js';
import {
  autoSaveLayout, collapseButton, columnsContainer, contains, floatingRecord, floatingWindowElement, indicatorBar,
  injectTitlebarButtons, panelTitle, placePanelIn, rememberPlacement, showCollapsed, stowPanelFrom,
  takePluginPlacement, trackDrag, zoneElement, zoneWindowCount,
} from './live.js';

const DOCK = '\u25A3';
const CLOSE = '\u00D7';
const INPUT_TOP_BAND = 36;
const SPLIT_DISTANCE = 20;
// Floating windows stack from here; they are renumbered before reaching the lowest layer above
// them (the enlarged screenshot at 2000, then the palette, menus and drop targets).
const STACK_BASE = 1000;
const STACK_LIMIT = 1900;

let stackCounter = STACK_BASE;
// The layout's moves: addPanelToZone(pluginId, zone, opts), dockPanel(pluginId, zone), hidePanel(pluginId).
let moves = { addPanelToZone: () => {}, dockPanel: () => {}, hidePanel: () => {} };

function nextStackValue() {
  if (stackCounter >= STACK_LIMIT) {
    const windows = [...document.querySelectorAll('.floating-window')]
      .sort((a, b) => Number(a.style.zIndex) - Number(b.style.zIndex));
    stackCounter = STACK_BASE;
    for (const win of windows) {
      stackCounter += 1;
      win.style.zIndex = String(stackCounter);
    }
  }
  stackCounter += 1;
  return stackCounter;
}

function viewport() {
  return { width: window.innerWidth, height: window.innerHeight };
}

function clampWindow(x, y, width) {
  const { width: vw, height: vh } = viewport();
  return clampToViewport(x, y, width, vw, vh);
}

function placeWindow(win, x, y) {
  win.style.left = `${x}px`;
  win.style.top = `${y}px`;
}

// The room floating windows are fitted into: below the connection bar and any banner above it,
// above the command line, across the page.
export function placementArea() {
  const top = document.getElementById('connection-bar')?.getBoundingClientRect().bottom ?? 0;
  const bottom = document.getElementById('input-bar')?.getBoundingClientRect().top ?? window.innerHeight;
  return { left: 0, top, right: window.innerWidth, bottom };
}

// Shows the window at its record's place and size fitted into `area`; the record keeps what the
// player chose, so the window gets it back when there is room again. A collapsed window fits
// with the height of its titlebar.
function showFitted(win, record, area) {
  const collapsed = win.classList.contains('collapsed');
  const height = collapsed ? win.getBoundingClientRect().height : record.height;
  const box = fitIntoArea({ x: record.x, y: record.y, width: record.width, height }, area);
  placeWindow(win, box.x, box.y);
  win.style.width = `${box.width}px`;
  win.style.height = collapsed ? 'auto' : `${box.height}px`;
  rememberPlacement(win);
  return box;
}

// Removes the plugin's floating window; its panel goes back into the page, hidden. The record stays.
export function removeFloatingWindow(pluginId) {
  const win = floatingWindowElement(pluginId);
  if (!win) return;
  stowPanelFrom(win);
  win.remove();
}

// Snap guides: vertical lines at x, horizontal at y; `bold` for magnetic snapping.
function showSnapGuides(x, y, bold = false) {
  clearSnapGuides();
  const guide = (axis, at) => {
    const line = el('div', { className: `snap-guide snap-guide-${axis}${bold ? ' bold' : ''}` });
    line.style[axis === 'x' ? 'left' : 'top'] = `${at}px`;
    document.body.appendChild(line);
  };
  if (x !== null && x !== undefined) guide('x', x);
  if (y !== null && y !== undefined) guide('y', y);
}

function clearSnapGuides() {
  for (const guide of document.querySelectorAll('.snap-guide')) guide.remove();
}

function pushRect(edges, rect) {
  edges.x.push(rect.left, rect.right);
  edges.y.push(rect.top, rect.bottom);
}

// Every edge a moved window may snap to, leaving out the window itself.
function getSnapEdges(exclude) {
  const { width, height } = viewport();
  const edges = { x: [0, width], y: [0, height] };
  for (const zone of ZONE_NAMES) {
    const element = zoneElement(zone);
    if (!element || element.classList.contains('hidden')) continue;
    const rect = element.getBoundingClientRect();
    if (rect.width === 0) continue;
    pushRect(edges, rect);
    for (const part of element.querySelectorAll('.dock-column, .dock-window')) pushRect(edges, part.getBoundingClientRect());
  }
  const gameArea = document.getElementById('game-area');
  if (gameArea) pushRect(edges, gameArea.getBoundingClientRect());
  for (const win of document.querySelectorAll('.floating-window')) {
    if (win !== exclude) pushRect(edges, win.getBoundingClientRect());
  }
  return edges;
}

function dropOverlay() {
  return document.getElementById('drop-zones');
}

function dropIndicators() {
  return [...(dropOverlay()?.querySelectorAll('.drop-indicator') ?? [])];
}

function showDropTargets() {
  const overlay = dropOverlay();
  if (!overlay) return;
  const band = overlay.querySelector('.drop-input-top');
  const gameArea = document.getElementById('game-area')?.getBoundingClientRect();
  const inputBar = document.getElementById('input-bar')?.getBoundingClientRect();
  if (band && gameArea && inputBar) {
    Object.assign(band.style, {
      left: `${gameArea.left}px`, width: `${gameArea.width}px`, top: `${inputBar.top - INPUT_TOP_BAND}px`,
      height: `${INPUT_TOP_BAND}px`,
    });
  }
  overlay.classList.remove('hidden');
}

function hideDropTargets() {
  dropOverlay()?.classList.add('hidden');
  for (const indicator of dropIndicators()) indicator.classList.remove('active');
}

// The first drop band that holds the point, in the overlay's order.
function dropIndicatorAt(x, y) {
  return dropIndicators().find((indicator) => contains(indicator.getBoundingClientRect(), x, y)) ?? null;
}

const splitIndicator = indicatorBar('column-split-indicator');
// {zone, position, columnIndex} and {zone, columnIndex} while a docking drag is over a column.
let splitTarget = null;
let dockTarget = null;

function verticalBar(x, top, height) {
  splitIndicator.show(x - 2, top, 4, height);
}

function horizontalBar(y, left, width) {
  splitIndicator.show(left, y - 2, width, 4);
}

function clearColumnTargets() {
  splitTarget = null;
  dockTarget = null;
  for (const column of document.querySelectorAll('.dock-column.drop-target')) column.classList.remove('drop-target');
}

const SPLIT_ZONE_ORDER = ['left', 'right', 'top', 'bottom', 'input-top'];

// The column split or column dock target for the cursor at x, y (first zone that gives one).
function checkColumnSplit(x, y) {
  clearColumnTargets();
  for (const zone of SPLIT_ZONE_ORDER) {
    const element = zoneElement(zone);
    if (!element || element.classList.contains('hidden') || zoneWindowCount(zone) === 0) continue;
    if (!contains(element.getBoundingClientRect(), x, y)) continue;
    const columns = [...(columnsContainer(zone)?.querySelectorAll(':scope > .dock-column') ?? [])];
    if (columns.length === 0) continue;
    const index = (column) => Number(column.dataset.columnIndex);
    const first = columns[0].getBoundingClientRect();
    const last = columns.at(-1).getBoundingClientRect();
    const split = (position, column) => {
      splitTarget = { zone, position, columnIndex: index(column) };
    };
    if (zone === 'right' && x < first.left + SPLIT_DISTANCE) {
      split('before', columns[0]);
      verticalBar(first.left, first.top, first.height);
      return;
    }
    if (zone === 'left' && x > last.right - SPLIT_DISTANCE) {
      split('after', columns.at(-1));
      verticalBar(last.right, last.top, last.height);
      return;
    }
    if (isVerticalZone(zone)) {
      const splitters = [...columnsContainer(zone).querySelectorAll(':scope > .dock-column-splitter')];
      for (const [i, splitter] of splitters.entries()) {
        const rect = splitter.getBoundingClientRect();
        const centre = rect.left + rect.width / 2;
        if (Math.abs(x - centre) < SPLIT_DISTANCE) {
          splitTarget = { zone, position: 'after', columnIndex: i };
          verticalBar(centre, rect.top, rect.height);
          return;
        }
      }
    } else if (zone === 'top' && y > last.bottom - SPLIT_DISTANCE) {
      split('after', columns.at(-1));
      horizontalBar(last.bottom, last.left, last.width);
      return;
    } else if (zone === 'bottom' && y < first.top + SPLIT_DISTANCE) {
      split('before', columns[0]);
      horizontalBar(first.top, first.left, first.width);
      return;
    } else if (zone === 'input-top' && x > last.right - SPLIT_DISTANCE) {
      split('after', columns.at(-1));
      verticalBar(last.right, last.top, last.height);
      return;
    }
    const vertical = isVerticalZone(zone);
    const under = columns.find((column) => {
      const rect = column.getBoundingClientRect();
      return vertical ? x >= rect.left && x <= rect.right : y >= rect.top && y <= rect.bottom;
    });
    if (under) {
      dockTarget = { zone, columnIndex: index(under) };
      under.classList.add('drop-target');
      splitIndicator.hide();
      return;
    }
  }
  splitIndicator.hide();
}

function endDrag() {
  clearSnapGuides();
  hideDropTargets();
  splitIndicator.hide();
  clearColumnTargets();
}

// How a titlebar drag moves a window: Alt frees it, Shift snaps it magnetically, else it may dock.
function dragMode(event) {
  return event.altKey ? 'free' : event.shiftKey ? 'snap' : 'dock';
}

// Moves the window by its titlebar from the press at startMouse, the window then at startPos.
// `mode` is 'dock', 'free' or 'snap' at the start; modifier keys choose it again at every move.
function runMoveDrag(win, record, start) {
  const stuck = { x: null, y: null };
  let lastMode = start.mode;

  const move = (event, mode) => {
    lastMode = mode;
    const x = start.left + event.clientX - start.mouseX;
    const y = start.top + event.clientY - start.mouseY;
    if (mode === 'free') {
      placeWindow(win, x, y);
      clearSnapGuides();
      hideDropTargets();
      return;
    }
    const rect = win.getBoundingClientRect();
    const edges = getSnapEdges(win);
    if (mode === 'snap') {
      const sx = magneticMove(x, rect.width, edges.x, stuck.x);
      const sy = magneticMove(y, rect.height, edges.y, stuck.y);
      stuck.x = sx.stuck;
      stuck.y = sy.stuck;
      placeWindow(win, sx.position, sy.position);
      showSnapGuides(sx.guide, sy.guide, true);
      hideDropTargets();
      return;
    }
    const sx = snapMove(x, rect.width, edges.x);
    const sy = snapMove(y, rect.height, edges.y);
    placeWindow(win, sx.position, sy.position);
    showSnapGuides(sx.guide, sy.guide);
    showDropTargets();
    for (const indicator of dropIndicators()) {
      indicator.classList.toggle('active', contains(indicator.getBoundingClientRect(), event.clientX, event.clientY));
    }
    checkColumnSplit(event.clientX, event.clientY);
  };

  const keepFloating = () => {
    const clamped = clampWindow(parseFloat(win.style.left), parseFloat(win.style.top), win.getBoundingClientRect().width);
    placeWindow(win, clamped.x, clamped.y);
    rememberPlacement(win);
    record.x = clamped.x;
    record.y = clamped.y;
    endDrag();
    autoSaveLayout();
  };

  // A docking drag docks where it was dropped: a column split, a column, then a drop band.
  const release = (event) => {
    if (dragMode(event) !== 'dock' || lastMode !== 'dock') {
      keepFloating();
      return;
    }
    const pluginId = record.pluginId;
    const split = splitTarget;
    const dock = dockTarget;
    const band = dropOverlay()?.classList.contains('hidden') === false ? dropIndicatorAt(event.clientX, event.clientY) : null;
    if (!split && !dock && !band) {
      keepFloating();
      return;
    }
    endDrag();
    if (split) moves.addPanelToZone(pluginId, split.zone, { columnIndex: split.columnIndex, newColumn: split.position });
    else if (dock) moves.addPanelToZone(pluginId, dock.zone, { columnIndex: dock.columnIndex });
    else moves.dockPanel(pluginId, band.dataset.zone);
  };

  if (start.mode !== 'free') showDropTargets();
  if (start.current) move(start.current, start.mode);
  trackDrag({ onMove: (event) => move(event, dragMode(event)), onUp: release });
}

function startResize(event, win, record) {
  event.preventDefault();
  event.stopPropagation();
  const startX = event.clientX;
  const startY = event.clientY;
  const rect = win.getBoundingClientRect();
  trackDrag({
    cursor: 'se-resize',
    onMove: (move) => {
      const edges = getSnapEdges(win);
      const sx = snapResize(rect.left, rect.width + move.clientX - startX, edges.x);
      const sy = snapResize(rect.top, rect.height + move.clientY - startY, edges.y);
      win.style.width = `${Math.max(MIN_WINDOW.width, sx.size)}px`;
      win.style.height = `${Math.max(MIN_WINDOW.height, sy.size)}px`;
      showSnapGuides(sx.guide, sy.guide);
    },
    onUp: () => {
      record.width = win.offsetWidth;
      record.height = win.offsetHeight;
      rememberPlacement(win);
      clearSnapGuides();
      autoSaveLayout();
    },
  });
}

// Makes the window of a floating record, fitted into `area`. `handOver` continues a drag that
// began on a docked window: {startMouseX, startMouseY, currentMouseX, currentMouseY, noDock,
// snapOnly}.
export function createFloatingWindow(record, handOver = null, area = placementArea()) {
  const pluginId = record.pluginId;
  const collapse = collapseButton('floating-collapse-btn');
  const dock = el('button', { className: 'floating-dock-btn', title: 'Dock to sidebar' }, DOCK);
  const close = el('button', { className: 'floating-close-btn', title: 'Close' }, CLOSE);
  const titlebar = el('div', { className: 'floating-titlebar' },
    el('span', { className: 'floating-title' }, panelTitle(pluginId)), collapse, dock, close);
  const body = el('div', { className: 'floating-body' });
  const resize = el('div', { className: 'floating-resize-handle' });
  const win = el('div', { className: 'floating-window', dataset: { floating: pluginId } }, titlebar, body, resize);
  win.style.zIndex = String(nextStackValue());
  placePanelIn(body, pluginId);

  win.addEventListener('mousedown', () => {
    win.style.zIndex = String(nextStackValue());
  });
  injectTitlebarButtons(pluginId, titlebar);
  titlebar.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.target.closest('button')) return;
    event.preventDefault();
    runMoveDrag(win, record, {
      mouseX: event.clientX, mouseY: event.clientY, left: parseFloat(win.style.left), top: parseFloat(win.style.top),
      mode: dragMode(event),
    });
  });
  resize.addEventListener('mousedown', (event) => {
    if (event.button === 0) startResize(event, win, record);
  });
  dock.addEventListener('click', () => moves.dockPanel(pluginId, 'right'));
  close.addEventListener('click', () => moves.hidePanel(pluginId));
  // The record's height stays the expanded one while the window shows only its titlebar.
  collapse.addEventListener('click', () => {
    takePluginPlacement(record, win);
    record.collapsed = !win.classList.contains('collapsed');
    showCollapsed(win, collapse, record.collapsed);
    showFitted(win, record, placementArea());
    autoSaveLayout();
  });
  if (record.collapsed) showCollapsed(win, collapse, true);
  document.body.appendChild(win);
  const at = showFitted(win, record, area);

  if (handOver) {
    const mode = handOver.noDock ? 'free' : handOver.snapOnly ? 'snap' : 'dock';
    const current = { clientX: handOver.currentMouseX, clientY: handOver.currentMouseY, altKey: false, shiftKey: false };
    runMoveDrag(win, record, {
      mouseX: handOver.startMouseX, mouseY: handOver.startMouseY, left: at.x, top: at.y, mode, current,
    });
  }
  return win;
}

// Fits every floating window into the room there is now, from its record and what its plugin
// changed of it.
function refitAll() {
  const windows = document.querySelectorAll('.floating-window');
  if (windows.length === 0) return;
  const area = placementArea();
  for (const win of windows) {
    const record = floatingRecord(win.dataset.floating);
    if (!record) continue;
    takePluginPlacement(record, win);
    showFitted(win, record, area);
  }
}

// `layoutMoves` are the layout's addPanelToZone, dockPanel and hidePanel. The windows are fitted
// again whenever the room between the connection bar and the command line changes: the page's
// size, a banner above the bar coming or going, the interface scale.
export function initFloating(layoutMoves) {
  moves = layoutMoves;
  const room = new ResizeObserver(refitAll);
  for (const id of ['connection-bar', 'main-row', 'input-bar']) {
    const element = document.getElementById(id);
    if (element) room.observe(element);
  }
}
