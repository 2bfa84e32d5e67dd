// The map panel at any size and density, read back from its canvas: names sized from their
// measured text and the room around them and kept inside the canvas, the village whole in a
// short docked panel, a crisp canvas after a change of pixel density, texts that read at 4.5:1
// on every built-in theme, controls in the panels' scaled font, a walk asked for while the game
// is not connected; and on a generated area of 1,000 rooms, a far room brought into view, an
// exit to another area showing past the marker of the room you are in, the zoom stopping where
// rooms stay apart, and a room the map lacks shown as the game describes it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { contrastRatio } from '../../web/modules/theme-values.js';
import { connectAndLogin, openSession, typeCommand, waitForOutput } from './output_session.mjs';
import { MAP, SEARCH, mapFrame, pointOf, villageRoom } from './map_support.mjs';
import { waitUntil } from './support.mjs';

const SQUARE = villageRoom(1);
const GARDEN = villageRoom(4);

const mapStarted = (page) => page.waitForFunction(
  () => window.__korvathPlugins['builtin-map']?.eventHandlers.gmcp.length > 0,
);
const invoke = (page, command, args) => page.evaluate(([c, a]) => window.__SHELL__.core.invoke(c, a), [command, args]);
// What another part of the page asks of the map: "map.goto" or "map.walk" to a room.
const publish = (page, topic, roomId) => page.evaluate(
  ([t, id]) => window.__korvathPlugins['builtin-map'].client.bus.publish(t, { roomId: id }),
  [topic, roomId],
);
// Waits until the map's status line starts with `text`; answers the whole line.
async function statusStarts(page, text) {
  const line = `${MAP} .map-status`;
  await page.waitForFunction(([sel, t]) => document.querySelector(sel).textContent.startsWith(t), [line, text]);
  return page.$eval(line, (s) => s.textContent);
}
// Waits until the map's header shows `name`, as the room you are in or as one you look at.
const mapShows = (page, name, here) => page.waitForFunction(([sel, n, state]) => {
  const root = document.querySelector(sel);
  return root.querySelector('.map-room-name').textContent === n && root.querySelector('.map-state').textContent === state;
}, [MAP, name, here ? 'You are in' : 'Viewing']);

// Waits until two frames a couple of animation frames apart are the same: the map has drawn
// what the last change asked for.
async function settled(page) {
  let last = null;
  await waitUntil(async () => {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const now = JSON.stringify(await mapFrame(page));
    const same = now === last;
    last = now;
    return same;
  }, 'the map to settle');
  return JSON.parse(last);
}


// Colours [r, g, b] of canvas points given in CSS pixels.
function coloursAt(page, points) {
  return page.$eval(`${MAP} .map-canvas`, (c, list) => {
    const ratio = c.width / c.clientWidth;
    const context = c.getContext('2d');
    const at = (v) => Math.floor(v * ratio);
    return list.map(([x, y]) => [...context.getImageData(at(x), at(y), 1, 1).data.slice(0, 3)]);
  }, points);
}

const hex = (rgb) => `#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
const cssHex = (text) => hex(text.match(/\d+/g).slice(0, 3).map(Number));
const same = (a, b) => a.every((v, i) => v === b[i]);

// The panel's colour [r, g, b], which the map's background is.
const panelColour = (page) => page.$eval(MAP, (p) => getComputedStyle(p).getPropertyValue('--bg-secondary').trim())
  .then((value) => [1, 3, 5].map((i) => parseInt(value.slice(i, i + 2), 16)));

// How far from `from` along the unit step (dx, dy) drawn pixels reach without a gap of more
// than `gap` px of panel colour, up to `most` px.
async function reach(page, from, [dx, dy], most, gap = 2) {
  const points = Array.from({ length: most + 1 }, (_, i) => [from[0] + dx * i, from[1] + dy * i]);
  const panel = await panelColour(page);
  const colours = await coloursAt(page, points);
  let last = 0;
  for (let i = 0; i <= most && i - last <= gap + 1; i++) if (!same(colours[i], panel)) last = i;
  return last;
}

describe('the map panel on the village', { timeout: 300000 }, () => {
  let session;
  let page;
  let village; // the village's rooms by id, from the map database

  const floatMap = (left, top, width, height) => page.evaluate(([l, t, w, h]) => {
    window.__korvathFloatPanel('builtin-map');
    const panel = document.querySelector('[data-floating="builtin-map"]');
    Object.assign(panel.style, { left: `${l}px`, top: `${t}px`, width: `${w}px`, height: `${h}px` });
  }, [left, top, width, height]);

  before(async () => {
    session = await openSession({ builtinPlugins: true });
    page = session.page;
    await mapStarted(page);
    const { map_id: mapId } = await invoke(page, 'vorl_lookup_room', { roomId: SQUARE });
    village = Object.fromEntries((await invoke(page, 'vorl_get_area', { mapId })).map((room) => [room.room_id, room]));
    await page.waitForFunction(
      () => document.querySelector('[data-floating="builtin-search"], [data-dock-window="builtin-search"]'),
    );
    await connectAndLogin(session, 'Rover');
    await mapShows(page, village[SQUARE].room_short, true);
  });

  after(async () => {
    await session?.close();
  });

  test('at 1200x720 and UI scale 1.5 names are cut only where their room is too small and never cross the edge', async () => {
    await page.setViewportSize({ width: 1200, height: 720 });
    await page.evaluate(() => window.__korvathApplyUiScale(1.5));
    const measured = (texts, font) => page.evaluate(([list, f]) => {
      const context = document.createElement('canvas').getContext('2d');
      context.font = f;
      return list.map((t) => context.measureText(t).width);
    }, [texts, font]);
    // Every name inside the canvas and drawn there, under its room; a shortened one only where
    // its whole text would not fit between what lies beside it on its line (other names, rooms
    // and the canvas edges), less the gaps the map keeps. Answers the names by room.
    const GAPS = 32;
    const checkNames = async (where) => {
      await page.waitForFunction(
        (sel) => document.querySelector(`${sel} .map-canvas`).getContext('2d').font.startsWith('17px'), MAP,
      );
      const f = await settled(page);
      const rooms = Object.values(village).map((r) => ({ ...r, at: pointOf(f, r.xpos, r.ypos) }));
      const texts = await measured(f.names.map(([text]) => text), f.font);
      const wholes = await measured(rooms.map((r) => r.room_short), f.font);
      const byRoom = {};
      for (const [i, [text, left, top, width, height]] of f.names.entries()) {
        const label = `${where}: "${text}" at ${left},${top} ${width}x${height} in ${f.w}x${f.h}`;
        assert.ok(left >= 0 && top >= 0 && left + width <= f.w + 1e-9 && top + height <= f.h + 1e-9, label);
        const above = rooms.filter((r) => r.at[0] >= left && r.at[0] <= left + width && r.at[1] < top);
        const owner = rooms.indexOf(above.reduce((low, r) => (low && low.at[1] > r.at[1] ? low : r), null));
        assert.ok(owner >= 0, `${label}: under a room`);
        byRoom[rooms[owner].room_id] = text;
        assert.ok(await inked(left, top, width, height), `${label}: drawn`);
        if (text === rooms[owner].room_short) continue;
        assert.ok(text.endsWith('…'), label);
        const x = rooms[owner].at[0];
        const onLine = (a0, a1) => a0 < top + height && top < a1;
        const otherNames = f.names.filter((_, j) => j !== i).filter(([, , t, , h]) => onLine(t, t + h));
        const beside = [
          ...otherNames.flatMap(([, l, , w]) => [l, l + w]),
          ...rooms.filter((r, j) => j !== owner && onLine(r.at[1], r.at[1] + 1)).map((r) => r.at[0]),
        ];
        const free = Math.min(f.w, ...beside.filter((v) => v > x)) - Math.max(0, ...beside.filter((v) => v < x));
        const whole = wholes[owner] + (width - texts[i]);
        assert.ok(whole > free - GAPS, `${label}: the whole name "${rooms[owner].room_short}" (${whole} px) had ${free} px`);
      }
      return byRoom;
    };
    // Whether the canvas has pixels of another colour than the panel inside a rectangle.
    const inked = (left, top, width, height) => page.$eval(`${MAP} .map-canvas`, (c, [l, t, w, h]) => {
      const ratio = c.width / c.clientWidth;
      const context = c.getContext('2d');
      const value = getComputedStyle(c).getPropertyValue('--bg-secondary').trim();
      const panel = [1, 3, 5].map((i) => parseInt(value.slice(i, i + 2), 16));
      const box = [Math.ceil(l * ratio), Math.ceil(t * ratio), Math.floor(w * ratio) - 1, Math.floor(h * ratio) - 1];
      const { data } = context.getImageData(...box);
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] !== panel[0] || data[i + 1] !== panel[1] || data[i + 2] !== panel[2]) return true;
      }
      return false;
    }, [left, top, width, height]);

    await page.evaluate(() => window.__korvathLayout.addPanelToZone('builtin-map', 'left'));
    await checkNames('docked left');
    await floatMap(40, 60, 400, 400);
    await checkNames('floating 400x400');
    // Room enough: every name whole.
    await floatMap(40, 60, 760, 620);
    const names = await checkNames('floating 760x620');
    assert.deepEqual(Object.entries(names).sort(), Object.values(village).map((r) => [r.room_id, r.room_short]).sort());
    // The panels' controls take the panel's scaled font, not the browser's default for controls.
    for (const root of [MAP, SEARCH]) {
      const sizes = await page.$eval(root, (panel) => [panel.firstElementChild, ...panel.querySelectorAll('button, input, select')]
        .map((e) => getComputedStyle(e).fontSize));
      assert.deepEqual(sizes.slice(1), sizes.slice(1).map(() => sizes[0]), root);
    }

    await page.evaluate(() => window.__korvathApplyUiScale(1));
    await page.setViewportSize({ width: 1200, height: 800 });
  });

  test('docked at 800x500 and in a small window the village lies inside the canvas, the panel not overflowing', async () => {
    const placements = [
      ['docked at 800x500', async () => {
        await page.setViewportSize({ width: 800, height: 500 });
        await page.evaluate(() => window.__korvathLoadPreset('docked-right'));
        await page.waitForFunction((sel) => document.querySelector(sel)?.closest('[data-dock-window]'), MAP);
      }],
      ['floating 260x200', () => floatMap(40, 60, 260, 200)],
    ];
    for (const [where, place] of placements) {
      await place();
      const f = await settled(page);
      assert.ok(f.h < 90, `${where}: a short canvas, ${f.w}x${f.h}`);
      // Each room drawn, and nothing drawn touches the canvas edge.
      const centres = Object.values(village).map((r) => pointOf(f, r.xpos, r.ypos));
      const edge = [];
      for (let x = 0; x < f.w; x++) edge.push([x, 0], [x, f.h - 1]);
      for (let y = 0; y < f.h; y++) edge.push([0, y], [f.w - 1, y]);
      const panel = await panelColour(page);
      const colours = await coloursAt(page, [...centres, ...edge]);
      centres.forEach((at, i) => assert.ok(!same(colours[i], panel), `${where}: room ${i} drawn at ${at}`));
      assert.deepEqual(colours.slice(centres.length).filter((c) => !same(c, panel)), [], where);
      const panelFits = await page.$eval(MAP, (p) => p.scrollHeight <= p.clientHeight && p.scrollWidth <= p.clientWidth);
      assert.equal(panelFits, true, where);
    }
    // The re-centre button's sign is drawn at a readable size.
    const sign = await page.$eval(`${MAP} .map-recentre svg`, (s) => s.getBoundingClientRect().width);
    assert.ok(sign >= 14, `${sign} px`);
    await page.setViewportSize({ width: 1200, height: 800 });
  });

  test('a change of pixel density draws the canvas again at the new density', async () => {
    await floatMap(40, 60, 400, 400);
    const before1 = await settled(page);
    assert.equal(before1.ratio, 1);
    const cdp = await page.context().newCDPSession(page);
    try {
      // The density changes; the window's width moves a pixel so the page looks at its media
      // queries again, as a move to another screen does. The floating panel keeps its size.
      const metrics = { width: 1201, height: 800, deviceScaleFactor: 2, mobile: false };
      await cdp.send('Emulation.setDeviceMetricsOverride', metrics);
      await waitUntil(async () => (await mapFrame(page)).ratio === 2, 'the canvas to take the new density');
      const after2 = await settled(page);
      assert.deepEqual([after2.w, after2.h], [before1.w, before1.h]);
      assert.deepEqual([after2.width, after2.height], [2 * before1.w, 2 * before1.h]);
      // Drawn at the new size: the marker of your room at its place.
      const [marker] = await coloursAt(page, [pointOf(after2, village[SQUARE].xpos, village[SQUARE].ypos)]);
      assert.ok(!same(marker, await panelColour(page)));
    } finally {
      await cdp.send('Emulation.clearDeviceMetricsOverride');
      await cdp.detach();
      await page.setViewportSize({ width: 1200, height: 800 });
    }
    await waitUntil(async () => (await mapFrame(page)).ratio === 1, 'the canvas to go back to density 1');
  });

  test('map and search texts read at 4.5:1 on every theme; a route length stands apart; where an item lies shows', async () => {
    await page.evaluate(() => window.__korvathLayout.addPanelToZone('builtin-search', 'right'));
    const search = async (kind, query) => {
      await page.$eval(`${SEARCH} .search-kind`, (s, k) => { s.value = k; }, kind);
      await page.$eval(`${SEARCH} .search-query`, (i, q) => { i.value = q; }, query);
      await page.$eval(`${SEARCH} .search-form`, (f) => f.requestSubmit());
      await page.waitForFunction(
        (sel) => document.querySelector(`${sel} .search-status`).textContent.endsWith('found.'), SEARCH,
      );
    };
    const sellers = async (count) => {
      await page.click(`${SEARCH} .search-sellers`);
      await page.waitForFunction(
        ([sel, n]) => document.querySelectorAll(`${sel} .search-result .search-where`).length === n, [SEARCH, count],
      );
      return page.$$eval(`${SEARCH} .search-result .search-where`, (w) => w.map((x) => x.textContent));
    };
    await search('items', 'key');
    assert.deepEqual(await sellers(4),
      ['Value: 30', 'Weight: 0.2', 'Nobody sells it.', 'On the ground in The Moonlit Garden.']);
    await search('items', 'lantern');
    assert.deepEqual(await sellers(3), ['Value: 12', 'Weight: 3', 'Price: 12']);
    assert.equal(await page.$eval(`${SEARCH} .search-distance`, (d) => d.textContent), '1 step');
    assert.equal(await page.$eval(`${SEARCH} .search-distance`, (d) => getComputedStyle(d, '::before').content), '"· "');

    const themes = await page.evaluate(() => Object.entries(window.__korvathGetThemes())
      .filter(([, theme]) => theme.builtin)
      .map(([id, { variables }]) => [id, variables['--bg-secondary'], variables['--bg-input']]));
    assert.equal(themes.length, 21);
    const texts = [
      `${MAP} .map-status`, `${MAP} .map-state`,
      `${SEARCH} .search-status`, `${SEARCH} .search-distance`, `${SEARCH} .search-where`,
    ];
    const colours = () => page.evaluate(
      (list) => list.map((sel) => getComputedStyle(document.querySelector(sel)).color), texts,
    );
    const failures = [];
    const check = (id, what, colour, background) => {
      const ratio = contrastRatio(cssHex(colour), background);
      if (ratio < 4.5) failures.push(`${id}: ${what} ${colour} at ${ratio.toFixed(2)}:1`);
    };
    // Looking at another room, the header's word is in the accent colour on the input colour.
    await publish(page, 'map.goto', GARDEN);
    await mapShows(page, village[GARDEN].room_short, false);
    for (const [id, panel, input] of themes) {
      await page.evaluate((themeId) => window.__korvathApplyTheme(themeId), id);
      await page.waitForFunction(
        ([sel, value]) => getComputedStyle(document.querySelector(sel)).getPropertyValue('--bg-secondary').trim() === value,
        [MAP, panel],
      );
      const [status, , ...search] = await colours();
      check(id, 'map status', status, panel);
      search.forEach((colour, i) => check(id, texts[i + 2], colour, panel));
      check(id, 'viewing', await page.$eval(`${MAP} .map-state`, (s) => getComputedStyle(s).color), input);
    }
    await page.evaluate(() => window.__korvathApplyTheme('midnight'));
    await page.click(`${MAP} .map-here`);
    await mapShows(page, village[SQUARE].room_short, true);
    for (const [id, panel] of themes.filter(([theme]) => ['midnight', 'solarized-light'].includes(theme))) {
      await page.evaluate((themeId) => window.__korvathApplyTheme(themeId), id);
      const youAreIn = async () => contrastRatio(cssHex((await colours())[1]), panel);
      await waitUntil(async () => (await youAreIn()) >= 4.5, `"You are in" to read on ${id}`);
    }
    await page.evaluate(() => window.__korvathApplyTheme('midnight'));
    assert.deepEqual(failures, []);
  });

  test('a walk asked for while the game is not connected says so, and one running stops with the connection', async () => {
    const settings = await invoke(page, 'get_settings', {});
    await invoke(page, 'save_settings', { newSettings: { ...settings, speedwalk_delay_ms: 5000 } });
    try {
      // From the store to the garden: two steps, the second long after the first.
      await typeCommand(page, 'north');
      await mapShows(page, village[villageRoom(2)].room_short, true);
      await publish(page, 'map.walk', GARDEN);
      assert.equal(await statusStarts(page, 'Walking'), 'Walking 2 steps…');
      await mapShows(page, village[SQUARE].room_short, true);
      await invoke(page, 'disconnect', {});
      await waitForOutput(page, 'Disconnected.');
      assert.equal(await statusStarts(page, 'Walk stopped'), 'Walk stopped: the game is not connected.');

      await publish(page, 'map.goto', GARDEN);
      await mapShows(page, village[GARDEN].room_short, false);
      const sent = session.game.sent().length;
      await page.click(`${MAP} .map-walk`);
      assert.equal(await statusStarts(page, 'Not connected'), 'Not connected: connect to the game to walk there.');
      assert.equal(session.game.sent().length, sent);
    } finally {
      await invoke(page, 'save_settings', { newSettings: settings });
    }
  });
});

// A map file with one area of `columns` x `rows` rooms 12 units apart (map 1), joined east,
// west, north and south, whose north-east corner leads north to a room of map 2.
function writeLargeArea(file, columns, rows) {
  const cell = 12;
  const id = (c, r) => `L-${c}-${r}`;
  const lines = [
    'CREATE TABLE rooms (room_id TEXT, map_id INTEGER, xpos INTEGER, ypos INTEGER, room_short TEXT, room_type TEXT);',
    'CREATE TABLE room_exits (room_id TEXT, connect_id TEXT, exit TEXT, guessed INTEGER);',
    'CREATE TABLE npc_info (npc_id TEXT, map_id INTEGER, npc_name TEXT, room_id TEXT);',
    'CREATE TABLE npc_items (npc_id TEXT, item_name TEXT, sale_price NUMERIC, special_note TEXT);',
    'CREATE TABLE shop_items (room_id TEXT, item_name TEXT, sale_price NUMERIC);',
    'CREATE TABLE items (item_name TEXT, description TEXT, weight NUMERIC, dollar_value NUMERIC, special_find_note TEXT);',
    'BEGIN;',
  ];
  const exit = (from, to, word) => lines.push(`INSERT INTO room_exits VALUES ('${from}', '${to}', '${word}', 0);`);
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < columns; c++) {
      lines.push(`INSERT INTO rooms VALUES ('${id(c, r)}', 1, ${c * cell}, ${r * cell}, 'Room ${c},${r}', 'outside');`);
      if (c > 0) exit(id(c - 1, r), id(c, r), 'east');
      if (c > 0) exit(id(c, r), id(c - 1, r), 'west');
      if (r > 0) exit(id(c, r - 1), id(c, r), 'south');
      if (r > 0) exit(id(c, r), id(c, r - 1), 'north');
    }
  }
  lines.push("INSERT INTO rooms VALUES ('M-0', 2, 0, 0, 'Beyond the north gate', 'outside');");
  exit(id(columns - 1, 0), 'M-0', 'north');
  exit('M-0', id(columns - 1, 0), 'south');
  lines.push('COMMIT;');
  execFileSync('sqlite3', [file], { input: lines.join('\n') });
  return { id, cell };
}

describe('the map panel on a large generated area', { timeout: 300000 }, () => {
  let session;
  let page;
  let folder;
  let grid;
  const CORNER = 'L-39-0';

  // The room you are in, as the game's GMCP "room.info" would say it.
  const enter = (data) => page.evaluate((room) => {
    for (const handler of window.__korvathPlugins['builtin-map'].eventHandlers.gmcp) {
      handler({ module: 'room.info', data: room });
    }
  }, data);

  before(async () => {
    session = await openSession({ builtinPlugins: true });
    page = session.page;
    folder = mkdtempSync(path.join(tmpdir(), 'korvath-large-map-'));
    const file = path.join(folder, '_vorlmap_database.db');
    grid = writeLargeArea(file, 40, 25);
    await mapStarted(page);
    await invoke(page, 'set_vorl_db_path', { path: file });
    await page.waitForFunction(
      () => document.querySelector('[data-floating="builtin-map"], [data-dock-window="builtin-map"]'),
    );
    await page.evaluate(() => {
      window.__korvathFloatPanel('builtin-map');
      const panel = document.querySelector('[data-floating="builtin-map"]');
      Object.assign(panel.style, { left: '40px', top: '60px', width: '400px', height: '400px' });
    });
    await enter({ identifier: CORNER });
    await mapShows(page, 'Room 39,0', true);
  });

  after(async () => {
    await session?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // How far drawn pixels reach from a room's middle along the diagonal, up to `most` px, over
  // gaps of up to 4 px.
  const diagonal = async (f, c, r, most) => reach(page, pointOf(f, c * grid.cell, r * grid.cell), [1, -1], most, 4);

  test('a room shown far away comes into view with its ring, and the marker stays on the room you are in', async () => {
    const home = await settled(page);
    assert.ok(home.scale * grid.cell < 60, 'the area is shown in part');
    await publish(page, 'map.goto', grid.id(6, 20));
    await mapShows(page, 'Room 6,20', false);
    const f = await settled(page);
    const [x, y] = pointOf(f, 6 * grid.cell, 20 * grid.cell);
    assert.ok(x > 0 && y > 0 && x < f.w && y < f.h, `Room 6,20 at ${x},${y} in ${f.w}x${f.h}`);
    // The ring reaches further from the shown room than from its plain neighbour; both rooms
    // have a room's colour in the middle, not the marker's.
    assert.ok(await diagonal(f, 6, 20, 14) > await diagonal(f, 7, 20, 14));
    const [shown, plain] = await coloursAt(page, [[x, y], pointOf(f, 7 * grid.cell, 20 * grid.cell)]);
    assert.deepEqual(shown, plain);

    await page.click(`${MAP} .map-here`);
    await mapShows(page, 'Room 39,0', true);
    const back = await settled(page);
    const [mine, next] = await coloursAt(page, [pointOf(back, 39 * grid.cell, 0), pointOf(back, 38 * grid.cell, 0)]);
    assert.ok(!same(mine, next), 'your room is marked');
  });

  test('an exit to another area shows past the marker of the room you are in', async () => {
    const f = await settled(page);
    const corner = pointOf(f, 39 * grid.cell, 0);
    // East of the corner lies nothing but the marker; north, the way out of the area.
    const east = await reach(page, corner, [1, 0], 60);
    const north = await reach(page, corner, [0, -1], 60);
    assert.ok(east > 4, `the marker reaches ${east} px`);
    assert.ok(north >= east + 10, `the exit reaches ${north} px, the marker ${east} px`);
  });

  test('zooming out stops where rooms stay apart', async () => {
    const box = await page.locator(`${MAP} .map-canvas`).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 12; i++) await page.mouse.wheel(0, 800);
    const apart = async () => (await mapFrame(page)).scale * grid.cell;
    await waitUntil(async () => Math.abs((await apart()) - 8) < 1e-9, 'the zoom to stop at 8 px apart');
    const f = await settled(page);
    // Between two neighbours' boxes the panel shows.
    const [a, b] = [pointOf(f, 20 * grid.cell, 10 * grid.cell), pointOf(f, 21 * grid.cell, 10 * grid.cell)];
    const [between] = await coloursAt(page, [[(a[0] + b[0]) / 2, a[1] - 3]]);
    assert.deepEqual(between, await panelColour(page));
  });

  test('a room the map does not hold shows with the name and exits the game gives', async () => {
    await enter({ identifier: 'nowhere', name: 'A Lost Glade', exits: { n: 'x', climb: 'y' } });
    await mapShows(page, 'A Lost Glade', true);
    assert.equal(await statusStarts(page, 'This room'), 'This room is not on the map.');
    assert.deepEqual(await page.$$eval(`${MAP} .map-exit`, (b) => b.map((x) => x.textContent)), ['Go n', 'Go climb']);
    assert.equal(await page.isHidden(`${MAP} .map-walk`), true);
    await enter({ identifier: CORNER });
    await mapShows(page, 'Room 39,0', true);
  });
});
