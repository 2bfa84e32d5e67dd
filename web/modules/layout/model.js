// The layout's rules without the page: zone names and sizes, the size caps that keep room for
// the game output, keeping a window reachable, edge and magnetic snapping, custom preset ids,
// the built-in presets, and reading stored layouts of every older shape. Pure functions only,
// so they run the same in the page and under node.

export const ZONE_NAMES = ['top', 'bottom', 'left', 'right', 'input-top'];

export const DEFAULT_ZONE_SIZES = { top: 200, bottom: 200, left: 250, right: 300, 'input-top': 160 };

// New floating windows and the room a window keeps on screen.
export const NEW_WINDOW = { width: 350, height: 300 };
export const MIN_WINDOW = { width: 200, height: 60 };
const KEEP_VISIBLE_X = 40;
const KEEP_VISIBLE_Y = 24;

const SNAP_DISTANCE = 12;
const MAGNET_PULL = 40;
const MAGNET_BREAK = 60;

export function isZoneName(name) {
  return ZONE_NAMES.includes(name);
}

// `left` and `right` hold their columns side by side and are sized by width.
export function isVerticalZone(name) {
  return name === 'left' || name === 'right';
}

export function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export function emptyColumn() {
  return { windows: [], flex: null };
}

// The sizes the zones may take on a viewport of `width` x `height`: one zone at most 45 % of its
// axis, two opposing zones together at most 65 %, each at least its floor; on a small viewport
// the floors win. `sizes` maps zone name to size; answers a new object.
export function capZoneSizes(sizes, width, height) {
  const result = { ...sizes };
  const pair = (a, b, extent, floor) => {
    const cap = Math.floor(extent * 0.45);
    for (const zone of [a, b]) result[zone] = Math.max(Math.min(result[zone], cap), floor);
    const pairCap = Math.floor(extent * 0.65);
    const sum = result[a] + result[b];
    if (sum > pairCap) {
      for (const zone of [a, b]) result[zone] = Math.max(Math.floor((result[zone] * pairCap) / sum), floor);
    }
  };
  pair('top', 'bottom', height, 120);
  pair('left', 'right', width, 200);
  result['input-top'] = Math.max(Math.min(result['input-top'], Math.floor(height * 0.45)), 120);
  return result;
}

// A window position that keeps 40 px of the window's width and its top 24 px on screen.
export function clampToViewport(x, y, width, viewportWidth, viewportHeight) {
  return {
    x: Math.min(Math.max(x, KEEP_VISIBLE_X - width), viewportWidth - KEEP_VISIBLE_X),
    y: Math.min(Math.max(y, 0), viewportHeight - KEEP_VISIBLE_Y),
  };
}

// A window's rectangle {x, y, width, height} moved into `area` {left, top, right, bottom}, and
// shrunk to fit it, though not below the smallest window; when even that does not fit, the
// left and top edges win.
export function fitIntoArea({ x, y, width, height }, area) {
  const fittedWidth = Math.max(MIN_WINDOW.width, Math.min(width, area.right - area.left));
  const fittedHeight = Math.max(MIN_WINDOW.height, Math.min(height, area.bottom - area.top));
  return {
    x: Math.max(area.left, Math.min(x, area.right - fittedWidth)),
    y: Math.max(area.top, Math.min(y, area.bottom - fittedHeight)),
    width: fittedWidth,
    height: fittedHeight,
  };
}

// The flex a window splitter gives a docked window of `size` px along its column: that size
// while the column has room, shrinking with the column when it has not, so no window is pushed
// out of a column that got smaller.
export function splitterFlex(size) {
  return `0 1 ${size}px`;
}

// A stored window flex as it is applied: the fixed form "0 0 <size>px" of older layouts, which
// could not shrink with its column, becomes the splitter's form; any other text stays.
function windowFlex(flex) {
  const fixed = /^0 0 (\d+(?:\.\d+)?)px$/.exec(flex);
  return fixed ? splitterFlex(Number(fixed[1])) : flex;
}

// The edge nearest to `v` within the snap distance (the first on equal distances), or null.
function snapTarget(v, edges) {
  let best = null;
  for (const edge of edges) {
    const distance = Math.abs(v - edge);
    if (distance <= SNAP_DISTANCE && (best === null || distance < best.distance)) best = { edge, distance };
  }
  return best;
}

// Edge snapping of a moved window along one axis: the near side (left, top) or the far side
// (right, bottom), whichever is closer to an edge, the near side on a tie. Answers the position
// and the guide's coordinate (null when nothing snapped).
export function snapMove(position, size, edges) {
  const near = snapTarget(position, edges);
  const far = snapTarget(position + size, edges);
  if (near && (!far || near.distance <= far.distance)) return { position: near.edge, guide: near.edge };
  if (far) return { position: far.edge - size, guide: far.edge };
  return { position, guide: null };
}

// Edge snapping of a resized window along one axis: only the far side snaps.
export function snapResize(position, size, edges) {
  const far = snapTarget(position + size, edges);
  return far ? { size: far.edge - position, guide: far.edge } : { size, guide: null };
}

// The nearest edge for either side of a window along one axis: {position, guide, distance},
// the near side on equal distances and the earlier edge within one side; null without edges.
function nearestMagnet(v, size, edges) {
  let near = null;
  let far = null;
  for (const edge of edges) {
    const nearDistance = Math.abs(v - edge);
    if (near === null || nearDistance < near.distance) near = { position: edge, guide: edge, distance: nearDistance };
    const farDistance = Math.abs(v + size - edge);
    if (far === null || farDistance < far.distance) far = { position: edge - size, guide: edge, distance: farDistance };
  }
  if (near === null) return null;
  return near.distance <= far.distance ? near : far;
}

// Magnetic snapping along one axis for a window that the mouse alone would put at `v`. `stuck`
// is the axis's {position, guide} from the previous move, or null; answers the window's
// position, the guide (or null) and the stuck state for the next move.
export function magneticMove(v, size, edges, stuck) {
  let current = stuck;
  if (current && Math.abs(v - current.position) < MAGNET_BREAK) {
    return { position: current.position, guide: current.guide, stuck: current };
  }
  current = null;
  const magnet = nearestMagnet(v, size, edges);
  if (magnet && magnet.distance <= MAGNET_PULL) {
    current = { position: magnet.position, guide: magnet.guide };
    return { position: current.position, guide: current.guide, stuck: current };
  }
  return { position: v, guide: null, stuck: null };
}

// A custom preset's id is formed as a custom theme's: names with the same form share the id.
export { customThemeId as customPresetId } from '../theme-values.js';

function builtinZones(docked) {
  const zones = {};
  for (const zone of ['top', 'bottom', 'left', 'right']) {
    const entry = docked[zone];
    zones[zone] = entry
      ? { columns: [{ windows: [...entry.windows], flex: null }], size: entry.size }
      : { columns: [emptyColumn()], size: DEFAULT_ZONE_SIZES[zone] };
  }
  return zones;
}

function floatingEntry(pluginId, x, y, width, height) {
  return { pluginId, x, y, width, height };
}

// The presets that ship with the program, in the order they are offered.
export const BUILTIN_PRESETS = [
  {
    id: 'floating',
    name: 'Floating',
    builtin: true,
    zones: builtinZones({}),
    floating: [
      floatingEntry('builtin-map', 50, 50, 400, 400),
      floatingEntry('builtin-vitals', 470, 50, 300, 200),
      floatingEntry('builtin-chat', 470, 270, 300, 300),
      floatingEntry('builtin-search', 50, 470, 400, 250),
    ],
    hiddenPanels: [
      'builtin-display-size', 'builtin-favorites', 'builtin-inventory', 'builtin-jobs', 'builtin-missions',
      'builtin-shop', 'builtin-skills', 'builtin-timers',
    ],
  },
  {
    id: 'docked-right',
    name: 'Docked Right',
    builtin: true,
    zones: builtinZones({
      right: { windows: ['builtin-map', 'builtin-vitals', 'builtin-chat', 'builtin-search'], size: 350 },
    }),
    floating: [],
  },
  {
    id: 'combat',
    name: 'Combat',
    builtin: true,
    zones: builtinZones({
      bottom: { windows: ['builtin-vitals'], size: 150 },
      right: { windows: ['builtin-chat'], size: 300 },
    }),
    floating: [floatingEntry('builtin-map', 50, 50, 400, 400)],
  },
];

// Brings a stored layout of an older shape up to date: zones with `panels` or `windows` become
// one column, a zone without any gets one empty column, a missing `top` zone is added. Answers a
// new object; entries that are not objects are left for the reader below to skip.
export function migrateLayout(stored) {
  const layout = structuredClone(stored);
  if (!isPlainObject(layout.zones)) layout.zones = {};
  for (const zone of Object.values(layout.zones)) {
    if (!isPlainObject(zone)) continue;
    const has = (key) => Object.hasOwn(zone, key);
    if (has('panels') && !has('windows') && !has('columns')) {
      zone.windows = zone.panels;
      delete zone.panels;
      delete zone.activePanel;
    }
    if (has('windows') && !has('columns')) {
      zone.columns = [{ windows: zone.windows }];
      delete zone.windows;
    }
    if (!has('columns')) zone.columns = [emptyColumn()];
  }
  if (!Object.hasOwn(layout.zones, 'top')) layout.zones.top = { columns: [emptyColumn()], size: 200 };
  return layout;
}

function readWindowEntry(entry) {
  if (typeof entry === 'string') return { pluginId: entry, flex: null, collapsed: false };
  if (!isPlainObject(entry) || typeof entry.pluginId !== 'string') return null;
  return {
    pluginId: entry.pluginId,
    flex: typeof entry.flex === 'string' ? windowFlex(entry.flex) : null,
    collapsed: entry.collapsed === true,
  };
}

function readColumn(column) {
  if (!isPlainObject(column)) return null;
  const windows = Array.isArray(column.windows) ? column.windows.map(readWindowEntry).filter(Boolean) : [];
  return { windows, flex: typeof column.flex === 'string' ? column.flex : null };
}

// One stored zone as {columns, size}: its columns (or, for a shape not migrated, one column of
// its `windows` or `panels`) with each window entry as {pluginId, flex, collapsed}; entries that
// are not readable are left out. `size` is null unless it is a non-zero number.
export function readStoredZone(zone) {
  if (!isPlainObject(zone)) return null;
  let columns;
  if (Array.isArray(zone.columns)) columns = zone.columns;
  else if (Array.isArray(zone.windows)) columns = [{ windows: zone.windows }];
  else if (Array.isArray(zone.panels)) columns = [{ windows: zone.panels }];
  else columns = [];
  const size = typeof zone.size === 'number' && Number.isFinite(zone.size) && zone.size !== 0 ? zone.size : null;
  return { columns: columns.map(readColumn).filter(Boolean), size };
}

function finiteOr(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

// One stored floating window, with the new-window place and size for values that are not
// numbers; null when it names no plugin.
export function readFloatingEntry(entry) {
  if (!isPlainObject(entry) || typeof entry.pluginId !== 'string') return null;
  const record = {
    pluginId: entry.pluginId,
    x: finiteOr(entry.x, 100),
    y: finiteOr(entry.y, 100),
    width: finiteOr(entry.width, NEW_WINDOW.width),
    height: finiteOr(entry.height, NEW_WINDOW.height),
  };
  if (typeof entry.collapsed === 'boolean') record.collapsed = entry.collapsed;
  return record;
}

export function readIdList(list) {
  return Array.isArray(list) ? list.filter((id) => typeof id === 'string') : [];
}
