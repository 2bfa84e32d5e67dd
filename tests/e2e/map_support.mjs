// What the map tests share: the panels' selectors, the sample game's room identifiers, and what
// the map canvas says it drew last.
import { createHash } from 'node:crypto';

export const MAP = '[data-plugin-panel="builtin-map"]';
export const SEARCH = '[data-plugin-panel="builtin-search"]';

// The map identifier the sample game gives its village's room `n`.
export const villageRoom = (n) => createHash('sha1').update(`Korvath Village room ${n}`).digest('hex');

// What the map drew last: its counts, its view, the canvas in CSS pixels and the backing store's
// pixels per CSS pixel, its names [text, left, top, width, height] and the font it drew them in.
export function mapFrame(page) {
  return page.$eval(`${MAP} .map-canvas`, (c) => ({
    rooms: Number(c.dataset.rooms), exits: Number(c.dataset.exits), stubs: Number(c.dataset.stubs),
    labels: Number(c.dataset.labels), scale: Number(c.dataset.scale), cx: Number(c.dataset.cx),
    cy: Number(c.dataset.cy), w: c.clientWidth, h: c.clientHeight, width: c.width, height: c.height,
    ratio: c.width / c.clientWidth, names: JSON.parse(c.dataset.names ?? '[]'), font: c.getContext('2d').font,
  }));
}

// The canvas point of a map point in a frame, as the map rounds it.
export const pointOf = (f, x, y) => [Math.round(f.w / 2 + (x - f.cx) * f.scale), Math.round(f.h / 2 + (y - f.cy) * f.scale)];
