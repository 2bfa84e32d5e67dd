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
