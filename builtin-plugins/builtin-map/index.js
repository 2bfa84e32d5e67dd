// Map: the area of the room you stand in (GMCP "room.info" gives its map identifier), drawn
// from the map database on a canvas: rooms, exits as lines (up and down dashed and marked in the
// room, exits to other areas as arrows out of it), the room you are in, the room you look at,
// room names where they fit, and the route of a walk the map started until the walk ends.
// The wheel zooms, dragging pans, ◎ re-centres; a click on a room shows it with "Walk here".
// Other parts of the page move the map to a room with the bus topic "map.goto" {roomId}, and
// ask for a walk with "map.walk" {roomId}. Keeps window.__korvathCurrentExits, the exits of the
// room you are in. The colours are the theme's, each made to stand at least 3:1 against the
// panel, and a theme change re-draws the map.
const PLUGIN_ID = 'builtin-map';
const root = window.__korvathPlugins[PLUGIN_ID].panelEl;
const find = (selector) => root?.querySelector(selector);
// This instance runs until the host reloads or unloads the plugin, which ends its client.
const alive = () => window.__korvathPlugins[PLUGIN_ID]?.client === client;

let currentRoomId = null;
let shown = null;     // the RoomInfo the panel shows
let area = null;      // the area drawn: the shown room's
let walk = null;      // {rooms, path} of the walk the map started, until it ends
let showNumber = 0;

// ---- Colours ------------------------------------------------------------------------------

// Slightly above the 3:1 rule, so rounding to whole channel values never takes a colour under it.
const CONTRAST_GOAL = 3.1;
const colourReader = document.createElement('canvas').getContext('2d');

// [r, g, b] of a CSS colour, a translucent one laid over `under`; null for a text that is none.
function parseColour(text, under = [0, 0, 0]) {
  const value = String(text ?? '').trim();
  if (value === '') return null;
  colourReader.fillStyle = '#010203';
  colourReader.fillStyle = value;
  const read = colourReader.fillStyle;
  if (read === '#010203' && value.toLowerCase() !== '#010203') return null;
  if (read.startsWith('#')) return [1, 3, 5].map((i) => parseInt(read.slice(i, i + 2), 16));
  const [r, g, b, alpha = 1] = read.match(/[\d.]+/g).map(Number);
  return [r, g, b].map((v, i) => Math.round(v * alpha + under[i] * (1 - alpha)));
}

function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

const mix = (a, b, share) => a.map((v, i) => Math.round(v + (b[i] - v) * share));
const cssColour = ([r, g, b]) => `rgb(${r}, ${g}, ${b})`;

// `colour`, moved toward white or black (whichever stands further from `background`) just far
// enough to stand out against it.
function readable(colour, background) {
  if (contrast(colour, background) >= CONTRAST_GOAL) return colour;
  const white = [255, 255, 255];
  const black = [0, 0, 0];
  const far = contrast(white, background) >= contrast(black, background) ? white : black;
  for (let share = 0.05; share < 1; share += 0.05) {
    const moved = mix(colour, far, share);
    if (contrast(moved, background) >= CONTRAST_GOAL) return moved;
  }
  return far;
}

// What the map draws with, from the theme's custom properties as the panel sees them.
function themePalette() {
  const style = getComputedStyle(root);
  const property = (name) => style.getPropertyValue(name);
  const background = parseColour(property('--bg-secondary')) ?? [22, 33, 62];
  const colour = (name, fallback) => parseColour(property(name), background) ?? fallback;
  const text = colour('--text-primary', [200, 200, 200]);
  const on = (rgb) => cssColour(readable(rgb, background));
  const scale = Number.parseFloat(property('--ui-scale')) || 1;
  const fontSize = Math.round(11 * scale);
  const palette = {
    background: cssColour(background),
    room: on(mix(text, background, 0.35)),
    exit: on(colour('--text-muted', [102, 102, 102])),
    here: on(colour('--accent', [224, 148, 58])),
    ring: on(text),
    label: on(text),
    away: on(colour('--connected', [68, 204, 68])),
    fontSize,
    font: `${fontSize}px ${property('--ui-font-family').trim() || 'sans-serif'}`,
  };
  palette.key = JSON.stringify(palette);
  return palette;
}

// ---- The area: rooms, the lines between them and the exits that leave it -------------------

// Where an exit's last word points on the map: up is drawn north-east and down south-west.
const COMPASS = {
  north: [0, -1], n: [0, -1], south: [0, 1], s: [0, 1], east: [1, 0], e: [1, 0], west: [-1, 0], w: [-1, 0],
  northeast: [1, -1], ne: [1, -1], northwest: [-1, -1], nw: [-1, -1],
  southeast: [1, 1], se: [1, 1], southwest: [-1, 1], sw: [-1, 1],
  up: [1, -1], u: [1, -1], down: [-1, 1], d: [-1, 1],
};
const lastWord = (exit) => String(exit).trim().toLowerCase().split(/\s+/).at(-1);

function verticalOf(exit) {
  const word = lastWord(exit);
  if (word === 'up' || word === 'u') return 'up';
  if (word === 'down' || word === 'd') return 'down';
  return null;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

// The drawable area from the map's rooms and the exits that leave them: one segment per pair of
// its rooms joined by any exit (`ways` 1 from a to b, 2 from b to a, 3 both; `vertical` for up
// and down), one stub per exit to a room outside it, and the usual distance between neighbours.
function buildArea(mapId, roomRows, exitRows, image) {
  const rooms = [];
  const index = new Map();
  for (const row of roomRows) {
    if (index.has(row.room_id)) continue;
    index.set(row.room_id, rooms.length);
    rooms.push({ id: row.room_id, name: row.room_short, x: row.xpos, y: row.ypos, up: false, down: false, sx: 0, sy: 0, label: null });
  }
  const pairs = new Map();
  const stubs = [];
  const exitsFrom = new Map();
  for (const row of exitRows) {
    const from = index.get(row.room_id);
    if (from === undefined) continue;
    if (!exitsFrom.has(row.room_id)) exitsFrom.set(row.room_id, []);
    exitsFrom.get(row.room_id).push({ exit: row.exit, to: row.connect_id });
    const vertical = verticalOf(row.exit);
    if (vertical) rooms[from][vertical] = true;
    const to = index.get(row.connect_id);
    if (to === from) continue;
    if (to === undefined) {
      stubs.push({ room: rooms[from], targetId: row.connect_id, exit: row.exit, dx: 0, dy: 0, ex: 0, ey: 0 });
      continue;
    }
    const [a, b] = from < to ? [from, to] : [to, from];
    const key = a * rooms.length + b;
    let segment = pairs.get(key);
    if (!segment) {
      segment = { a: rooms[a], b: rooms[b], ways: 0, vertical: false };
      pairs.set(key, segment);
    }
    segment.ways |= from < to ? 1 : 2;
    if (vertical) segment.vertical = true;
  }
  const xs = rooms.map((r) => r.x);
  const ys = rooms.map((r) => r.y);
  const box = rooms.length > 0
    ? { x0: Math.min(...xs), y0: Math.min(...ys), x1: Math.max(...xs), y1: Math.max(...ys) }
    : { x0: 0, y0: 0, x1: 0, y1: 0 };
  const segments = [...pairs.values()];
  const lengths = segments.map((s) => Math.max(Math.abs(s.a.x - s.b.x), Math.abs(s.a.y - s.b.y))).filter((d) => d > 0);
  const spread = Math.sqrt(((box.x1 - box.x0) * (box.y1 - box.y0)) / Math.max(rooms.length, 1));
  const spacing = lengths.length > 0 ? median(lengths) : spread || 1;
  const middle = [(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2];
  for (const stub of stubs) {
    let [dx, dy] = COMPASS[lastWord(stub.exit)] ?? [stub.room.x - middle[0], stub.room.y - middle[1]];
    if (dx === 0 && dy === 0) dy = -1;
    const length = Math.hypot(dx, dy);
    stub.dx = dx / length;
    stub.dy = dy / length;
  }
  return { mapId, rooms, index, segments, stubs, exitsFrom, box, spacing, image };
}

// ---- The view: one scale for both axes, the map point at the canvas centre ------------------

const VIEW_MARGIN = 24;          // px kept clear around the rooms of a fitted area
const FIT_LEAST_SPACING = 18;    // px between neighbours below which an area is not fitted whole
const COMFORT_SPACING = 36;      // px between neighbours when a large area is shown in part
const LARGEST_FIT_SPACING = 110; // px between neighbours a small area is fitted with at most
const ZOOM_LIMITS = [2, 220];    // px between neighbours, zoomed out and in
const LABEL_SPACING = 64;        // px between neighbours from which names are drawn beside rooms

const size = { w: 0, h: 0 };
// `moved`: the player zoomed or panned since the map last chose its view.
const view = { scale: 1, cx: 0, cy: 0, moved: false };

const spacingPx = () => (area ? area.spacing * view.scale : 0);
const screenX = (x) => Math.round(size.w / 2 + (x - view.cx) * view.scale);
const screenY = (y) => Math.round(size.h / 2 + (y - view.cy) * view.scale);

// The room the view keeps in sight: the one you are in when it is in the area, else the one shown.
function focusRoom() {
  if (!area) return null;
  const here = area.index.get(currentRoomId);
  if (here !== undefined) return area.rooms[here];
  const shownAt = area.index.get(shown?.room.room_id);
  return shownAt === undefined ? null : area.rooms[shownAt];
}

// The whole area when it fits at a usable size, else a part of it around the focus room.
function chooseView() {
  view.moved = false;
  if (!area || size.w === 0 || size.h === 0) return;
  const { box, spacing } = area;
  const width = Math.max(box.x1 - box.x0, spacing);
  const height = Math.max(box.y1 - box.y0, spacing);
  const fit = Math.min((size.w - 2 * VIEW_MARGIN) / width, (size.h - 2 * VIEW_MARGIN) / height);
  if (fit * spacing >= FIT_LEAST_SPACING) {
    view.scale = Math.min(fit, LARGEST_FIT_SPACING / spacing);
    view.cx = (box.x0 + box.x1) / 2;
    view.cy = (box.y0 + box.y1) / 2;
    return;
  }
  const focus = focusRoom();
  view.scale = COMFORT_SPACING / spacing;
  view.cx = focus ? focus.x : (box.x0 + box.x1) / 2;
  view.cy = focus ? focus.y : (box.y0 + box.y1) / 2;
}

// After a move: follows the focus room while the player has not moved the view, otherwise
// centres on it only once it is out of sight.
function keepFocusInView() {
  if (!view.moved) {
    chooseView();
    return;
  }
  const focus = focusRoom();
  if (!focus) return;
  const x = screenX(focus.x);
  const y = screenY(focus.y);
  if (x < VIEW_MARGIN || y < VIEW_MARGIN || x > size.w - VIEW_MARGIN || y > size.h - VIEW_MARGIN) {
    view.cx = focus.x;
    view.cy = focus.y;
  }
}

function zoomAt(x, y, factor) {
  if (!area) return;
  const [least, most] = ZOOM_LIMITS.map((px) => px / area.spacing);
  const scale = Math.min(Math.max(view.scale * factor, least), most);
  const mapX = view.cx + (x - size.w / 2) / view.scale;
  const mapY = view.cy + (y - size.h / 2) / view.scale;
  view.scale = scale;
  view.cx = mapX - (x - size.w / 2) / scale;
  view.cy = mapY - (y - size.h / 2) / scale;
  view.moved = true;
  requestDraw();
}

// ---- Drawing ------------------------------------------------------------------------------

const canvas = find('.map-canvas');
const ctx = canvas?.getContext('2d', { alpha: false });
let palette = root ? themePalette() : null;
let drawPending = false;

function requestDraw() {
  if (drawPending || !ctx) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    draw();
  });
}

const roomHalf = () => Math.min(Math.max(Math.round(spacingPx() * 0.2), 2), 10);

// The name that fits in `maxWidth` px, shortened with "…"; kept per room until the width changes.
function fittedLabel(room, maxWidth) {
  if (room.label?.maxWidth === maxWidth && room.label.font === palette.font) return room.label;
  let text = room.name;
  if (ctx.measureText(text).width > maxWidth) {
    let low = 0;
    let high = text.length;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (ctx.measureText(`${text.slice(0, middle)}…`).width <= maxWidth) low = middle;
      else high = middle - 1;
    }
    text = low > 0 ? `${text.slice(0, low).trimEnd()}…` : '';
  }
  room.label = { maxWidth, font: palette.font, text, width: ctx.measureText(text).width };
  return room.label;
}

function arrowHead(x, y, dx, dy, length) {
  const width = length * 0.6;
  ctx.moveTo(x, y);
  ctx.lineTo(x - dx * length - dy * width, y - dy * length + dx * width);
  ctx.lineTo(x - dx * length + dy * width, y - dy * length - dx * width);
  ctx.closePath();
}

// The rooms still ahead of the walk: from the room you are in when it is on the route.
function routeAhead() {
  if (!walk) return [];
  const at = walk.rooms.lastIndexOf(currentRoomId);
  return walk.rooms.slice(Math.max(at, 0));
}

function draw() {
  if (!ctx || size.w === 0 || size.h === 0) return;
  const dpr = window.devicePixelRatio || 1;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.fillStyle = palette.background;
  ctx.fillRect(0, 0, size.w, size.h);
  const drawn = { rooms: 0, exits: 0, stubs: 0, labels: 0 };
  if (area) drawArea(drawn);
  Object.assign(canvas.dataset, {
    rooms: drawn.rooms, exits: drawn.exits, stubs: drawn.stubs, labels: drawn.labels,
    scale: view.scale, cx: view.cx, cy: view.cy,
  });
}

function drawArea(drawn) {
  const { w, h } = size;
  const gap = spacingPx();
  const half = roomHalf();
  const labels = gap >= LABEL_SPACING;
  const reach = labels ? gap : half + 2;
  for (const room of area.rooms) {
    room.sx = screenX(room.x);
    room.sy = screenY(room.y);
  }
  const inView = (room) => room.sx >= -reach && room.sy >= -reach && room.sx <= w + reach && room.sy <= h + reach;
  const crosses = (a, b) => Math.max(a.sx, b.sx) >= 0 && Math.min(a.sx, b.sx) <= w
    && Math.max(a.sy, b.sy) >= 0 && Math.min(a.sy, b.sy) <= h;

  if (area.image) {
    ctx.drawImage(area.image, screenX(0), screenY(0), area.image.naturalWidth * view.scale, area.image.naturalHeight * view.scale);
  }

  const lineWidth = gap >= 14 ? 2 : 1;
  const offset = lineWidth === 1 ? 0.5 : 0;
  ctx.lineWidth = lineWidth;
  ctx.strokeStyle = palette.exit;
  for (const dashed of [false, true]) {
    ctx.setLineDash(dashed ? [Math.max(3, gap / 10), Math.max(3, gap / 10)] : []);
    ctx.beginPath();
    for (const segment of area.segments) {
      if (segment.vertical !== dashed || !crosses(segment.a, segment.b)) continue;
      ctx.moveTo(segment.a.sx + offset, segment.a.sy + offset);
      ctx.lineTo(segment.b.sx + offset, segment.b.sy + offset);
      drawn.exits += 1;
    }
    ctx.stroke();
  }
  ctx.setLineDash([]);

  if (gap >= 20) {
    ctx.fillStyle = palette.exit;
    ctx.beginPath();
    for (const segment of area.segments) {
      if (segment.ways === 3 || !crosses(segment.a, segment.b)) continue;
      const [from, to] = segment.ways === 1 ? [segment.a, segment.b] : [segment.b, segment.a];
      const length = Math.hypot(to.sx - from.sx, to.sy - from.sy) || 1;
      arrowHead((from.sx + to.sx) / 2, (from.sy + to.sy) / 2, (to.sx - from.sx) / length, (to.sy - from.sy) / length, Math.min(gap / 6, 8));
    }
    ctx.fill();
  }

  const stubLength = Math.max(gap * 0.45, half + 8);
  ctx.strokeStyle = palette.away;
  ctx.fillStyle = palette.away;
  ctx.lineWidth = Math.max(lineWidth, 2);
  ctx.beginPath();
  const heads = [];
  for (const stub of area.stubs) {
    const { room } = stub;
    stub.ex = Math.round(room.sx + stub.dx * stubLength);
    stub.ey = Math.round(room.sy + stub.dy * stubLength);
    if (!inView(room)) continue;
    ctx.moveTo(room.sx, room.sy);
    ctx.lineTo(stub.ex, stub.ey);
    heads.push(stub);
    drawn.stubs += 1;
  }
  ctx.stroke();
  ctx.beginPath();
  for (const stub of heads) arrowHead(stub.ex + stub.dx * 2, stub.ey + stub.dy * 2, stub.dx, stub.dy, Math.max(5, half));
  ctx.fill();

  const route = routeAhead().map((id) => area.index.get(id));
  if (route.length > 1) {
    ctx.strokeStyle = palette.here;
    ctx.lineWidth = Math.min(Math.max(gap * 0.15, 3), 8);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    ctx.beginPath();
    for (let i = 1; i < route.length; i++) {
      if (route[i - 1] === undefined || route[i] === undefined) continue;
      const a = area.rooms[route[i - 1]];
      const b = area.rooms[route[i]];
      ctx.moveTo(a.sx, a.sy);
      ctx.lineTo(b.sx, b.sy);
    }
    ctx.stroke();
  }

  ctx.fillStyle = palette.room;
  ctx.beginPath();
  for (const room of area.rooms) {
    if (room.sx < -half || room.sy < -half || room.sx > w + half || room.sy > h + half) continue;
    ctx.rect(room.sx - half, room.sy - half, 2 * half, 2 * half);
    drawn.rooms += 1;
  }
  ctx.fill();

  const hereAt = area.index.get(currentRoomId);
  const here = hereAt === undefined ? null : area.rooms[hereAt];
  if (here) {
    ctx.fillStyle = palette.here;
    ctx.fillRect(here.sx - half - 2, here.sy - half - 2, 2 * half + 4, 2 * half + 4);
  }

  // Up and down: a notch at the room's top or bottom edge, clear of its middle.
  if (half >= 6) {
    const mark = Math.round(half * 0.5);
    ctx.fillStyle = palette.background;
    ctx.beginPath();
    for (const room of area.rooms) {
      if (!(room.up || room.down) || !inView(room)) continue;
      if (room.up) arrowHead(room.sx, room.sy - half + 2, 0, -1, mark);
      if (room.down) arrowHead(room.sx, room.sy + half - 2, 0, 1, mark);
    }
    ctx.fill();
  }

  ctx.lineWidth = 2;
  if (here) {
    ctx.strokeStyle = palette.ring;
    ctx.strokeRect(here.sx - half - 4, here.sy - half - 4, 2 * half + 8, 2 * half + 8);
  }
  const shownAt = area.index.get(shown?.room.room_id);
  if (shownAt !== undefined && shownAt !== hereAt) {
    const room = area.rooms[shownAt];
    ctx.strokeStyle = palette.here;
    ctx.strokeRect(room.sx - half - 4, room.sy - half - 4, 2 * half + 8, 2 * half + 8);
  }

  if (labels) drawLabels(drawn, half, gap);
}

// Room names below their rooms, each on a patch of the panel's colour so lines don't cross it.
function drawLabels(drawn, half, gap) {
  const { w, h } = size;
  ctx.font = palette.font;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  const maxWidth = Math.floor((gap - 8) / 8) * 8;
  const height = palette.fontSize + 2;
  const placed = [];
  for (const room of area.rooms) {
    const top = room.sy + half + 6;
    if (room.sx < -gap || room.sx > w + gap || top > h || top + height < 0) continue;
    const label = fittedLabel(room, maxWidth);
    if (label.text === '') continue;
    placed.push([room.sx, top, label]);
  }
  ctx.fillStyle = palette.background;
  ctx.beginPath();
  for (const [x, top, label] of placed) ctx.rect(Math.round(x - label.width / 2 - 2), top - 1, Math.ceil(label.width) + 4, height);
  ctx.fill();
  ctx.fillStyle = palette.label;
  for (const [x, top, label] of placed) ctx.fillText(label.text, x, top);
  drawn.labels += placed.length;
}

// The room or the way out of the area under a point of the canvas, if any.
function hitAt(x, y) {
  if (!area) return null;
  const reach = roomHalf() + 4;
  let best = null;
  let bestDistance = Infinity;
  for (const room of area.rooms) {
    const distance = Math.max(Math.abs(room.sx - x), Math.abs(room.sy - y));
    if (distance <= reach && distance < bestDistance) {
      best = { room };
      bestDistance = distance;
    }
  }
  if (best) return best;
  for (const stub of area.stubs) {
    if (Math.max(Math.abs(stub.ex - x), Math.abs(stub.ey - y)) <= 8) return { stub };
  }
  return null;
}

// ---- The panel ----------------------------------------------------------------------------

function setStatus(text) {
  const status = find('.map-status');
  if (status) status.textContent = text;
}

function button(className, text, title, onClick) {
  const node = document.createElement('button');
  node.type = 'button';
  node.className = className;
  node.textContent = text;
  if (title) node.title = title;
  node.addEventListener('click', onClick);
  return node;
}

function plural(count, word) {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

// The rooms a route passes, from the area's exits or, outside it, the map's.
async function routeRooms(from, path) {
  const rooms = [from];
  let at = from;
  for (const step of path) {
    let next = area?.exitsFrom.get(at)?.find((e) => e.exit === step)?.to;
    if (next === undefined) {
      const exits = await client.invoke('vorl_get_exits', { roomId: at }).catch(() => []);
      next = exits.find((e) => e.exit === step)?.connect_id;
    }
    if (next === undefined) break;
    rooms.push(next);
    at = next;
  }
  return rooms;
}

// Walks from the room you are in to `roomId` along the map's shortest route.
async function walkTo(roomId) {
  if (!currentRoomId) {
    setStatus('Your location is not known yet.');
    return;
  }
  try {
    const from = currentRoomId;
    const path = await client.invoke('vorl_find_path', { fromRoomId: from, toRoomId: roomId });
    if (path === null) {
      setStatus('No route to that room.');
      return;
    }
    if (path.length === 0) {
      setStatus('You are already there.');
      return;
    }
    walk = { rooms: await routeRooms(from, path), path };
    requestDraw();
    await client.invoke('speedwalk_path', { directions: path });
    setStatus(`Walking ${plural(path.length, 'step')}…`);
  } catch (error) {
    walk = null;
    requestDraw();
    setStatus(`Walk failed: ${error}`);
  }
}

// A walk's progress: its route stays drawn until it ends, or until another walk takes over.
function onWalkProgress({ payload }) {
  if (!walk || !payload) return;
  const ours = payload.total_steps === walk.path.length && payload.direction === walk.path[payload.current_step - 1];
  if (payload.finished || payload.cancelled || !ours) {
    walk = null;
    requestDraw();
  }
}

function showInfo(info) {
  const here = info.room.room_id === currentRoomId;
  find('.map-root').classList.toggle('browsing', !here);
  find('.map-state').textContent = here ? 'You are in' : 'Viewing';
  find('.map-room-name').textContent = info.room.room_short;
  find('.map-walk').hidden = here;
  find('.map-here').hidden = here || !currentRoomId;
  const exits = find('.map-exits');
  exits.replaceChildren();
  for (const exit of info.exits) {
    exits.appendChild(here
      ? button('map-exit', `Go ${exit.exit}`, `Go ${exit.exit}`, () => client.send(exit.exit))
      : button('map-exit', `Show ${exit.exit}`, 'Show the room this way leads to', () => showRoom(exit.connect_id)));
  }
  canvas.setAttribute('aria-label', `Map of the area of ${info.room.room_short}`);
}

async function loadImage(url) {
  if (!url) return null;
  const image = new Image();
  image.src = url;
  return image.decode().then(() => image, () => null);
}

async function loadArea(mapId) {
  const [rooms, exits, image] = await Promise.all([
    client.invoke('vorl_get_area', { mapId }).catch(() => []),
    client.invoke('vorl_get_area_exits', { mapId }).catch(() => []),
    client.invoke('vorl_get_map_image', { mapId }).catch(() => null).then(loadImage),
  ]);
  return buildArea(mapId, rooms, exits, image);
}

// Moves the map to a room of the database; a room it does not know leaves the map as it was.
async function showRoom(roomId) {
  const run = ++showNumber;
  let info;
  try {
    info = await client.invoke('vorl_get_room_info', { roomId });
  } catch (error) {
    setStatus(`Map unavailable: ${error}`);
    return;
  }
  if (run !== showNumber) return;
  if (!info) {
    setStatus(roomId === currentRoomId ? 'This room is not on the map.' : 'That room is not on the map.');
    return;
  }
  if (info.room.room_id === currentRoomId && info.exits.length > 0) {
    window.__korvathCurrentExits = info.exits.map((e) => e.exit);
  }
  if (area?.mapId !== info.room.map_id) {
    const loaded = await loadArea(info.room.map_id);
    if (run !== showNumber) return;
    area = loaded;
    view.moved = false;
  }
  shown = info;
  setStatus('');
  showInfo(info);
  keepFocusInView();
  requestDraw();
}

// The room you entered: the game's name and exits until the map answers with its own.
function enterRoom(data) {
  const id = typeof data.identifier === 'string' ? data.identifier : null;
  currentRoomId = id;
  window.__korvathCurrentExits = data.exits && typeof data.exits === 'object' ? Object.keys(data.exits) : [];
  if (!root) return;
  const gameName = data.short ?? data.name;
  if (typeof gameName === 'string') {
    find('.map-root').classList.remove('browsing');
    find('.map-state').textContent = 'You are in';
    find('.map-room-name').textContent = gameName;
  }
  requestDraw();
  if (id) showRoom(id);
}

if (root) {
  find('.map-walk').addEventListener('click', () => shown && walkTo(shown.room.room_id));
  find('.map-here').addEventListener('click', () => currentRoomId && showRoom(currentRoomId));
  find('.map-recentre').addEventListener('click', () => {
    chooseView();
    requestDraw();
  });

  const tip = find('.map-tip');
  const hideTip = () => {
    tip.hidden = true;
    canvas.classList.remove('over-room');
  };
  const showTip = (x, y) => {
    const hit = hitAt(x, y);
    canvas.classList.toggle('over-room', hit !== null);
    if (!hit) {
      tip.hidden = true;
      return;
    }
    tip.textContent = hit.room
      ? `${hit.room.name}${hit.room.id === currentRoomId ? ' (you are here)' : ''}`
      : `${hit.stub.exit}: to another area`;
    tip.hidden = false;
    tip.style.left = `${Math.min(x + 12, Math.max(size.w - tip.offsetWidth - 4, 0))}px`;
    tip.style.top = `${y + 16 + tip.offsetHeight > size.h ? y - tip.offsetHeight - 8 : y + 16}px`;
  };

  let drag = null;
  canvas.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    drag = { id: e.pointerId, x: e.offsetX, y: e.offsetY, cx: view.cx, cy: view.cy, moved: false };
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!drag || e.pointerId !== drag.id) {
      showTip(e.offsetX, e.offsetY);
      return;
    }
    const dx = e.offsetX - drag.x;
    const dy = e.offsetY - drag.y;
    if (!drag.moved && Math.hypot(dx, dy) < 4) return;
    if (!drag.moved) {
      drag.moved = true;
      hideTip();
      canvas.classList.add('dragging');
    }
    view.cx = drag.cx - dx / view.scale;
    view.cy = drag.cy - dy / view.scale;
    view.moved = true;
    requestDraw();
  });
  canvas.addEventListener('pointerup', (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    const clicked = !drag.moved;
    drag = null;
    canvas.classList.remove('dragging');
    if (!clicked) return;
    const hit = hitAt(e.offsetX, e.offsetY);
    if (hit) showRoom(hit.room ? hit.room.id : hit.stub.targetId);
  });
  canvas.addEventListener('pointercancel', () => {
    drag = null;
    canvas.classList.remove('dragging');
  });
  canvas.addEventListener('pointerleave', hideTip);
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    hideTip();
    const pixels = e.deltaMode === 1 ? e.deltaY * 40 : e.deltaY;
    zoomAt(e.offsetX, e.offsetY, Math.exp(-pixels * 0.0015));
  }, { passive: false });

  // The canvas takes the view's whole size, in whole pixels, and is drawn again at once.
  const resizes = new ResizeObserver(([entry]) => {
    if (!alive()) {
      resizes.disconnect();
      return;
    }
    const w = Math.floor(entry.contentRect.width);
    const h = Math.floor(entry.contentRect.height);
    if (w === size.w && h === size.h) return;
    const dpr = window.devicePixelRatio || 1;
    Object.assign(size, { w, h });
    canvas.width = Math.round(w * dpr);
    canvas.height = Math.round(h * dpr);
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
    if (!view.moved) chooseView();
    draw();
  });
  resizes.observe(find('.map-view'));

  // A theme is applied as custom properties on the document root.
  const themeChanges = new MutationObserver(() => {
    if (!alive()) {
      themeChanges.disconnect();
      return;
    }
    const next = themePalette();
    if (next.key === palette.key) return;
    palette = next;
    requestDraw();
  });
  themeChanges.observe(document.documentElement, { attributes: true, attributeFilter: ['style', 'class'] });

  // The shell's event, as the speedwalk bar has it; an ended instance stops listening at the next.
  let stopListening = null;
  window.__SHELL__?.event.listen('speedwalk-progress', (event) => {
    if (alive()) onWalkProgress(event);
    else stopListening?.();
  }).then((unlisten) => {
    stopListening = unlisten;
  }, () => {});
}

client.on('gmcp', ({ module, data }) => {
  if (module === 'room.info' && data && typeof data === 'object' && !Array.isArray(data)) enterRoom(data);
});
client.bus.subscribe('map.goto', (data) => {
  if (typeof data?.roomId === 'string') showRoom(data.roomId);
});
client.bus.subscribe('map.walk', (data) => {
  if (typeof data?.roomId === 'string') walkTo(data.roomId);
});
if (client.room.identifier) enterRoom(client.room);
