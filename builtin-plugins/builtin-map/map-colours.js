// The map's colours from the theme: the custom properties as a panel element sees them, each
// colour made to read on the panel with the page's readable-colour helper (graphics at 3:1,
// text at 4.5:1), and the names' font at the interface scale. The page's script thread.

const GRAPHICS_CONTRAST = 3;
const TEXT_CONTRAST = 4.5;
// The names' font is this many px at UI scale 1.
const NAME_FONT_SIZE = 11;

const colourReader = document.createElement('canvas').getContext('2d');
const hex = (rgb) => `#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
const mix = (a, b, share) => a.map((v, i) => Math.round(v + (b[i] - v) * share));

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

// What the map draws with, as hex colours: background, room, exit, here (your room's marker,
// a walk's route, the ring of a room you look at), ring (around your room), label, away (exits
// out of the area); `muted` and `accent` for the panel's texts, on the panel and on the input
// colour; the names' `fontSize` and `font`; and `key`, equal for equal palettes.
export function themePalette(element) {
  const style = getComputedStyle(element);
  const property = (name) => style.getPropertyValue(name);
  const background = parseColour(property('--bg-secondary')) ?? [22, 33, 62];
  const colour = (name, fallback, under = background) => parseColour(property(name), under) ?? fallback;
  const input = colour('--bg-input', background);
  const text = colour('--text-primary', [200, 200, 200]);
  const muted = colour('--text-muted', [102, 102, 102]);
  const accent = colour('--accent', [224, 148, 58]);
  const on = (rgb, ratio, under = background) => window.__korvathReadableColour(hex(rgb), hex(under), ratio);
  const fontSize = Math.round(NAME_FONT_SIZE * (Number.parseFloat(property('--ui-scale')) || 1));
  const palette = {
    background: hex(background),
    room: on(mix(text, background, 0.35), GRAPHICS_CONTRAST),
    exit: on(muted, GRAPHICS_CONTRAST),
    here: on(accent, GRAPHICS_CONTRAST),
    ring: on(text, GRAPHICS_CONTRAST),
    label: on(text, TEXT_CONTRAST),
    away: on(colour('--connected', [68, 204, 68]), GRAPHICS_CONTRAST),
    muted: on(muted, TEXT_CONTRAST),
    accent: on(accent, TEXT_CONTRAST, input),
    fontSize,
    font: `${fontSize}px ${property('--ui-font-family').trim() || 'sans-serif'}`,
  };
  palette.key = JSON.stringify(palette);
  return palette;
}
