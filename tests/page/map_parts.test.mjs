// The map plugin's pure parts without a canvas: an area from the map database's rows, the view
// the map chooses for an area and a canvas (whole and inside the canvas with its names, or in
// part around the focus room), the zoom limits, and where names go and how they are shortened.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { buildArea, verticalOf } from '../../builtin-plugins/builtin-map/map-area.js';
import {
  labelRoom, layOutLabels, nameFitter, patchHeight, patchLeft, shortened,
} from '../../builtin-plugins/builtin-map/map-labels.js';
import {
  chooseView, COMFORT, FIT_LEAST, inSight, LABELS_FROM, project, roomGeometry, toScreen, ZOOM_LEAST, ZOOM_MOST,
  zoomedView,
} from '../../builtin-plugins/builtin-map/map-view.js';

const room = (id, x, y, name = `Room ${id}`) => ({ room_id: id, room_short: name, xpos: x, ypos: y });
const exit = (from, to, word) => ({ room_id: from, connect_id: to, exit: word });

// The sample game's village: five rooms 20 units apart, the tower up from the square.
const VILLAGE_ROOMS = [
  room('square', 0, 0, 'The Village Square'), room('store', 0, -20, 'The General Store'),
  room('inn', 20, 0, 'The Drowsy Inn'), room('garden', 0, 20, 'The Moonlit Garden'),
  room('tower', 20, -20, 'The Bell Tower'),
];
const VILLAGE_EXITS = [
  exit('square', 'store', 'north'), exit('store', 'square', 'south'), exit('square', 'inn', 'east'),
  exit('inn', 'square', 'west'), exit('square', 'garden', 'south'), exit('garden', 'square', 'north'),
  exit('square', 'tower', 'up'), exit('tower', 'square', 'down'),
];
const village = () => buildArea(1, VILLAGE_ROOMS, VILLAGE_EXITS);

// A grid of `columns` x `rows` rooms `cell` units apart, joined east-west and north-south.
function grid(columns, rows, cell) {
  const rooms = [];
  const exits = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < columns; c++) {
      rooms.push(room(`${c},${r}`, c * cell, r * cell));
      if (c > 0) exits.push(exit(`${c - 1},${r}`, `${c},${r}`, 'east'), exit(`${c},${r}`, `${c - 1},${r}`, 'west'));
      if (r > 0) exits.push(exit(`${c},${r - 1}`, `${c},${r}`, 'south'), exit(`${c},${r}`, `${c},${r - 1}`, 'north'));
    }
  }
  return buildArea(2, rooms, exits);
}

// Names 7 px a character: these parts take any measure.
const measure = (text) => 7 * text.length;

describe('an area from the map rows', () => {
  test('one segment per joined pair with its directions, stubs for exits that leave, the usual spacing', () => {
    const area = buildArea(3, [...VILLAGE_ROOMS, room('square', 99, 99, 'A second row of the square')], [
      ...VILLAGE_EXITS, exit('inn', 'cellar', 'climb down'), exit('garden', 'forest', 'gate'),
      exit('store', 'inn', 'slide'), exit('square', 'square', 'wait'), exit('elsewhere', 'square', 'east'),
    ]);
    assert.equal(area.rooms.length, 5);
    assert.deepEqual(area.rooms[0], { id: 'square', name: 'The Village Square', x: 0, y: 0, up: true, down: false });
    assert.equal(area.rooms[area.index.get('tower')].down, true);
    const places = (a, b) => [area.index.get(a), area.index.get(b)].sort().join();
    const pair = (a, b) => area.segments.find((s) => [s.a, s.b].sort().join() === places(a, b));
    assert.deepEqual({ ...pair('square', 'tower') }, { a: 0, b: 4, ways: 3, vertical: true });
    assert.equal(pair('store', 'inn').ways, 1);
    assert.equal(pair('store', 'inn').vertical, false);
    assert.equal(area.segments.length, 5);
    // Out of the area: down is drawn south-west; a word without a direction points away from
    // the area's middle.
    const [cellar, forest] = area.stubs;
    assert.deepEqual([cellar.room, cellar.targetId], [2, 'cellar']);
    assert.ok(Math.abs(cellar.dx + Math.SQRT1_2) < 1e-12 && Math.abs(cellar.dy - Math.SQRT1_2) < 1e-12);
    assert.deepEqual([forest.room, forest.targetId], [3, 'forest']);
    assert.ok(Math.abs(forest.dx + 1 / Math.sqrt(5)) < 1e-12 && Math.abs(forest.dy - 2 / Math.sqrt(5)) < 1e-12,
      'away from the middle of the area');
    assert.equal(area.spacing, 20);
    assert.deepEqual(area.box, { x0: 0, y0: -20, x1: 20, y1: 20 });
    assert.deepEqual(area.exitsFrom.get('inn'), [{ exit: 'west', to: 'square' }, { exit: 'climb down', to: 'cellar' }]);
  });

  test('rooms hold map units only, and an area without exits still has a spacing', () => {
    assert.deepEqual(Object.keys(village().rooms[0]).sort(), ['down', 'id', 'name', 'up', 'x', 'y']);
    const lone = buildArea(4, [room('a', 0, 0), room('b', 30, 30)], []);
    assert.equal(lone.spacing, Math.sqrt((30 * 30) / 2));
    assert.equal(buildArea(5, [room('a', 5, 5)], []).spacing, 1);
    assert.deepEqual(['up', 'U', 'climb down', 'd', 'north', 'upstairs'].map(verticalOf),
      ['up', 'up', 'down', 'down', null, null]);
  });
});

describe('the view the map chooses', () => {
  const labels = (fontSize = 11) => labelRoom(
    roomGeometry(LABELS_FROM).half, patchHeight(fontSize), measure('The Moonlit Garden'),
  );
  // Where each room's box (with the ring of the room you are in) and name patch land.
  const boxesInside = (area, view, size) => area.rooms.every((r) => {
    const [x, y] = toScreen(view, size, r.x, r.y);
    const { reach } = roomGeometry(area.spacing * view.scale);
    return x - reach >= 0 && y - reach >= 0 && x + reach <= size.w && y + reach <= size.h;
  });

  test('a small area fits whole, margins shrinking with the canvas, every room with its ring inside', () => {
    const sizes = [{ w: 284, h: 58 }, { w: 260, h: 120 }, { w: 331, h: 152 }, { w: 380, h: 303 }, { w: 1000, h: 700 }];
    for (const size of sizes) {
      const view = chooseView(village(), size, null, labels());
      const spacing = 20 * view.scale;
      assert.ok(spacing >= FIT_LEAST, `${size.w}x${size.h}: ${spacing} px apart`);
      assert.ok(boxesInside(village(), view, size), `${size.w}x${size.h}: rooms inside`);
    }
    // The short docked panel: neighbours well over FIT_LEAST apart.
    assert.ok(chooseView(village(), { w: 284, h: 58 }, null, labels()).scale * 20 >= 17);
  });

  test('with names, the bottom and side margins hold them, and names wider than the usual spacing get room', () => {
    const size = { w: 400, h: 420 };
    for (const fontSize of [11, 16]) {
      const need = labels(fontSize);
      const view = chooseView(village(), size, null, need);
      const spacing = 20 * view.scale;
      assert.ok(spacing >= LABELS_FROM && spacing >= need.widest, `font ${fontSize}: ${spacing} px apart`);
      for (const r of village().rooms) {
        const [x, y] = toScreen(view, size, r.x, r.y);
        assert.ok(y + need.depth <= size.h && x - need.side >= 0 && x + need.side <= size.w, `font ${fontSize}: ${r.name}`);
      }
    }
    // A narrow, tall panel: names drawn, those at the edges shortened rather than the area shrunk.
    assert.ok(chooseView(village(), { w: 229, h: 520 }, null, labels(16)).scale * 20 >= LABELS_FROM);
    // Too short for names below the rooms: the area fits without them, closer than names need.
    const short = chooseView(village(), { w: 331, h: 152 }, null, labels());
    assert.ok(short.scale * 20 < LABELS_FROM && short.scale * 20 > 50);
  });

  test('a large area is shown in part around the focus room, at the comfortable spacing', () => {
    const area = grid(40, 25, 12);
    const focus = area.rooms[area.index.get('33,20')];
    const view = chooseView(area, { w: 400, h: 400 }, focus, labels());
    assert.deepEqual(view, { scale: COMFORT / 12, cx: focus.x, cy: focus.y });
    assert.deepEqual(chooseView(area, { w: 400, h: 400 }, null, labels()), { scale: COMFORT / 12, cx: 234, cy: 144 });
    assert.ok(inSight(view, { w: 400, h: 400 }, focus.x, focus.y, 24));
    assert.ok(!inSight(view, { w: 400, h: 400 }, 0, 0, 24));
    const { xs, ys } = project(area.rooms, view, { w: 400, h: 400 });
    assert.deepEqual([xs[area.index.get('33,20')], ys[area.index.get('33,20')]], [200, 200]);
    assert.deepEqual([xs[area.index.get('34,20')], ys[area.index.get('34,20')]], [236, 200]);
  });

  test('the wheel zooms around the pointer and stops where rooms stay apart', () => {
    const size = { w: 400, h: 300 };
    let view = { scale: 3, cx: 100, cy: 50 };
    const before = [100 + (50 - 200) / 3, 50 + (60 - 150) / 3];
    view = zoomedView(view, size, 50, 60, 1.5, 12);
    assert.ok(Math.abs(view.cx + (50 - 200) / view.scale - before[0]) < 1e-9);
    assert.ok(Math.abs(view.cy + (60 - 150) / view.scale - before[1]) < 1e-9);
    for (let i = 0; i < 40; i++) view = zoomedView(view, size, 200, 150, 0.5, 12);
    assert.equal(view.scale * 12, ZOOM_LEAST);
    assert.ok(2 * roomGeometry(ZOOM_LEAST).half < ZOOM_LEAST, 'boxes stay apart at the farthest zoom');
    for (let i = 0; i < 40; i++) view = zoomedView(view, size, 200, 150, 2, 12);
    assert.equal(view.scale * 12, ZOOM_MOST);
  });
});

describe('names on the map', () => {
  test('a name is shortened with an ellipsis only as far as its width needs', () => {
    const cases = [
      ['The General Store', 200, 'The General Store'],
      ['The General Store', 119, 'The General Store'],
      ['The General Store', 118, 'The General Sto…'],
      ['The General Store', 104, 'The General S…'],
      ['The General Store', 70, 'The Gener…'],
      ['The General Store', 34, 'The…'],
      ['The General Store', 13, '', 'not even one character and the ellipsis'],
    ];
    for (const [text, width, expected] of cases) assert.equal(shortened(text, width, measure), expected, `${width} px`);
  });

  test('each name is measured once, and shortened again only when its room changes by a pixel', () => {
    const measured = [];
    const counting = (text) => {
      measured.push(text);
      return measure(text);
    };
    const fitter = nameFitter(['The General Store', 'The Drowsy Inn'], counting);
    assert.equal(fitter.widest(), 119);
    assert.deepEqual(fitter.fitted(0, 200), { budget: 200, text: 'The General Store', width: 119 });
    assert.deepEqual(fitter.fitted(0, 104.6), { budget: 104, text: 'The General S…', width: 98 });
    const count = measured.length;
    assert.equal(fitter.fitted(0, 104.9).text, 'The General S…');
    assert.equal(fitter.width(1), 98);
    assert.equal(measured.length, count);
  });

  const place = (rooms, size = { w: 600, h: 300 }) => layOutLabels(rooms, { half: 10, height: 18, size, edge: 2 });
  const named = (key, x, y, text, reach = 10) => ({ room: key, x, y, reach, text });
  const span = ({ from, to }) => [from, to];

  test('names side by side share the room between them, each taking what the other does not need', () => {
    // Both long: the line between them is the middle; each may take all the room on its other side.
    let [a, b] = place([named('a', 200, 100, 150), named('b', 300, 100, 150)]);
    assert.deepEqual([span(a), span(b)], [[2, 250 - 4.5], [250 + 4.5, 598]]);
    assert.equal(a.maxText, 245.5 - 2 - 4);
    // A short neighbour keeps what it needs, centred; the long name gets the rest.
    [a, b] = place([named('a', 200, 100, 150), named('b', 300, 100, 30)]);
    assert.deepEqual([span(a), span(b)], [[2, 300 - 17 - 9], [283, 598]]);
    assert.equal(patchLeft(b, 34), 283);
    // A room below the other's name is in its way; rooms far apart don't limit each other.
    [a] = place([named('a', 200, 100, 150), named('c', 240, 130, 20)]);
    assert.deepEqual(span(a), [2, 240 - 10 - 9]);
    [a] = place([named('a', 200, 100, 150), named('d', 200, 200, 150)]);
    assert.deepEqual(span(a), [2, 598]);
  });

  test('a patch sits centred under its room where its span allows, else pushed into the span', () => {
    const spanned = { x: 200, from: 2, to: 247 };
    assert.equal(patchLeft(spanned, 90), 155);
    assert.equal(patchLeft(spanned, 154), 93);
    assert.equal(patchLeft({ x: 20, from: 2, to: 232 }, 104), 2);
  });

  test('names stay inside the canvas', () => {
    const size = { w: 300, h: 140 };
    const placed = place([
      named('left', 20, 50, 100), named('right', 290, 50, 100), named('bottom', 150, 120, 100), named('top', 150, -20, 100),
      named('outside', -5, 50, 100),
    ], size);
    assert.deepEqual(placed.map((p) => p.room), ['left', 'right']);
    const [left, right] = placed;
    assert.deepEqual([span(left), span(right)], [[2, 290 - 52 - 9], [290 - 52, 298]]);
    assert.equal(patchLeft(right, 56), 298 - 56);
    for (const p of placed) assert.ok(p.top >= 2 && p.top + 18 <= size.h - 2);
  });
});
