// The layout's rules without the page: size caps, keeping windows on screen, fitting placed
// windows, edge and magnetic snapping, custom preset ids, and reading stored layouts of older or
// broken shapes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  capZoneSizes, clampToViewport, customPresetId, fitIntoArea, magneticMove, migrateLayout, readFloatingEntry,
  readStoredZone, snapMove, snapResize,
} from '../../web/modules/layout/model.js';

const sizes = (changes) => ({ top: 200, bottom: 200, left: 250, right: 300, 'input-top': 160, ...changes });

describe('zone size caps', () => {
  test('single and pair caps, floors winning on a small viewport', () => {
    const cases = [
      // [sizes, viewport width, height, expected subset]
      [sizes({ left: 500, right: 400 }), 1000, 700, { left: 344, right: 305 }],
      [sizes({ top: 200, bottom: 200 }), 1000, 300, { top: 120, bottom: 120 }],
      [sizes({ right: 550 }), 1000, 700, { left: 232, right: 417 }],
      [sizes({ left: 100, top: 50 }), 1000, 700, { left: 200, top: 120 }],
      [sizes({ 'input-top': 600 }), 1000, 700, { 'input-top': 315 }],
      [sizes({ 'input-top': 10 }), 1000, 700, { 'input-top': 120 }],
      [sizes({}), 1000, 700, { top: 200, bottom: 200, left: 250, right: 300 }],
    ];
    for (const [given, width, height, expected] of cases) {
      const capped = capZoneSizes(given, width, height);
      for (const [zone, size] of Object.entries(expected)) assert.equal(capped[zone], size, `${zone} of ${JSON.stringify(given)}`);
    }
  });
});

describe('window placement and snapping', () => {
  test('a window keeps 40 px of its width and its top 24 px on screen', () => {
    assert.deepEqual(clampToViewport(-500, -20, 350, 1000, 800), { x: -310, y: 0 });
    assert.deepEqual(clampToViewport(990, 790, 350, 1000, 800), { x: 960, y: 776 });
    assert.deepEqual(clampToViewport(100, 100, 350, 1000, 800), { x: 100, y: 100 });
  });

  test('a window the program places goes inside the area between connection bar and command line', () => {
    // 800 x 500 with the update banner: the area from y 64 to the command line at 460.
    const area = { left: 0, top: 64, right: 800, bottom: 460 };
    const cases = [
      // [window, expected]
      [{ x: 50, y: 50, width: 400, height: 400 }, { x: 50, y: 64, width: 400, height: 396 }],
      [{ x: 470, y: 50, width: 300, height: 200 }, { x: 470, y: 64, width: 300, height: 200 }],
      [{ x: 50, y: 470, width: 400, height: 250 }, { x: 50, y: 210, width: 400, height: 250 }],
      [{ x: 700, y: 100, width: 350, height: 300 }, { x: 450, y: 100, width: 350, height: 300 }],
      [{ x: -20, y: 100, width: 900, height: 100 }, { x: 0, y: 100, width: 800, height: 100 }],
      [{ x: 100, y: 100, width: 350, height: 300 }, { x: 100, y: 100, width: 350, height: 300 }],
    ];
    for (const [given, expected] of cases) assert.deepEqual(fitIntoArea(given, area), expected, JSON.stringify(given));
    // Never below the smallest window; the top and left edges win when even that does not fit.
    assert.deepEqual(fitIntoArea({ x: 10, y: 10, width: 350, height: 300 }, { left: 0, top: 40, right: 150, bottom: 80 }),
      { x: 0, y: 40, width: 200, height: 60 });
  });

  test('moving snaps the nearer side within 12 px, the near side on a tie', () => {
    const cases = [
      // [position, size, edges, expected]
      [212, 100, [200], { position: 200, guide: 200 }],
      [213, 100, [200], { position: 213, guide: null }],
      [105, 100, [100, 208], { position: 108, guide: 208 }],
      [104, 100, [100, 208], { position: 100, guide: 100 }],
      [-8, 100, [0, 1000], { position: 0, guide: 0 }],
    ];
    for (const [position, size, edges, expected] of cases) {
      assert.deepEqual(snapMove(position, size, edges), expected, `${position}+${size} on ${edges}`);
    }
  });

  test('resizing snaps only the far side', () => {
    assert.deepEqual(snapResize(100, 295, [100, 400]), { size: 300, guide: 400 });
    assert.deepEqual(snapResize(100, 280, [100, 400]), { size: 280, guide: null });
  });

  test('magnetic snapping pulls in from 40 px and lets go at 60 px, at 0 as anywhere', () => {
    const edges = [0, 1000];
    let step = magneticMove(41, 200, edges, null);
    assert.deepEqual([step.position, step.guide], [41, null]);
    step = magneticMove(40, 200, edges, step.stuck);
    assert.deepEqual([step.position, step.guide], [0, 0]);
    step = magneticMove(59, 200, edges, step.stuck);
    assert.deepEqual([step.position, step.guide], [0, 0], 'still stuck below 60 px');
    step = magneticMove(60, 200, edges, step.stuck);
    assert.deepEqual([step.position, step.guide, step.stuck], [60, null, null]);
    // The far side: a window 200 wide whose right edge comes within 40 px of 1000.
    step = magneticMove(765, 200, edges, null);
    assert.deepEqual([step.position, step.guide], [800, 1000]);
  });
});

describe('stored layouts and presets', () => {
  test('custom preset ids reduce every run of other characters to one hyphen', () => {
    const cases = [['My Layout!', 'custom-my-layout-'], ['my layout!', 'custom-my-layout-'], ['!!!', 'custom--'],
      ['Raid 25 / Ranged', 'custom-raid-25-ranged'], ['Épée', 'custom--p-e']];
    for (const [name, id] of cases) assert.equal(customPresetId(name), id, name);
  });

  test('older zone shapes become columns and a missing top zone is added', () => {
    const migrated = migrateLayout({
      zones: {
        left: { panels: ['a', 'b'], activePanel: 'a', size: 260 },
        right: { windows: ['c'], size: 300 },
        bottom: { size: 180 },
        'input-top': { columns: [{ windows: [{ pluginId: 'd', flex: '0 0 50px', collapsed: true }], flex: '2 1 0px' }] },
      },
      floating: [],
    });
    assert.deepEqual(migrated.zones.left, { columns: [{ windows: ['a', 'b'] }], size: 260 });
    assert.deepEqual(migrated.zones.right, { columns: [{ windows: ['c'] }], size: 300 });
    assert.deepEqual(migrated.zones.bottom, { columns: [{ windows: [], flex: null }], size: 180 });
    assert.deepEqual(migrated.zones.top, { columns: [{ windows: [], flex: null }], size: 200 });
    assert.deepEqual(migrated.zones['input-top'].columns[0].flex, '2 1 0px');
  });

  test('a zone is read as far as it is valid: bare ids, broken entries, odd sizes', () => {
    assert.deepEqual(readStoredZone({
      columns: [{ windows: ['a', 7, { pluginId: 'b', flex: 3, collapsed: 'yes' }, { nope: 1 }], flex: '1 1 0px' }, 'junk'],
      size: 0,
    }), {
      columns: [{ windows: [{ pluginId: 'a', flex: null, collapsed: false }, { pluginId: 'b', flex: null, collapsed: false }],
        flex: '1 1 0px' }],
      size: null,
    });
    assert.deepEqual(readStoredZone({ panels: ['x'], size: 320 }).columns[0].windows.map((w) => w.pluginId), ['x']);
    assert.equal(readStoredZone('left'), null);
    assert.equal(readStoredZone({ size: '300' }).size, null);
  });

  test('a window size of the older fixed form is read as one that shrinks with its column', () => {
    const cases = [
      // [stored flex, applied flex]
      ['0 0 90px', '0 1 90px'],
      ['0 0 84.5px', '0 1 84.5px'],
      ['0 1 90px', '0 1 90px'],
      ['0 0 auto', '0 0 auto'],
      ['2 1 0px', '2 1 0px'],
      ['0 0 90px junk', '0 0 90px junk'],
    ];
    for (const [stored, applied] of cases) {
      const zone = readStoredZone({ columns: [{ windows: [{ pluginId: 'a', flex: stored }] }] });
      assert.equal(zone.columns[0].windows[0].flex, applied, stored);
    }
  });

  test('a floating entry keeps its numbers and falls back to a new window\'s for the others', () => {
    assert.deepEqual(readFloatingEntry({ pluginId: 'm', x: -500, y: 'top', width: 400, height: null, collapsed: true }),
      { pluginId: 'm', x: -500, y: 100, width: 400, height: 300, collapsed: true });
    assert.equal(readFloatingEntry({ x: 1 }), null);
    assert.equal(readFloatingEntry(null), null);
  });
});
