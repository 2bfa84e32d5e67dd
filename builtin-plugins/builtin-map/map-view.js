// The map's view: how big a room is drawn at a given distance between neighbours, which part
// of an area the canvas shows (one scale for both axes, a map point at the canvas centre), the
// wheel's zoom and the limits it stays in. Sizes are CSS pixels; a view is {scale (px per map
// unit), cx, cy (the map point at the centre)}. Pure: no page, no canvas; any thread.

// Half a room's box: a share of the distance between neighbours, within whole-pixel bounds.
const ROOM_SHARE = 0.2;
const ROOM_HALF_LEAST = 2;
const ROOM_HALF_MOST = 10;
// The room you are in: a filled square MARKER_PAD px beyond its box, and a ring RING_WIDTH px
// wide drawn RING_PAD px beyond the box (the room you look at gets the ring too).
const MARKER_PAD = 2;
const RING_PAD = 4;
const RING_WIDTH = 2;

// px kept between anything drawn and the canvas edge.
export const EDGE_GAP = 2;
// The margin around a fitted area: what its rooms and names need, and up to MARGIN_MOST px
// (MARGIN_SHARE of the canvas side) of air when the canvas has room for it.
const MARGIN_MOST = 24;
const MARGIN_SHARE = 0.06;

// px between neighbours: below FIT_LEAST an area is not fitted whole but shown in part at
// COMFORT; a fitted area is drawn at most LARGEST_FIT apart unless its names need more room;
// names are drawn from LABELS_FROM; the wheel zooms between ZOOM_LEAST (rooms stay apart) and
// ZOOM_MOST.
export const FIT_LEAST = 14;
export const COMFORT = 36;
const LARGEST_FIT = 110;
export const LABELS_FROM = 64;
export const ZOOM_LEAST = 8;
export const ZOOM_MOST = 220;

// How a room is drawn at `spacingPx` px between neighbours: the half size of its box, of the
// marker of the room you are in and of the ring around it, the ring's width, and how far the
// ring reaches from the room's middle.
export function roomGeometry(spacingPx) {
  const half = Math.min(Math.max(Math.round(spacingPx * ROOM_SHARE), ROOM_HALF_LEAST), ROOM_HALF_MOST);
  return {
    half, marker: half + MARKER_PAD, ring: half + RING_PAD, ringWidth: RING_WIDTH, reach: half + RING_PAD + RING_WIDTH / 2,
  };
}

// The margins of a fitted area at `spacingPx`: the rooms' reach, the names' room when names
// are drawn at that distance, and some air when the canvas has it.
function marginsAt(spacingPx, size, labels) {
  const { reach } = roomGeometry(spacingPx);
  const air = (side) => Math.min(MARGIN_MOST, side * MARGIN_SHARE);
  const named = spacingPx >= LABELS_FROM;
  const x = Math.max(reach, named ? labels.side : 0) + EDGE_GAP;
  const top = reach + EDGE_GAP;
  const bottom = Math.max(reach, named ? labels.depth : 0) + EDGE_GAP;
  return { x: Math.max(x, air(size.w)), top: Math.max(top, air(size.h)), bottom: Math.max(bottom, air(size.h)) };
}

// px between neighbours that fit an area of `extent` (its width and height in neighbour
// distances) into the canvas with the margins that `spacingPx` needs.
function fitWithMarginsAt(spacingPx, extent, size, labels) {
  const m = marginsAt(spacingPx, size, labels);
  return Math.min((size.w - 2 * m.x) / extent.w, (size.h - m.top - m.bottom) / extent.h);
}

// The largest distance between neighbours at which the area fits with the margins that
// distance needs. With names first (up to the distance the widest name needs, beyond
// LARGEST_FIT); when they don't fit, without names, trying each size of room box, a fit being
// kept only when its boxes are no larger than the size it assumed.
function fittedSpacing(extent, size, labels) {
  const named = Math.min(fitWithMarginsAt(LABELS_FROM, extent, size, labels), Math.max(LARGEST_FIT, labels.widest));
  if (named >= LABELS_FROM) return named;
  let best = 0;
  for (let half = ROOM_HALF_MOST; half >= ROOM_HALF_LEAST; half -= 1) {
    const fit = Math.min(fitWithMarginsAt(half / ROOM_SHARE, extent, size, labels), LABELS_FROM - 0.5);
    if (roomGeometry(fit).half <= half) best = Math.max(best, fit);
  }
  return best;
}

// The view an area gets when the map chooses it: the whole area when it fits at FIT_LEAST or
// more apart, centred, else the part around `focus` ({x, y} in map units, or null for the
// area's middle) at COMFORT apart. `area` is {box, spacing} (map units), `size` {w, h} the
// canvas, `labels` the room names need at LABELS_FROM apart or more: {depth: px a name reaches
// below its room's middle, side: px to keep beside the outer rooms, widest: px between
// neighbours that the widest names need side by side}.
export function chooseView(area, size, focus, labels) {
  const { box, spacing } = area;
  const middle = { x: (box.x0 + box.x1) / 2, y: (box.y0 + box.y1) / 2 };
  const extent = { w: Math.max(box.x1 - box.x0, spacing) / spacing, h: Math.max(box.y1 - box.y0, spacing) / spacing };
  const fitted = fittedSpacing(extent, size, labels);
  if (fitted >= FIT_LEAST) {
    // Names below the rooms: the bottom margin can be the larger one.
    const { top, bottom } = marginsAt(fitted, size, labels);
    const scale = fitted / spacing;
    return { scale, cx: middle.x, cy: middle.y + (bottom - top) / 2 / scale };
  }
  const centre = focus ?? middle;
  return { scale: COMFORT / spacing, cx: centre.x, cy: centre.y };
}

// The canvas point of map point (x, y) in `view`, in whole pixels.
export function toScreen(view, size, x, y) {
  return [Math.round(size.w / 2 + (x - view.cx) * view.scale), Math.round(size.h / 2 + (y - view.cy) * view.scale)];
}

// Each room's middle on the canvas in `view`, by place: {xs, ys}.
export function project(rooms, view, size) {
  const xs = new Float64Array(rooms.length);
  const ys = new Float64Array(rooms.length);
  for (let at = 0; at < rooms.length; at++) {
    xs[at] = Math.round(size.w / 2 + (rooms[at].x - view.cx) * view.scale);
    ys[at] = Math.round(size.h / 2 + (rooms[at].y - view.cy) * view.scale);
  }
  return { xs, ys };
}

// Whether map point (x, y) lies at least `margin` px inside the canvas.
export function inSight(view, size, x, y, margin) {
  const [sx, sy] = toScreen(view, size, x, y);
  return sx >= margin && sy >= margin && sx <= size.w - margin && sy <= size.h - margin;
}

// `view` zoomed by `factor` around canvas point (px, py), which keeps its map point; the
// distance between neighbours (`spacing` map units) stays within the zoom limits.
export function zoomedView(view, size, px, py, factor, spacing) {
  const scale = Math.min(Math.max(view.scale * factor, ZOOM_LEAST / spacing), ZOOM_MOST / spacing);
  const mapX = view.cx + (px - size.w / 2) / view.scale;
  const mapY = view.cy + (py - size.h / 2) / view.scale;
  return { scale, cx: mapX - (px - size.w / 2) / scale, cy: mapY - (py - size.h / 2) / scale };
}
