// The stored appearance settings applied at start (interface scale, the game's text size, the
// three font families, panel shadows and the command line's options) and the output's size in
// character cells. The page's single script thread.

import { settingsStore } from './core/settings-store.js';
import { setCommandEcho, setCommandEchoColor, setKeepLastCommand } from './command-line.js';
import { fontFamilyValue } from './theme-values.js';

const MIN_UI_SCALE = 0.7;
const MAX_UI_SCALE = 1.6;
const DEFAULT_GAME_FONT_SIZE = 14;

// The font settings: key, custom property and the generic family after the chosen one.
const FONT_SETTINGS = [
  ['game_font_family', '--game-font-family', 'monospace'],
  ['ui_font_family', '--ui-font-family', 'sans-serif'],
  ['chat_font_family', '--chat-font-family', 'sans-serif'],
];

function isPositiveNumber(value) {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

// The interface scale a stored `ui_scale` gives: 1 outside 0.7 to 1.6 and when unset.
export function uiScaleFromSetting(value) {
  return isPositiveNumber(value) && value >= MIN_UI_SCALE && value <= MAX_UI_SCALE ? value : 1;
}

// Sets the interface scale as given, without limits; a value that is no number is ignored.
export function applyUiScale(scale) {
  const factor = Number(scale);
  if (scale === null || scale === '' || !Number.isFinite(factor)) return;
  document.documentElement.style.setProperty('--ui-scale', String(factor));
}

export async function loadScaleSettings() {
  let settings;
  try {
    settings = await settingsStore().get();
  } catch {
    return;
  }
  const root = document.documentElement.style;
  applyUiScale(uiScaleFromSetting(settings.ui_scale));
  const fontSize = isPositiveNumber(settings.game_font_size) ? settings.game_font_size : DEFAULT_GAME_FONT_SIZE;
  root.setProperty('--game-font-size', `${fontSize}px`);
  for (const [key, property, generic] of FONT_SETTINGS) {
    if (typeof settings[key] === 'string' && settings[key] !== '') root.setProperty(property, fontFamilyValue(settings[key], generic));
  }
  document.body.classList.toggle('no-panel-shadows', settings.panel_shadows === false);
  setKeepLastCommand(settings.keep_last_command === true);
  setCommandEcho(settings.command_echo === true);
  if (typeof settings.command_echo_color === 'string' && settings.command_echo_color !== '') {
    setCommandEchoColor(settings.command_echo_color);
  }
}

// How many character cells of the game's font fit in the output: {cols, rows}.
export function measureGameSize() {
  const output = document.getElementById('game-output');
  if (!output) return { cols: 0, rows: 0 };
  const probe = document.createElement('span');
  probe.textContent = '0'.repeat(100);
  probe.style.cssText = 'position: absolute; visibility: hidden; white-space: pre;';
  output.appendChild(probe);
  const box = probe.getBoundingClientRect();
  probe.remove();
  const charWidth = box.width / 100;
  const lineHeight = box.height;
  const style = getComputedStyle(output);
  const across = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  const down = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
  return {
    cols: charWidth > 0 ? Math.floor((output.clientWidth - across) / charWidth) : 0,
    rows: lineHeight > 0 ? Math.floor((output.clientHeight - down) / lineHeight) : 0,
  };
}
