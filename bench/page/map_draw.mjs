// Drawing the map panel on the 20,000-room map of bench/map (headless Chromium, browser mode).
// A measurement, not a test: it prints figures and asserts nothing.
//
//   node bench/page/map_draw.mjs --db FILE [--frames N]
//
// FILE is that map's database, written by `build-bench/bench/map --write FILE`. The page takes it
// with set_vorl_db_path; the room you are in is the middle room of the largest area, handed to the
// map as a GMCP "room.info" would be; the map panel floats at each panel size below. For each
// zoom (neighbouring rooms COMFORT, WHOLE and NAMES px apart), N frames pan the view (a drag, one
// pixel a frame) and N frames zoom it (the wheel, in and out). A frame's time runs from the start
// of its animation frame until the canvas holds the frame's pixels (read back from it), so it
// covers the map's drawing and the rasterising. Also: loading the area, from the room's message
// to its first frame.
// KORVATH_BIN picks the program (default build/korvath); the sample game is looked for beside it.
import { parseArgs } from 'node:util';
import { openSession } from '../../tests/e2e/output_session.mjs';

const { values: options } = parseArgs({
  options: { db: { type: 'string' }, frames: { type: 'string', default: '120' } },
});
if (!options.db) {
  console.error('usage: node bench/page/map_draw.mjs --db FILE [--frames N]');
  process.exit(2);
}
const frames = Number(options.frames);
const PANELS = [[400, 400], [1000, 700]];
const ZOOMS = [['COMFORT', 36], ['WHOLE', 9], ['NAMES', 80]];

function describe(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, max ${sorted.at(-1).toFixed(2)} ms`;
}

const session = await openSession({ builtinPlugins: true });
const { page } = session;
try {
  await page.waitForFunction(() => window.__korvathPlugins['builtin-map']?.eventHandlers.gmcp.length > 0);
  const area = await page.evaluate(async (file) => {
    const { invoke } = window.__SHELL__.core;
    await invoke('set_vorl_db_path', { path: file });
    let largest = [];
    let mapId = 0;
    for (let id = 1; ; id++) {
      const rooms = await invoke('vorl_get_area', { mapId: id });
      if (rooms.length === 0) break;
      if (rooms.length > largest.length) [largest, mapId] = [rooms, id];
    }
    const start = performance.now();
    const exits = await invoke('vorl_get_area_exits', { mapId });
    await invoke('vorl_get_area', { mapId });
    const loadMs = performance.now() - start;
    const mid = (key) => (Math.min(...largest.map((r) => r[key])) + Math.max(...largest.map((r) => r[key]))) / 2;
    const middle = largest.reduce((best, r) => (Math.hypot(r.xpos - mid('xpos'), r.ypos - mid('ypos'))
      < Math.hypot(best.xpos - mid('xpos'), best.ypos - mid('ypos')) ? r : best));
    return { mapId, rooms: largest.length, exits: exits.length, roomId: middle.room_id, loadMs };
  }, options.db);
  console.log(`largest area: map ${area.mapId}, ${area.rooms} rooms, ${area.exits} exit rows; ` +
    `vorl_get_area and vorl_get_area_exits ${area.loadMs.toFixed(1)} ms`);

  const firstFrameMs = await page.evaluate(async (roomId) => {
    const canvas = document.querySelector('[data-plugin-panel="builtin-map"] .map-canvas');
    const start = performance.now();
    for (const handler of window.__korvathPlugins['builtin-map'].eventHandlers.gmcp) {
      handler({ module: 'room.info', data: { identifier: roomId } });
    }
    while (Number(canvas.dataset.rooms ?? 0) === 0) await new Promise((resolve) => requestAnimationFrame(resolve));
    return performance.now() - start;
  }, area.roomId);
  console.log(`area loaded and first frame drawn: ${firstFrameMs.toFixed(1)} ms\n`);

  for (const [width, height] of PANELS) {
    await page.evaluate(([w, h]) => {
      const panel = document.querySelector('[data-floating="builtin-map"]');
      Object.assign(panel.style, { left: '10px', top: '10px', width: `${w}px`, height: `${h}px` });
    }, [width, height]);
    for (const [name, spacing] of ZOOMS) {
      const result = await page.evaluate(async ([wanted, count]) => {
        const canvas = document.querySelector('[data-plugin-panel="builtin-map"] .map-canvas');
        const context = canvas.getContext('2d');
        const rect = () => canvas.getBoundingClientRect();
        const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        await nextFrame();
        // The neighbour spacing is the area's 12 map units.
        const wheel = (deltaY) => canvas.dispatchEvent(new WheelEvent('wheel', {
          deltaY, clientX: rect().left + rect().width / 2, clientY: rect().top + rect().height / 2, bubbles: true, cancelable: true,
        }));
        wheel(-Math.log(wanted / (Number(canvas.dataset.scale) * 12)) / 0.0015);
        await nextFrame();
        // One frame: our first callback runs before the map's, our second after it.
        const timed = (act) => new Promise((resolve) => {
          let start = 0;
          requestAnimationFrame(() => { start = performance.now(); });
          act();
          requestAnimationFrame(() => {
            context.getImageData(0, 0, 1, 1);
            resolve(performance.now() - start);
          });
        });
        const pointer = (type, x, y) => canvas.dispatchEvent(new PointerEvent(type, {
          pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, buttons: type === 'pointerup' ? 0 : 1,
          clientX: rect().left + x, clientY: rect().top + y, bubbles: true,
        }));
        const pan = [];
        const x0 = rect().width / 2;
        const y0 = rect().height / 2;
        pointer('pointerdown', x0, y0);
        for (let i = 0; i < count; i++) {
          const offset = 10 + (i % 40 < 20 ? i % 20 : 20 - (i % 20));
          pan.push(await timed(() => pointer('pointermove', x0 + offset, y0 + offset)));
        }
        pointer('pointerup', x0 + 10, y0 + 10);
        const zoom = [];
        for (let i = 0; i < count; i++) zoom.push(await timed(() => wheel(i % 2 === 0 ? -20 : 20)));
        return { pan, zoom, drawn: { ...canvas.dataset }, size: [canvas.width, canvas.height] };
      }, [spacing, frames]);
      const { drawn } = result;
      console.log(`${width} x ${height} panel (canvas ${result.size.join(' x ')}), ${name} (${spacing} px apart): ` +
        `${drawn.rooms} rooms, ${drawn.exits} exit lines, ${drawn.stubs} exits out, ${drawn.labels} names drawn`);
      console.log(`  pan:  ${describe(result.pan)}`);
      console.log(`  zoom: ${describe(result.zoom)}`);
    }
  }
} finally {
  await session.close();
}
