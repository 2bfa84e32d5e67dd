// An area of the map as the panel draws it, built from the map database's rows: its rooms, one
// segment per pair of rooms joined by any exit, one stub per exit that leaves the area, and the
// usual distance between neighbours. Everything is in map units; where a room lands on the
// canvas belongs to the view. Pure: no page, no canvas; any thread.

// Where an exit's last word points on the map: up is drawn north-east and down south-west.
const COMPASS = {
  north: [0, -1], n: [0, -1], south: [0, 1], s: [0, 1], east: [1, 0], e: [1, 0], west: [-1, 0], w: [-1, 0],
  northeast: [1, -1], ne: [1, -1], northwest: [-1, -1], nw: [-1, -1],
  southeast: [1, 1], se: [1, 1], southwest: [-1, 1], sw: [-1, 1],
  up: [1, -1], u: [1, -1], down: [-1, 1], d: [-1, 1],
};

const lastWord = (exit) => String(exit).trim().toLowerCase().split(/\s+/).at(-1);

// 'up', 'down' or null for an exit command.
export function verticalOf(exit) {
  const word = lastWord(exit);
  if (word === 'up' || word === 'u') return 'up';
  if (word === 'down' || word === 'd') return 'down';
  return null;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

function boundingBox(rooms) {
  if (rooms.length === 0) return { x0: 0, y0: 0, x1: 0, y1: 0 };
  const box = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
  for (const { x, y } of rooms) {
    box.x0 = Math.min(box.x0, x);
    box.y0 = Math.min(box.y0, y);
    box.x1 = Math.max(box.x1, x);
    box.y1 = Math.max(box.y1, y);
  }
  return box;
}

// The unit direction a stub leaves its room in: the exit's compass word, else away from the
// area's middle, else north.
function stubDirection(exit, room, middle) {
  let [dx, dy] = COMPASS[lastWord(exit)] ?? [room.x - middle[0], room.y - middle[1]];
  if (dx === 0 && dy === 0) dy = -1;
  const length = Math.hypot(dx, dy);
  return [dx / length, dy / length];
}

// The area of map `mapId` from its room rows ({room_id, room_short, xpos, ypos}) and the exit
// rows of its rooms ({room_id, connect_id, exit}). Rooms are {id, name, x, y, up, down}, the
// first row of an id winning; `index` maps a room id to its place in `rooms`. A segment joins
// rooms `a` < `b` (places in `rooms`) with `ways` 1 (a to b), 2 (b to a) or 3 (both), and
// `vertical` when an up or down exit joins them. A stub is an exit from room `room` (a place)
// to `targetId` outside the area, leaving in the unit direction (dx, dy). `exitsFrom` maps a
// room id to its exits [{exit, to}]; `box` bounds the rooms; `spacing` is the median length of
// the segments (the usual distance between neighbours), else the mean room distance, else 1.
export function buildArea(mapId, roomRows, exitRows) {
  const rooms = [];
  const index = new Map();
  for (const row of roomRows) {
    if (index.has(row.room_id)) continue;
    index.set(row.room_id, rooms.length);
    rooms.push({ id: row.room_id, name: row.room_short, x: row.xpos, y: row.ypos, up: false, down: false });
  }
  const pairs = new Map();
  const leaving = [];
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
      leaving.push({ room: from, targetId: row.connect_id, exit: row.exit });
      continue;
    }
    const [a, b] = from < to ? [from, to] : [to, from];
    const key = a * rooms.length + b;
    let segment = pairs.get(key);
    if (!segment) {
      segment = { a, b, ways: 0, vertical: false };
      pairs.set(key, segment);
    }
    segment.ways |= from < to ? 1 : 2;
    if (vertical) segment.vertical = true;
  }
  const box = boundingBox(rooms);
  const segments = [...pairs.values()];
  const lengths = segments
    .map(({ a, b }) => Math.max(Math.abs(rooms[a].x - rooms[b].x), Math.abs(rooms[a].y - rooms[b].y)))
    .filter((d) => d > 0);
  const spread = Math.sqrt(((box.x1 - box.x0) * (box.y1 - box.y0)) / Math.max(rooms.length, 1));
  const spacing = lengths.length > 0 ? median(lengths) : spread || 1;
  const middle = [(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2];
  const stubs = leaving.map((stub) => {
    const [dx, dy] = stubDirection(stub.exit, rooms[stub.room], middle);
    return { ...stub, dx, dy };
  });
  return { mapId, rooms, index, segments, stubs, exitsFrom, box, spacing };
}
