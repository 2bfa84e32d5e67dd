// Drawing one frame of the map on a canvas, layer by layer from the bottom: the panel, the
// area's image, exit lines, one-way arrows, a walk's route, rooms, the marker of the room you
// are in, up and down notches, the rings of the rooms you are in and look at, the exits that
// leave the area, and the names. A frame is drawn from a scene: {area (see buildArea), xs, ys
// (each room's middle on the canvas, by place), size {w, h}, view, spacingPx, geometry (see
// roomGeometry), palette, image, hereAt and shownAt (places, -1 for none), route (places in
// walking order), names [{left (of the text), top (of its patch), text, width}]}. Sizes are
// CSS pixels. The page's script thread.

// Exit lines are 1 px wide below THICK_LINES_FROM px between neighbours, else 2; up and down
// are dashed, DASH_SHARE of the spacing and at least DASH_LEAST px.
const THICK_LINES_FROM = 14;
const DASH_SHARE = 0.1;
const DASH_LEAST = 3;
// One-way exits get an arrowhead half-way from ARROWS_FROM px apart, ARROW_SHARE of the
// spacing long and at most ARROW_MOST px; an arrowhead is ARROW_WIDTH_SHARE of its length wide.
const ARROWS_FROM = 20;
const ARROW_SHARE = 1 / 6;
const ARROW_MOST = 8;
const ARROW_WIDTH_SHARE = 0.6;
// A walk's route: ROUTE_SHARE of the spacing wide, within ROUTE_LEAST and ROUTE_MOST px.
const ROUTE_SHARE = 0.15;
const ROUTE_LEAST = 3;
const ROUTE_MOST = 8;
// Up and down are notches in rooms from NOTCHES_FROM px half size, NOTCH_SHARE of it long,
// NOTCH_INSET px inside the box's edge.
const NOTCHES_FROM = 6;
const NOTCH_SHARE = 0.5;
const NOTCH_INSET = 2;
// An exit out of the area: a line from the edge of its room (past the marker and ring of the
// room you are in) STUB_SHARE of the spacing long and at least STUB_LEAST px, at least
// STUB_WIDTH px wide, with an arrowhead at least STUB_HEAD_LEAST px long beyond its end.
const STUB_SHARE = 0.3;
const STUB_LEAST = 10;
const STUB_WIDTH = 2;
const STUB_HEAD_LEAST = 5;
const STUB_HEAD_GAP = 2;

const exitLineWidth = (spacingPx) => (spacingPx >= THICK_LINES_FROM ? 2 : 1);

function arrowHead(ctx, x, y, dx, dy, length) {
  const width = length * ARROW_WIDTH_SHARE;
  ctx.moveTo(x, y);
  ctx.lineTo(x - dx * length - dy * width, y - dy * length + dx * width);
  ctx.lineTo(x - dx * length + dy * width, y - dy * length - dx * width);
  ctx.closePath();
}

// Whether a place's room, widened by `reach` px, touches the canvas.
export function roomInSight(scene, at, reach) {
  const { xs, ys, size } = scene;
  return xs[at] >= -reach && ys[at] >= -reach && xs[at] <= size.w + reach && ys[at] <= size.h + reach;
}

// Whether the line between two places' rooms may cross the canvas.
function lineInSight(scene, a, b) {
  const { xs, ys, size } = scene;
  return Math.max(xs[a], xs[b]) >= 0 && Math.min(xs[a], xs[b]) <= size.w
    && Math.max(ys[a], ys[b]) >= 0 && Math.min(ys[a], ys[b]) <= size.h;
}

function drawBackground(ctx, { size, palette }) {
  ctx.fillStyle = palette.background;
  ctx.fillRect(0, 0, size.w, size.h);
}

// The area's image, its top left corner at the map's origin, one image pixel a map unit.
function drawImage(ctx, { image, view, size }) {
  if (!image) return;
  const x = Math.round(size.w / 2 - view.cx * view.scale);
  const y = Math.round(size.h / 2 - view.cy * view.scale);
  ctx.drawImage(image, x, y, image.naturalWidth * view.scale, image.naturalHeight * view.scale);
}

// Solid lines, then the dashed ones of up and down; answers how many were drawn.
function drawExitLines(ctx, scene) {
  const { area, xs, ys, spacingPx, palette } = scene;
  const width = exitLineWidth(spacingPx);
  const offset = width === 1 ? 0.5 : 0;
  const dash = Math.max(DASH_LEAST, spacingPx * DASH_SHARE);
  let drawn = 0;
  ctx.lineWidth = width;
  ctx.strokeStyle = palette.exit;
  for (const dashed of [false, true]) {
    ctx.setLineDash(dashed ? [dash, dash] : []);
    ctx.beginPath();
    for (const { a, b, vertical } of area.segments) {
      if (vertical !== dashed || !lineInSight(scene, a, b)) continue;
      ctx.moveTo(xs[a] + offset, ys[a] + offset);
      ctx.lineTo(xs[b] + offset, ys[b] + offset);
      drawn += 1;
    }
    ctx.stroke();
  }
  ctx.setLineDash([]);
  return drawn;
}

function drawOneWayArrows(ctx, scene) {
  const { area, xs, ys, spacingPx, palette } = scene;
  if (spacingPx < ARROWS_FROM) return;
  const length = Math.min(spacingPx * ARROW_SHARE, ARROW_MOST);
  ctx.fillStyle = palette.exit;
  ctx.beginPath();
  for (const { a, b, ways } of area.segments) {
    if (ways === 3 || !lineInSight(scene, a, b)) continue;
    const [from, to] = ways === 1 ? [a, b] : [b, a];
    const dx = xs[to] - xs[from];
    const dy = ys[to] - ys[from];
    const apart = Math.hypot(dx, dy) || 1;
    arrowHead(ctx, (xs[from] + xs[to]) / 2, (ys[from] + ys[to]) / 2, dx / apart, dy / apart, length);
  }
  ctx.fill();
}

function drawRoute(ctx, scene) {
  const { xs, ys, route, spacingPx, palette } = scene;
  if (route.length < 2) return;
  ctx.strokeStyle = palette.here;
  ctx.lineWidth = Math.min(Math.max(spacingPx * ROUTE_SHARE, ROUTE_LEAST), ROUTE_MOST);
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  ctx.beginPath();
  for (let i = 1; i < route.length; i++) {
    ctx.moveTo(xs[route[i - 1]], ys[route[i - 1]]);
    ctx.lineTo(xs[route[i]], ys[route[i]]);
  }
  ctx.stroke();
}

// Answers how many rooms were drawn.
function drawRooms(ctx, scene) {
  const { area, xs, ys, geometry: { half }, palette } = scene;
  let drawn = 0;
  ctx.fillStyle = palette.room;
  ctx.beginPath();
  for (let at = 0; at < area.rooms.length; at++) {
    if (!roomInSight(scene, at, half)) continue;
    ctx.rect(xs[at] - half, ys[at] - half, 2 * half, 2 * half);
    drawn += 1;
  }
  ctx.fill();
  return drawn;
}

function drawHereMarker(ctx, { xs, ys, hereAt, geometry: { marker }, palette }) {
  if (hereAt < 0) return;
  ctx.fillStyle = palette.here;
  ctx.fillRect(xs[hereAt] - marker, ys[hereAt] - marker, 2 * marker, 2 * marker);
}

// Up and down: a notch at the room's top or bottom edge, clear of its middle.
function drawUpDownNotches(ctx, scene) {
  const { area, xs, ys, geometry: { half }, palette } = scene;
  if (half < NOTCHES_FROM) return;
  const length = Math.round(half * NOTCH_SHARE);
  ctx.fillStyle = palette.background;
  ctx.beginPath();
  area.rooms.forEach((room, at) => {
    if (!(room.up || room.down) || !roomInSight(scene, at, half)) return;
    if (room.up) arrowHead(ctx, xs[at], ys[at] - half + NOTCH_INSET, 0, -1, length);
    if (room.down) arrowHead(ctx, xs[at], ys[at] + half - NOTCH_INSET, 0, 1, length);
  });
  ctx.fill();
}

function drawRings(ctx, { xs, ys, hereAt, shownAt, geometry: { ring, ringWidth }, palette }) {
  ctx.lineWidth = ringWidth;
  const stroke = (at, colour) => {
    ctx.strokeStyle = colour;
    ctx.strokeRect(xs[at] - ring, ys[at] - ring, 2 * ring, 2 * ring);
  };
  if (hereAt >= 0) stroke(hereAt, palette.ring);
  if (shownAt >= 0 && shownAt !== hereAt) stroke(shownAt, palette.here);
}

// Where an exit out of the area is drawn: from the edge of its room's box (of the ring, for the
// room you are in) along its direction to `end`, and the tip and length of its arrowhead.
export function stubPlace(scene, stub) {
  const { xs, ys, spacingPx, hereAt, geometry } = scene;
  const edge = stub.room === hereAt ? geometry.reach : geometry.half;
  const start = edge / Math.max(Math.abs(stub.dx), Math.abs(stub.dy));
  const end = start + Math.max(spacingPx * STUB_SHARE, STUB_LEAST);
  const head = Math.max(STUB_HEAD_LEAST, geometry.half);
  const tip = end + STUB_HEAD_GAP + head;
  const x = xs[stub.room];
  const y = ys[stub.room];
  return {
    from: [x + stub.dx * start, y + stub.dy * start],
    to: [x + stub.dx * end, y + stub.dy * end],
    tip: [x + stub.dx * tip, y + stub.dy * tip],
    head,
  };
}

// Over the rooms and markers, so the way out shows past the room you are in. Answers how many
// were drawn.
function drawStubs(ctx, scene) {
  const { area, spacingPx, geometry, palette } = scene;
  const heads = [];
  ctx.strokeStyle = palette.away;
  ctx.fillStyle = palette.away;
  ctx.lineWidth = Math.max(exitLineWidth(spacingPx), STUB_WIDTH);
  ctx.beginPath();
  for (const stub of area.stubs) {
    if (!roomInSight(scene, stub.room, geometry.reach)) continue;
    const place = stubPlace(scene, stub);
    ctx.moveTo(...place.from);
    ctx.lineTo(...place.to);
    heads.push([stub, place]);
  }
  ctx.stroke();
  ctx.beginPath();
  for (const [stub, { tip, head }] of heads) arrowHead(ctx, tip[0], tip[1], stub.dx, stub.dy, head);
  ctx.fill();
  return heads.length;
}

// Each name on a patch of the panel's colour, so that lines don't cross it.
function drawNames(ctx, { names, palette }, patchHeight, pad) {
  ctx.font = palette.font;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  ctx.fillStyle = palette.background;
  ctx.beginPath();
  for (const { left, top, width } of names) ctx.rect(left - pad, top, width + 2 * pad, patchHeight);
  ctx.fill();
  ctx.fillStyle = palette.label;
  for (const { left, top, text } of names) ctx.fillText(text, left, top + pad);
}

// Draws the scene's frame; answers the counts of rooms, exit lines and exits out drawn.
// `names` {height, pad}: the patches' height and padding.
export function drawScene(ctx, scene, names) {
  drawBackground(ctx, scene);
  if (!scene.area) return { rooms: 0, exits: 0, stubs: 0 };
  drawImage(ctx, scene);
  const exits = drawExitLines(ctx, scene);
  drawOneWayArrows(ctx, scene);
  drawRoute(ctx, scene);
  const rooms = drawRooms(ctx, scene);
  drawHereMarker(ctx, scene);
  drawUpDownNotches(ctx, scene);
  drawRings(ctx, scene);
  const stubs = drawStubs(ctx, scene);
  drawNames(ctx, scene, names.height, names.pad);
  return { rooms, exits, stubs };
}
