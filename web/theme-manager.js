// Themes: the 21 built-in themes and the player's custom ones, applying a theme as custom
// properties on the document root, storing the choice, the theme drop-downs and the theme
// editor. Only values that are colours or lengths reach the page. The page's single script
// thread; nothing runs at import time.

import { el } from './modules/core/dom.js';
import { hideModal, showModal } from './modules/core/modals.js';
import { settingsStore } from './modules/core/settings-store.js';
import {
  ANSI_ON_LIGHT, customThemeId, isThemeValue, readableAnsiVariables, readableSurfaceVariables, relativeLuminance,
  textContrastWarning, toPickerColor,
} from './modules/theme-values.js';

// The 13 properties every built-in theme sets, in the order of the table below.
const THEME_PROPERTIES = [
  '--bg-primary', '--bg-secondary', '--bg-input', '--bg-hover', '--text-primary', '--text-muted', '--accent',
  '--accent-hover', '--border', '--connected', '--disconnected', '--danger', '--danger-hover',
];

const BUILTIN_ROWS = [
  ['midnight', 'Midnight', '#1a1a2e #16213e #0f0f1a #1e2a4a #c8c8c8 #666 #e0943a #f0a84a #2a2a4a #44cc44 #cc4444 #cc4444 #dd5555'],
  ['solarized-dark', 'Solarized Dark', '#002b36 #073642 #00212b #0a4050 #839496 #586e75 #b58900 #cb9b00 #094959 #859900 #dc322f #dc322f #e64040'],
  ['light', 'Light', '#f5f5f0 #e8e8e0 #ffffff #d8d8d0 #2c2c2c #888888 #c07020 #d08030 #ccccbb #339933 #cc3333 #cc3333 #dd4444'],
  ['threnmoor-green', 'Threnmoor Green', '#0a0a0a #111111 #050505 #1a1a1a #33cc33 #227722 #44ff44 #66ff66 #1a331a #44ff44 #cc4444 #cc4444 #dd5555'],
  ['nord', 'Nord', '#2e3440 #3b4252 #272c36 #434c5e #d8dee9 #7b88a1 #88c0d0 #8fbcbb #4c566a #a3be8c #bf616a #bf616a #d08770'],
  ['dracula', 'Dracula', '#282a36 #2d2f3d #21222c #383a4a #f8f8f2 #6272a4 #bd93f9 #caa4fa #44475a #50fa7b #ff5555 #ff5555 #ff6e6e'],
  ['monokai', 'Monokai', '#272822 #2e2f28 #1e1f1a #3e3d32 #f8f8f2 #75715e #f92672 #fa4688 #49483e #a6e22e #f92672 #f92672 #fa4688'],
  ['gruvbox-dark', 'Gruvbox Dark', '#282828 #3c3836 #1d2021 #504945 #ebdbb2 #928374 #fabd2f #fbc94a #504945 #b8bb26 #fb4934 #fb4934 #fc6b57'],
  ['catppuccin-mocha', 'Catppuccin Mocha', '#1e1e2e #252536 #181825 #313244 #cdd6f4 #6c7086 #cba6f7 #d4b6fa #45475a #a6e3a1 #f38ba8 #f38ba8 #f5a0b8'],
  ['tokyo-night', 'Tokyo Night', '#1a1b26 #1f2335 #15161e #292e42 #a9b1d6 #565f89 #7aa2f7 #89b4fa #3b4261 #9ece6a #f7768e #f7768e #f8919f'],
  ['one-dark', 'One Dark', '#282c34 #2c313a #21252b #353b45 #abb2bf #636d83 #61afef #74baff #3e4452 #98c379 #e06c75 #e06c75 #e88088'],
  ['rosepine', 'Rose Pine', '#191724 #1f1d2e #16141f #26233a #e0def4 #6e6a86 #ebbcba #f0ccc9 #393552 #9ccfd8 #eb6f92 #eb6f92 #f085a4'],
  ['solarized-light', 'Solarized Light', '#fdf6e3 #eee8d5 #fefbf2 #e4dcc8 #586e75 #93a1a1 #b58900 #cb9b00 #d3cbb7 #859900 #dc322f #dc322f #e64040'],
  ['amber-terminal', 'Amber Terminal', '#0a0800 #120f05 #060500 #1a1508 #ffb000 #8a6000 #ff8c00 #ffa030 #2a2008 #ffb000 #cc4444 #cc4444 #dd5555'],
  ['high-contrast', 'High Contrast', '#000000 #0a0a0a #000000 #1a1a1a #ffffff #999999 #ffff00 #ffff66 #444444 #00ff00 #ff0000 #ff0000 #ff4444'],
  ['ocean-breeze', 'Ocean Breeze', '#0b1929 #0f2035 #081420 #162a42 #b8d4e3 #5a7d95 #36c5c0 #4dd4d0 #1a3550 #36c5a0 #e06070 #e06070 #e87888'],
  ['lavender-dusk', 'Lavender Dusk', '#1c1726 #231e30 #16121f #2e2840 #d4cce8 #7a6f96 #c792ea #d4a6f0 #3a3350 #a8e6a3 #f07178 #f07178 #f28a90'],
  ['copper', 'Copper', '#1a1410 #231c16 #12100c #302620 #d4c4b0 #8a7a6a #d4855a #e09570 #3a3028 #8abf6a #c75050 #c75050 #d46666'],
  ['parchment', 'Parchment', '#f1e7cf #f9f1de #fffaef #e9dcbb #2c2417 #6f6048 #9a6d0a #b5810f #d8c6a0 #4f7a2a #a8342a #a8342a #bf4434'],
  ['parchment-dark', 'Parchment Dark', '#1a130b #241a0f #2c2113 #362815 #f0e3c6 #b59a6b #d9a838 #efbd4c #473518 #8fae4d #df6248 #df6248 #ed7559'],
  ['silver-chrome', 'Silver Chrome', '#1c1c1c #2b2b2b #121212 #383838 #e8e8e8 #909090 #c4c4c4 #dcdcdc #3c3c3c #46b450 #cc4444 #cc4444 #dd5555'],
];

// The game's 16 ANSI colours (--ansi-0 black to --ansi-15 bright white) as the light themes
// draw them: the style sheet's values are made for dark backgrounds, and these keep every
// colour readable (contrast of at least 3:1) on each light theme's own background.
const LIGHT_ANSI = {
  light: ANSI_ON_LIGHT.join(' '),
  'solarized-light': '#000000 #aa0000 #00a000 #aa5500 #0000aa #aa00aa #009999 #787878 #555555 #f25151 #349d34 #8e8e2f #5555ff #dc49dc #329797 #8a8a8a',
  parchment: '#000000 #aa0000 #009500 #aa5500 #0000aa #aa00aa #008f8f #707070 #555555 #e14b4b #319231 #84842c #5555ff #cd44cd #2f8d8d #808080',
};

const EXTRA_VARIABLES = {
  'silver-chrome': { '--border-hover': '#4a4a4a' },
};

const ANSI_NAMES = [
  'Black', 'Red', 'Green', 'Yellow', 'Blue', 'Magenta', 'Cyan', 'White',
  'Bright Black', 'Bright Red', 'Bright Green', 'Bright Yellow', 'Bright Blue', 'Bright Magenta', 'Bright Cyan',
  'Bright White',
];

// The theme editor's label of each property; others are shown under their own name.
const VAR_LABELS = {
  '--bg-primary': 'Background',
  '--bg-secondary': 'Secondary BG',
  '--bg-input': 'Input BG',
  '--bg-hover': 'Hover BG',
  '--text-primary': 'Text',
  '--text-muted': 'Muted Text',
  '--accent': 'Accent',
  '--accent-hover': 'Accent Hover',
  '--border': 'Border',
  '--connected': 'Connected',
  '--disconnected': 'Disconnected',
  '--danger': 'Danger',
  '--danger-hover': 'Danger Hover',
  '--text-on-accent': 'Text on Accent',
  '--text-on-color': 'Text on Color',
  '--border-hover': 'Border Hover',
  '--color-link': 'Link',
  '--color-link-hover': 'Link Hover',
  '--color-error': 'Error',
  '--color-success': 'Success',
  '--color-warning': 'Warning',
  '--color-amber': 'Tip/Amber',
  '--color-gold': 'Featured Gold',
  '--color-blue': 'Info Blue',
  '--color-violet': 'Role Violet',
  '--color-slate': 'Role Slate',
  '--color-online': 'Online Green',
  '--color-online-hover': 'Online Green Hover',
  '--banner-update-bg': 'Update Banner BG',
  '--banner-update-text': 'Update Banner Text',
  '--banner-plugin-bg': 'Plugin Banner BG',
  '--banner-plugin-text': 'Plugin Banner Text',
  ...Object.fromEntries(ANSI_NAMES.map((name, i) => [`--ansi-${i}`, `ANSI ${name}`])),
};

const DEFAULT_THEME = 'midnight';
const EDIT_OPTION = '__edit__';

function builtinTheme([id, name, colours]) {
  const values = colours.split(' ');
  const variables = Object.fromEntries(THEME_PROPERTIES.map((property, i) => [property, values[i]]));
  Object.assign(variables, EXTRA_VARIABLES[id]);
  if (LIGHT_ANSI[id]) LIGHT_ANSI[id].split(' ').forEach((value, i) => { variables[`--ansi-${i}`] = value; });
  return [id, Object.freeze({ name, builtin: true, variables: Object.freeze(variables) })];
}

const BUILTIN_THEMES = Object.freeze(Object.fromEntries(BUILTIN_ROWS.map(builtinTheme)));

let currentId = DEFAULT_THEME;
let customThemes = Object.create(null);
// Names of the properties a theme or a preview set on the root element.
const appliedNames = new Set();
let editor = null;
let editedVariables = {};

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// The theme's variables that may be applied: custom properties with colour or length values.
function applicableVariables(theme) {
  const variables = Object.create(null);
  if (!isRecord(theme) || !isRecord(theme.variables)) return variables;
  for (const [name, value] of Object.entries(theme.variables)) {
    if (isThemeValue(name, value)) variables[name] = value.trim();
    else console.warn('Theme value ignored:', name);
  }
  return variables;
}

// Form controls and scroll bars follow a light or dark background.
function setColorScheme(root, background) {
  const luminance = relativeLuminance(background);
  if (luminance === null) root.style.removeProperty('color-scheme');
  else root.style.setProperty('color-scheme', luminance > 0.4 ? 'light' : 'dark');
}

function setRootVariables(variables) {
  const root = document.documentElement;
  for (const [name, value] of Object.entries(variables)) {
    root.style.setProperty(name, value);
    appliedNames.add(name);
  }
  setColorScheme(root, variables['--bg-primary']);
}

// Every theme: the built-in ones in their order, then the custom ones in stored order; a custom
// theme stored under a built-in id replaces it.
export function getThemes() {
  const themes = Object.create(null);
  Object.assign(themes, BUILTIN_THEMES);
  for (const [id, theme] of Object.entries(customThemes)) {
    if (isRecord(theme)) themes[id] = theme;
  }
  return themes;
}

export function getCurrentTheme() {
  return currentId;
}

// A custom theme's variables as drawn: the surfaces text stands on and the game colours made
// readable, as the built-in themes' are.
function readableVariables(variables) {
  return { ...variables, ...readableSurfaceVariables(variables), ...readableAnsiVariables(variables) };
}

// Applies the theme and makes it current; an id that names no theme changes nothing.
export function applyTheme(id) {
  const theme = getThemes()[id];
  if (!theme) return;
  currentId = id;
  const applicable = applicableVariables(theme);
  const variables = theme.builtin === false ? readableVariables(applicable) : applicable;
  const root = document.documentElement;
  for (const name of appliedNames) {
    if (!(name in variables)) {
      root.style.removeProperty(name);
      appliedNames.delete(name);
    }
  }
  setRootVariables(variables);
}

// A copy of the theme's variables (the current theme's without an id); empty when the id
// names no theme.
export function getThemeVariables(id = currentId) {
  const theme = getThemes()[id];
  return isRecord(theme) && isRecord(theme.variables) ? { ...theme.variables } : {};
}

function storedCustomThemes() {
  return structuredClone(customThemes);
}

function persistCustomThemes() {
  settingsStore().update({ custom_themes: storedCustomThemes() })
    .catch((err) => console.error('Failed to persist custom themes:', err));
}

export function saveCustomTheme(id, theme) {
  customThemes[id] = { ...theme, builtin: false };
  persistCustomThemes();
}

export function deleteCustomTheme(id) {
  delete customThemes[id];
  persistCustomThemes();
}

// Reads the chosen theme and the custom themes and applies the choice; Midnight when the
// settings can't be read. A stored id that names no theme stays current, showing the style
// sheet's colours.
export async function loadTheme() {
  let settings;
  try {
    settings = await settingsStore().get();
  } catch (err) {
    console.error('Failed to load theme:', err);
    applyTheme(DEFAULT_THEME);
    return;
  }
  if (typeof settings.theme === 'string' && settings.theme !== '') currentId = settings.theme;
  if (isRecord(settings.custom_themes)) customThemes = Object.assign(Object.create(null), settings.custom_themes);
  applyTheme(currentId);
}

export async function saveThemePreference() {
  try {
    await settingsStore().update({ theme: currentId, custom_themes: storedCustomThemes() });
  } catch (err) {
    console.error('Failed to save theme:', err);
  }
}

function themeOptions(withEdit) {
  const options = Object.entries(getThemes()).map(([id, theme]) => el('option', {
    value: id, selected: id === currentId,
  }, String(theme.name ?? id)));
  if (withEdit) options.push(el('option', { value: EDIT_OPTION }, 'Edit Theme...'));
  return options;
}

// Refills the theme drop-downs the page holds: its own "theme-select" and the settings
// plugin's "st-theme-select".
export function refreshThemeSelectors() {
  document.getElementById('theme-select')?.replaceChildren(...themeOptions(true));
  document.getElementById('st-theme-select')?.replaceChildren(...themeOptions(false));
}

export function initThemeSelector() {
  const select = document.getElementById('theme-select');
  if (!select) return;
  refreshThemeSelectors();
  select.addEventListener('change', () => {
    if (select.value === EDIT_OPTION) {
      openThemeEditor();
      select.value = currentId;
      return;
    }
    applyTheme(select.value);
    saveThemePreference();
  });
}

function editorField(id) {
  return editor.querySelector(`#${id}`);
}

function readPickers() {
  for (const picker of editor.querySelectorAll('#te-vars input[type="color"]')) {
    editedVariables[picker.dataset.var] = picker.value;
  }
}

function closeEditor() {
  hideModal('theme-editor-modal');
  applyTheme(currentId);
}

function finishEditing() {
  applyTheme(currentId);
  saveThemePreference();
  hideModal('theme-editor-modal');
  refreshThemeSelectors();
}

function saveEditedTheme() {
  readPickers();
  const name = editorField('te-name').value.trim() || 'Custom';
  const id = customThemeId(name);
  saveCustomTheme(id, { name, variables: { ...editedVariables } });
  currentId = id;
  finishEditing();
}

function deleteEditedTheme() {
  const theme = getThemes()[currentId];
  if (theme?.builtin !== false) return;
  if (!window.confirm(`Delete the theme "${theme.name ?? currentId}"?`)) return;
  deleteCustomTheme(currentId);
  currentId = DEFAULT_THEME;
  finishEditing();
}

function previewEditedTheme() {
  readPickers();
  setRootVariables(readableVariables(editedVariables));
}

// The warning under the colours while the text reads poorly on the background.
function showContrastWarning() {
  readPickers();
  const warning = textContrastWarning(editedVariables);
  const line = editorField('te-contrast');
  line.textContent = warning ?? '';
  line.classList.toggle('hidden', warning === null);
}

function buildEditor() {
  const button = (id, className, text, onClick) => {
    const node = el('button', { id, className }, text);
    node.addEventListener('click', onClick);
    return node;
  };
  const modal = el('div', { id: 'theme-editor-modal', className: 'modal hidden' },
    el('div', { className: 'modal-content' },
      el('div', { className: 'modal-header' },
        el('h2', {}, 'Theme Editor'),
        button('theme-editor-close', 'modal-close', '\u00d7', closeEditor)),
      el('div', { className: 'modal-body' },
        el('label', {}, 'Theme name', el('input', { type: 'text', id: 'te-name', placeholder: 'My Theme' })),
        el('div', { id: 'te-vars' }),
        el('p', { id: 'te-contrast', className: 'te-contrast hidden' })),
      el('div', { className: 'modal-footer' },
        button('te-delete', 'btn-danger hidden', 'Delete Theme', deleteEditedTheme),
        el('div', { className: 'spacer' }),
        button('te-cancel', 'btn-secondary', 'Cancel', closeEditor),
        button('te-preview', 'btn-secondary', 'Preview', previewEditedTheme),
        button('te-save', 'btn-primary', 'Save as Custom', saveEditedTheme))));
  modal.addEventListener('click', (e) => {
    if (e.target === modal) closeEditor();
  });
  modal.querySelector('#te-vars').addEventListener('input', showContrastWarning);
  document.body.appendChild(modal);
  return modal;
}

// Opens the editor on the theme in force: the current theme, or Midnight, whose colours the
// page shows, when the current id names no theme.
export function openThemeEditor() {
  editor ??= buildEditor();
  const themes = getThemes();
  const shown = themes[currentId] ?? themes[DEFAULT_THEME];
  editedVariables = { ...applicableVariables(shown) };
  editorField('te-vars').replaceChildren(...Object.entries(editedVariables).map(([name, value]) => el('label',
    { className: 'te-var-row' },
    el('span', { className: 'te-var-label' }, VAR_LABELS[name] ?? name),
    el('input', { type: 'color', value: toPickerColor(value), dataset: { var: name } }))));
  const custom = shown.builtin === false;
  editorField('te-delete').classList.toggle('hidden', !custom);
  editorField('te-name').value = custom ? String(shown.name ?? '') : '';
  showContrastWarning();
  showModal('theme-editor-modal');
}
