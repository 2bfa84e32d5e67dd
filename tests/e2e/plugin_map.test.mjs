// The built-in map and search against the sample game and its shipped map: what the map canvas
// draws (rooms, exits, the room you are in, names, a walk's route) read back from its pixels and
// compared with the map database, zoom, pan and re-centre, showing a room and walking there,
// the colours on every built-in theme, and search results nearest by the walk first.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { relativeLuminance, toPickerColor } from '../../web/modules/theme-values.js';
import { connectAndLogin, openSession, typeCommand, waitForOutput } from './output_session.mjs';
import { MAP, SEARCH, mapFrame, pointOf, villageRoom } from './map_support.mjs';
import { waitUntil } from './support.mjs';

const SQUARE = villageRoom(1);
const STORE = villageRoom(2);
const INN = villageRoom(3);
const GARDEN = villageRoom(4);

const sentCount = (game, command) => game.sent().split(`${command}\r\n`).length - 1;

// The contrast ratio of two [r, g, b] colours.
function contrast(a, b) {
  const hex = (rgb) => `#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  const [light, dark] = [relativeLuminance(hex(a)), relativeLuminance(hex(b))].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

const hexRgb = (hex) => [1, 3, 5].map((i) => parseInt(toPickerColor(hex).slice(i, i + 2), 16));

describe('built-in map and search', { timeout: 300000 }, () => {
  let session;
  let page;
  let village;      // the village's rooms by id, from the map database
  let villageExits; // its exit rows

  const invoke = (command, args) => page.evaluate(([c, a]) => window.__SHELL__.core.invoke(c, a), [command, args]);
  const text = (selector) => page.$eval(selector, (e) => e.textContent);

  const frame = () => mapFrame(page);
  // The canvas point of a room in a frame.
  const at = (f, id) => pointOf(f, village[id].xpos, village[id].ypos);
  const sameColour = (a, b) => a.every((v, i) => v === b[i]);
  // Within a few levels: at a device scale other than 1 a page pixel may touch a smoothed edge.
  const nearColour = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);
  // Colours read off the canvas together with the view they were drawn with, each place one of
  // [id] (a room's middle), [id, id] (half-way between two rooms), {below: id} (of a box under a
  // room, the pixel that stands out most from the panel) or {corner: true} (the panel itself).
  const look = (places) => page.$eval(`${MAP} .map-canvas`, (c, [list, rooms]) => {
    const [scale, cx, cy] = [c.dataset.scale, c.dataset.cx, c.dataset.cy].map(Number);
    const point = (id) => [
      Math.round(c.clientWidth / 2 + (rooms[id][0] - cx) * scale),
      Math.round(c.clientHeight / 2 + (rooms[id][1] - cy) * scale),
    ];
    const context = c.getContext('2d');
    // The canvas holds device pixels: a place in page pixels is read where it was drawn.
    const ratio = c.width / c.clientWidth;
    const read = (x, y, w = 1, h = 1) => context.getImageData(Math.round(x * ratio), Math.round(y * ratio),
      Math.max(1, Math.round(w * ratio)), Math.max(1, Math.round(h * ratio))).data;
    const panel = [...read(2, 2).slice(0, 3)];
    return list.map((place) => {
      if (place.corner) return panel;
      if (place.below) {
        const [x, y] = point(place.below);
        const data = read(x - 45, y + 12, 90, 22);
        let best = panel;
        let bestDistance = -1;
        for (let i = 0; i < data.length; i += 4) {
          const distance = Math.abs(data[i] - panel[0]) + Math.abs(data[i + 1] - panel[1]) + Math.abs(data[i + 2] - panel[2]);
          if (distance > bestDistance) [best, bestDistance] = [[data[i], data[i + 1], data[i + 2]], distance];
        }
        return best;
      }
      const ends = place.map(point);
      const [x, y] = ends.length === 1 ? ends[0] : ends[0].map((v, i) => Math.round((v + ends[1][i]) / 2));
      return [...read(x, y).slice(0, 3)];
    });
  }, [places, Object.fromEntries(Object.entries(village).map(([id, r]) => [id, [r.xpos, r.ypos]]))]);
  const clickAt = async (point) => {
    const box = await page.locator(`${MAP} .map-canvas`).boundingBox();
    await page.mouse.click(box.x + point[0], box.y + point[1]);
  };
  // Waits until the map shows `id` and, being there or not, says so.
  const mapShows = (id, here) => page.waitForFunction(([sel, name, state]) => {
    const root = document.querySelector(sel);
    return root.querySelector('.map-room-name').textContent === name && root.querySelector('.map-state').textContent === state;
  }, [MAP, village[id].room_short, here ? 'You are in' : 'Viewing']);
  // Waits until the room marked as yours on the canvas is `id`: it has the marker's colour, and
  // every other room the colour of a room.
  const markedHere = async (id) => {
    const ids = Object.keys(village);
    await waitUntil(async () => {
      const colours = await look(ids.map((room) => [room]));
      const mine = colours[ids.indexOf(id)];
      const others = colours.filter((_, i) => ids[i] !== id);
      return others.every((c) => sameColour(c, others[0])) && !sameColour(mine, others[0]);
    }, `the map to mark ${village[id].room_short} as yours`);
  };

  before(async () => {
    session = await openSession({ builtinPlugins: true });
    page = session.page;
    await page.waitForFunction(() => ['builtin-map', 'builtin-search'].every((id) => window.__korvathPlugins[id]?.scriptEl));
    const { map_id: mapId } = await invoke('vorl_lookup_room', { roomId: SQUARE });
    village = Object.fromEntries((await invoke('vorl_get_area', { mapId })).map((room) => [room.room_id, room]));
    villageExits = await invoke('vorl_get_area_exits', { mapId });
    // Docked apart, once the start-up has placed the panels.
    await page.waitForFunction(() => document.querySelector('[data-floating="builtin-search"], [data-dock-window="builtin-search"]'));
    await page.evaluate(() => {
      window.__korvathLayout.addPanelToZone('builtin-map', 'left');
      window.__korvathLayout.addPanelToZone('builtin-search', 'right');
    });
    await connectAndLogin(session, 'Rover');
    await mapShows(SQUARE, true);
  });

  after(async () => {
    await session?.close();
  });

  test('the room you are in is marked and moves with you', async () => {
    assert.deepEqual((await page.evaluate(() => window.__korvathCurrentExits)).sort(), ['east', 'north', 'south', 'up']);
    await markedHere(SQUARE);
    await typeCommand(page, 'east');
    await mapShows(INN, true);
    await markedHere(INN);
    await typeCommand(page, 'west');
    await mapShows(SQUARE, true);
    await markedHere(SQUARE);
  });

  test('every room of the village is drawn, with its exits as lines and its name', async () => {
    const pairs = new Set(villageExits
      .filter((e) => e.room_id !== e.connect_id && village[e.room_id] && village[e.connect_id])
      .map((e) => [e.room_id, e.connect_id].sort().join()));
    const f = await frame();
    assert.deepEqual([f.rooms, f.exits, f.stubs, f.labels], [Object.keys(village).length, pairs.size, 0, Object.keys(village).length]);
    assert.equal(pairs.size, 4);

    // Rooms, lines between them (the solid ones: up and down are dashed), and nothing where no
    // exit runs, between the store and the inn.
    const solid = [...pairs].map((p) => p.split(',')).filter(([a, b]) => village[a].xpos === village[b].xpos || village[a].ypos === village[b].ypos);
    assert.equal(solid.length, 3);
    const [background, none, ...drawn] = await look([{ corner: true }, [STORE, INN], ...Object.keys(village).map((id) => [id]), ...solid]);
    assert.ok(nearColour(none, background), `${none} where no exit runs, on ${background}`);
    for (const colour of drawn) assert.ok(!nearColour(colour, background), `${colour} drawn on ${background}`);

    const box = await page.locator(`${MAP} .map-canvas`).boundingBox();
    const [x, y] = at(f, STORE);
    await page.mouse.move(box.x + x, box.y + y);
    await page.waitForFunction((sel) => !document.querySelector(`${sel} .map-tip`).hidden, MAP);
    assert.equal(await text(`${MAP} .map-tip`), 'The General Store');
  });

  test('the map fills its panel and follows a resize', async () => {
    const fills = () => page.$eval(MAP, (panel) => {
      const viewEl = panel.querySelector('.map-view');
      const box = viewEl.getBoundingClientRect();
      const style = getComputedStyle(viewEl);
      const px = (...names) => names.reduce((sum, name) => sum + parseFloat(style[name]), 0);
      const canvas = panel.querySelector('.map-canvas').getBoundingClientRect();
      return {
        canvas: [canvas.width, canvas.height],
        // The view's content box, which the canvas is sized to.
        view: [box.width - px('borderLeftWidth', 'borderRightWidth', 'paddingLeft', 'paddingRight'),
          box.height - px('borderTopWidth', 'borderBottomWidth', 'paddingTop', 'paddingBottom')],
        scrolls: panel.scrollHeight > panel.clientHeight,
        nameTop: panel.querySelector('.map-room-name').getBoundingClientRect().top - panel.getBoundingClientRect().top,
      };
    });
    // The canvas takes the view's size in whole pixels: less than a pixel short of it, never more.
    const fitsView = ({ canvas, view }) => canvas.every((v, i) => v <= view[i] && view[i] - v < 1);
    const before = await fills();
    assert.ok(fitsView(before), JSON.stringify(before));
    assert.equal(before.scrolls, false);
    assert.ok(before.nameTop >= 0);
    await page.setViewportSize({ width: 1100, height: 600 });
    await waitUntil(async () => {
      const now = await fills();
      return now.canvas[1] < before.canvas[1] && fitsView(now) && !now.scrolls;
    }, 'the canvas to take the smaller panel');
    const f = await frame();
    assert.equal(f.h, (await fills()).canvas[1]);
    assert.equal(f.rooms, Object.keys(village).length);
    for (const id of Object.keys(village)) {
      const [x, y] = at(f, id);
      assert.ok(x > 0 && y > 0 && x < f.w && y < f.h, `${village[id].room_short} in sight`);
    }
    await page.setViewportSize({ width: 1200, height: 800 });
    await waitUntil(async () => (await fills()).canvas[1] === before.canvas[1], 'the canvas to grow back');
  });

  test('zoom and pan change the view, and re-centre restores it', async () => {
    const home = await frame();
    const box = await page.locator(`${MAP} .map-canvas`).boundingBox();
    await page.mouse.move(box.x + home.w / 2, box.y + home.h / 2);
    // A wheel turn's length in pixels depends on the device's scale: turn until the names go.
    await waitUntil(async () => {
      await page.mouse.wheel(0, 200);
      const f = await frame();
      return f.scale < home.scale && f.labels === 0;
    }, 'the map to zoom out, leaving out the names that no longer fit');
    const zoomed = await frame();

    await page.mouse.move(box.x + 40, box.y + 40);
    await page.mouse.down();
    await page.mouse.move(box.x + 100, box.y + 80, { steps: 6 });
    await page.mouse.up();
    await waitUntil(async () => (await frame()).cx !== zoomed.cx, 'the map to pan');
    const panned = await frame();
    assert.equal(panned.scale, zoomed.scale);
    assert.ok(Math.abs((zoomed.cx - panned.cx) * panned.scale - 60) < 1e-6);
    assert.ok(Math.abs((zoomed.cy - panned.cy) * panned.scale - 40) < 1e-6);
    await markedHere(SQUARE);

    await page.click(`${MAP} .map-recentre`);
    await waitUntil(async () => {
      const f = await frame();
      return f.scale === home.scale && f.cx === home.cx && f.cy === home.cy;
    }, 're-centre to restore the view');
  });

  test('a room click shows it, "Walk here" walks there and the route is drawn until the walk ends', async () => {
    await clickAt(at(await frame(), INN));
    await mapShows(INN, false);
    assert.equal(await page.$eval(MAP, (p) => p.querySelector('.map-root').classList.contains('browsing')), true);
    assert.deepEqual(await page.$$eval(`${MAP} .map-exit`, (b) => b.map((x) => x.textContent)), ['Show west']);
    await markedHere(SQUARE);

    const eastBefore = sentCount(session.game, 'east');
    await page.click(`${MAP} .map-walk`);
    await mapShows(INN, true);
    assert.equal(sentCount(session.game, 'east'), eastBefore + 1);
    assert.equal(await page.isHidden(`${MAP} .map-walk`), true);
    assert.deepEqual(await page.$$eval(`${MAP} .map-exit`, (b) => b.map((x) => x.textContent)), ['Go west']);

    // A slow two-step walk to the garden: the route shows ahead of you, then goes.
    const settings = await invoke('get_settings', {});
    await invoke('save_settings', { newSettings: { ...settings, speedwalk_delay_ms: 1000 } });
    const [exitColour] = await look([[SQUARE, STORE]]);
    await clickAt(at(await frame(), GARDEN));
    await mapShows(GARDEN, false);
    await page.click(`${MAP} .map-walk`);
    const ahead = [SQUARE, GARDEN];
    await waitUntil(async () => {
      const [route, background] = await look([ahead, { corner: true }]);
      return !sameColour(route, exitColour) && contrast(route, background) >= 3;
    }, 'the route to be drawn');
    await mapShows(GARDEN, true);
    await waitUntil(async () => sameColour((await look([ahead]))[0], exitColour), 'the route to go when the walk ends');
    await invoke('save_settings', { newSettings: settings });
  });

  test('a room link shows that room on the map', async () => {
    await typeCommand(page, `say korvath://${INN.slice(0, 10)}`);
    await waitForOutput(page, 'You say:');
    await page.$$eval('.korvath-loc-link', (links) => links.at(-1).click());
    await mapShows(INN, false);
    await page.click(`${MAP} .map-here`);
    await mapShows(GARDEN, true);
  });

  test('the colours stand at least 3:1 against the panel on every built-in theme', async () => {
    const themes = await page.evaluate(() => Object.entries(window.__korvathGetThemes())
      .filter(([, theme]) => theme.builtin).map(([id, theme]) => [id, theme.variables['--bg-secondary']]));
    assert.equal(themes.length, 21);
    const failures = [];
    for (const [id, panel] of themes) {
      await page.evaluate((themeId) => window.__korvathApplyTheme(themeId), id);
      const background = hexRgb(panel);
      await waitUntil(async () => sameColour((await look([{ corner: true }]))[0], background), `the map to take the ${id} colours`);
      const mine = await page.evaluate(() => window.__korvathPlugins['builtin-map'].client.room.identifier);
      // A name below a room with nothing else below it: the garden or the inn.
      const places = { room: [mine === STORE ? SQUARE : STORE], 'your room': [mine], exit: [SQUARE, STORE], name: { below: mine === INN ? GARDEN : INN } };
      const colours = await look(Object.values(places));
      for (const [what, colour] of Object.keys(places).map((name, i) => [name, colours[i]])) {
        const ratio = contrast(colour, background);
        if (ratio < 3) failures.push(`${id}: ${what} ${colour} at ${ratio.toFixed(2)}:1`);
      }
    }
    await page.evaluate(() => window.__korvathApplyTheme('midnight'));
    assert.deepEqual(failures, []);
  });

  test('search lists what is nearest by the walk first, and labels item values', async () => {
    await typeCommand(page, 'north');
    await typeCommand(page, 'east');
    await mapShows(INN, true);
    await page.$eval(`${SEARCH} .search-kind`, (s) => { s.value = 'rooms'; });
    await page.$eval(`${SEARCH} .search-query`, (i) => { i.value = 'The'; });
    await page.$eval(`${SEARCH} .search-form`, (f) => f.requestSubmit());
    await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .search-result`).length === 5, SEARCH);
    const rows = await page.$$eval(`${SEARCH} .search-result`, (list) => list.map((row) => [
      row.querySelector('.search-name').textContent, row.querySelector('.search-distance').textContent,
    ]));
    const steps = rows.map(([, d]) => (d === 'here' ? 0 : d === 'no route' ? Infinity : Number.parseInt(d, 10)));
    assert.deepEqual(steps, [...steps].sort((a, b) => a - b), JSON.stringify(rows));
    assert.deepEqual(rows.slice(0, 2), [['The Drowsy Inn', 'here'], ['The Village Square', '1 step']]);
    assert.equal(await text(`${SEARCH} .search-status`), '5 found, nearest by the walk first.');

    await page.$eval(`${SEARCH} .search-kind`, (s) => { s.value = 'items'; });
    await page.$eval(`${SEARCH} .search-query`, (i) => { i.value = 'lantern'; });
    await page.$eval(`${SEARCH} .search-form`, (f) => f.requestSubmit());
    await page.waitForFunction((sel) => document.querySelector(`${sel} .search-name`)?.textContent === 'a tin lantern', SEARCH);
    assert.deepEqual(await page.$$eval(`${SEARCH} .search-result .search-where`, (w) => w.map((x) => x.textContent)),
      ['Value: 12', 'Weight: 3']);
    await page.click(`${SEARCH} .search-sellers`);
    await page.waitForFunction((sel) => document.querySelector(`${sel} .search-result .search-result .search-distance`), SEARCH);
    assert.deepEqual(await page.$$eval(`${SEARCH} .search-result .search-result`, (r) => r.map((x) => [...x.children]
      .map((part) => part.textContent))), [['The General Store', 'Price: 12', '2 steps', 'Walk']]);

    await page.$eval(`${SEARCH} .search-kind`, (s) => { s.value = 'npcs'; });
    await page.$eval(`${SEARCH} .search-query`, (i) => { i.value = 'keeper'; });
    await page.$eval(`${SEARCH} .search-form`, (f) => f.requestSubmit());
    await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .search-distance`).length === 2, SEARCH);
    assert.deepEqual(await page.$$eval(`${SEARCH} .search-result`, (r) => r.map((x) => [
      x.querySelector('.search-name').textContent, x.querySelector('.search-distance').textContent,
    ])), [['the innkeeper', 'here'], ['the shopkeeper', '2 steps']]);
    const northBefore = sentCount(session.game, 'north');
    await page.$$eval(`${SEARCH} .search-walk`, (buttons) => buttons[1].click());
    await mapShows(STORE, true);
    assert.equal(sentCount(session.game, 'north'), northBefore + 1);
  });
});
