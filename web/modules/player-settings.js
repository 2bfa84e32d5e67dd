// The settings behind the output's player links and debug markers: the player colours, the
// custom titles and the ANSI debug switch, read from the settings and changed by plugins through
// the page's globals (each change is stored). The page's single script thread.

import { settingsStore, storeSetting } from './core/settings-store.js';
import { extractPlayerName, isPlayerColor } from './line-text.js';

let colors = [{ label: 'Default', fg: '#55ffff', bold: true }];
let titles = [];
let ansiDebug = false;

// Whether a segment has one of the current player colours.
export function isPlayerSegment(seg) {
  return isPlayerColor(seg, colors);
}

// The player name in a shown name, with the current custom titles.
export function playerNameOf(displayText) {
  return extractPlayerName(displayText, titles);
}

export function playerColors() {
  return colors;
}

export function setPlayerColors(value) {
  colors = value;
  storeSetting('player_colors', value);
}

export function customTitles() {
  return titles;
}

export function setCustomTitles(value) {
  titles = value;
  storeSetting('custom_titles', value);
}

// Whether received lines show the SGR text of their styles.
export function showAnsiDebug() {
  return ansiDebug;
}

export function setShowAnsiDebug(value) {
  ansiDebug = value;
  storeSetting('show_ansi_debug', value);
}

// Takes the player colours (when a list) and the debug switch (when set) from the settings.
export function loadPlayerSettings() {
  settingsStore().get()
    .then((stored) => {
      if (Array.isArray(stored.player_colors)) colors = stored.player_colors;
      if (stored.show_ansi_debug !== null && stored.show_ansi_debug !== undefined) {
        ansiDebug = Boolean(stored.show_ansi_debug);
      }
    })
    .catch(() => {});
}

// Takes the custom titles (when a list) from the settings.
export function loadCustomTitles() {
  settingsStore().get()
    .then((stored) => {
      if (Array.isArray(stored.custom_titles)) titles = stored.custom_titles;
    })
    .catch(() => {});
}
