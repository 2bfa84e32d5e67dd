// What a theme may put on the page and how its colours are read: the check that keeps stored
// theme values to colours and lengths (so a stored theme can't inject style rules or load
// anything), custom theme ids, the six-digit form a colour picker takes, CSS font family texts
// and colour luminance. Pure functions; any thread.

const CUSTOM_PROPERTY_RE = /^--[a-zA-Z0-9-]+$/;
const HEX_COLOR_RE = /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;
const COLOR_FUNCTION_RE = /^(?:rgba?|hsla?)\((?:[\d\s.,%/+-]|deg)+\)$/i;
const COLOR_NAME_RE = /^[a-zA-Z]+$/;
const LENGTH_RE = /^-?(?:\d+|\d*\.\d+)(?:px|em|rem|%|vh|vw|pt)?$/;

// Whether `name` is a custom property a theme may set and `value` a colour (hex, rgb(), hsl()
// or a colour name) or a length.
export function isThemeValue(name, value) {
  if (typeof name !== 'string' || !CUSTOM_PROPERTY_RE.test(name)) return false;
  if (typeof value !== 'string') return false;
  const text = value.trim();
  return HEX_COLOR_RE.test(text) || COLOR_FUNCTION_RE.test(text) || COLOR_NAME_RE.test(text) || LENGTH_RE.test(text);
}

// The id of a custom theme named `name`: "custom-" and the lower-cased name with every run of
// characters other than a-z and 0-9 made one "-".
export function customThemeId(name) {
  return `custom-${String(name).toLowerCase().replace(/[^a-z0-9]+/g, '-')}`;
}

// The "#rrggbb" form of a hex colour ("#666" gives "#666666"; an alpha digit pair is dropped);
// black for anything else, as a colour picker shows it.
export function toPickerColor(value) {
  const text = typeof value === 'string' ? value.trim().toLowerCase() : '';
  if (!HEX_COLOR_RE.test(text)) return '#000000';
  const digits = text.slice(1);
  if (digits.length <= 4) return `#${[...digits.slice(0, 3)].map((d) => d + d).join('')}`;
  return `#${digits.slice(0, 6)}`;
}

// A font family value: the name as a CSS string, then the generic family. Quotes, backslashes
// and line ends in the name are escaped, so it stays one string.
export function fontFamilyValue(name, generic) {
  const escaped = String(name).replace(/[\\"]/g, '\\$&').replace(/[\n\r\f]/g, ' ');
  return `"${escaped}", ${generic}`;
}

// The relative luminance (0 black to 1 white) of a hex colour; null for any other value.
export function relativeLuminance(value) {
  if (typeof value !== 'string' || !HEX_COLOR_RE.test(value.trim())) return null;
  const hex = toPickerColor(value);
  const [r, g, b] = [1, 3, 5].map((i) => {
    const channel = parseInt(hex.slice(i, i + 2), 16) / 255;
    return channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The contrast ratio of two hex colours (1 to 21), as the web's accessibility guidelines define
// it; null when either is not a hex colour.
export function contrastRatio(a, b) {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  if (la === null || lb === null) return null;
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

// The game's 16 colours (black to bright white) as drawn on a dark background (the style
// sheet's values) and on a light one (the Light theme's).
export const ANSI_ON_DARK = [
  '#818181', '#ca6161', '#00aa00', '#b87029', '#7878d2', '#c552c5', '#00aaaa', '#aaaaaa',
  '#939393', '#ff5555', '#55ff55', '#ffff55', '#6f6fff', '#ff55ff', '#55ffff', '#ffffff',
];
export const ANSI_ON_LIGHT = [
  '#000000', '#aa0000', '#009f00', '#aa5500', '#0000aa', '#aa00aa', '#009898', '#767676',
  '#555555', '#f05050', '#349c34', '#8d8d2f', '#5555ff', '#db49db', '#329696', '#888888',
];

const READABLE_ANSI = 3;
const READABLE_TEXT = 4.5;

function mix(colour, target, share) {
  const channel = (hex, i) => parseInt(hex.slice(i, i + 2), 16);
  const from = toPickerColor(colour);
  const to = toPickerColor(target);
  return `#${[1, 3, 5].map((i) => Math.round(channel(from, i) * (1 - share) + channel(to, i) * share)
    .toString(16).padStart(2, '0')).join('')}`;
}

// White or black, whichever reads better with `colour`.
function poleAgainst(colour) {
  return contrastRatio(colour, '#ffffff') >= contrastRatio(colour, '#000000') ? '#ffffff' : '#000000';
}

// The first of `start` moved towards `target` in twentieths that stands at `ratio` or better
// against `other`, or `target`.
function firstReadable(start, target, other, ratio = READABLE_TEXT) {
  let colour = start;
  for (let step = 1; step <= 20 && contrastRatio(other, colour) < ratio; step += 1) {
    colour = mix(start, target, step / 20);
  }
  return colour;
}

// `colour` as it reads on `background` (both hex colours): kept when it stands at `ratio` or
// better, else moved in steps of 5 % towards black (light background) or white (dark) until it
// does. Null when either is not a hex colour.
export function readableColour(colour, background, ratio) {
  if (relativeLuminance(background) === null || relativeLuminance(colour) === null) return null;
  return firstReadable(colour, poleAgainst(background), background, ratio);
}

// The 16 colours of the game output for a custom theme, readable (3:1 or better) on its
// background: a light background starts from the light palette, a dark one from the dark; the
// theme's own colours are kept where they read; a colour that does not is moved towards black
// (light background) or white (dark) until it does. Answers custom property -> colour; nothing
// when the background is not a hex colour.
export function readableAnsiVariables(variables) {
  const background = variables['--bg-primary'];
  const luminance = relativeLuminance(background);
  if (luminance === null) return {};
  const base = luminance > 0.179 ? ANSI_ON_LIGHT : ANSI_ON_DARK;
  const result = {};
  base.forEach((fallback, i) => {
    const name = `--ansi-${i}`;
    const own = variables[name];
    if (typeof own === 'string' && relativeLuminance(own) === null) return;
    result[name] = readableColour(own ?? fallback, background, READABLE_ANSI);
  });
  return result;
}

// The surfaces the page draws body text on besides the background, with the theme editor's names
// for them, and how far each is shaded from the background towards the text when it has to be
// made anew (a light theme's panels a little darker than its background, say).
const TEXT_SURFACES = [
  ['--bg-secondary', 'Secondary BG', 0.06],
  ['--bg-input', 'Input BG', 0],
  ['--bg-hover', 'Hover BG', 0.12],
];

// Surfaces of a custom theme made readable under its text (4.5:1 or better): a surface on which
// the text reads poorly is drawn as a shade of the background when the text reads on that, else
// as its own colour moved towards white (dark text) or black (light text). Answers custom
// property -> colour for the surfaces changed; nothing when the text is not a hex colour.
export function readableSurfaceVariables(variables) {
  const text = variables['--text-primary'];
  if (relativeLuminance(text) === null) return {};
  const pole = poleAgainst(text);
  const background = variables['--bg-primary'];
  const backgroundReads = contrastRatio(text, background) >= READABLE_TEXT;
  const result = {};
  for (const [name, , shade] of TEXT_SURFACES) {
    const own = variables[name];
    const ratio = contrastRatio(text, own);
    if (ratio === null || ratio >= READABLE_TEXT) continue;
    const start = backgroundReads ? mix(background, text, shade) : own;
    result[name] = firstReadable(start, pole, text);
  }
  return result;
}

function listed(parts) {
  return parts.length === 1 ? parts[0] : `${parts.slice(0, -1).join(', ')} and ${parts.at(-1)}`;
}

// The theme editor's warning while the text colour reads poorly (contrast under 4.5:1) on the
// background or on another surface the page draws text on; null when it reads well on all of
// them or cannot be measured. A custom theme's other surfaces are drawn readable
// (readableSurfaceVariables); the built-in themes are drawn as they are.
export function textContrastWarning(variables) {
  const text = variables['--text-primary'];
  const sentences = [];
  const onBackground = contrastRatio(text, variables['--bg-primary']);
  if (onBackground !== null && onBackground < READABLE_TEXT) {
    sentences.push(`Text contrast is ${onBackground.toFixed(1)}:1 on this background; below 4.5:1 text is hard to read.`);
  }
  const poor = TEXT_SURFACES.map(([name, label]) => [label, contrastRatio(text, variables[name])])
    .filter(([, ratio]) => ratio !== null && ratio < READABLE_TEXT)
    .map(([label, ratio]) => `${ratio.toFixed(1)}:1 on ${label}`);
  if (poor.length > 0) {
    const shift = poleAgainst(text) === '#ffffff' ? 'lighter' : 'darker';
    sentences.push(`Text contrast is ${listed(poor)}; saved as a custom theme, ${poor.length === 1 ? 'it is' : 'they are'} `
      + `drawn ${shift} so text reads.`);
  }
  return sentences.length > 0 ? sentences.join(' ') : null;
}
