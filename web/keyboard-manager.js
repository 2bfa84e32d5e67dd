// The page's command registry with its key bindings: built-in defaults, defaults that plugins
// bring, and the player's overrides stored in the settings key `keybindings` (in that order of
// precedence: override, built-in default, plugin default). One key runs at most one command and a
// command has at most one key. `initKeyboard` installs the page-wide key handler. The page's
// single script thread.

import { isTextField } from './modules/core/dom.js';
import { settingsStore } from './modules/core/settings-store.js';

export const DEFAULT_BINDINGS = Object.freeze({
  'command-palette': 'Ctrl+Shift+P',
  'focus-input': 'Ctrl+L',
  connect: 'Ctrl+Shift+C',
  disconnect: 'Ctrl+Shift+D',
  'toggle-right-dock': 'Ctrl+B',
  'toggle-left-dock': 'Ctrl+Shift+B',
});

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);

// Command id -> entry, in order of first registration.
const registry = new Map();
// Lookup key -> command id.
const keyTable = new Map();
// Command id -> combination text: the player's overrides.
let userMap = new Map();
// The resolve function of a pending recordKeystroke, or null.
let recording = null;

// The lookup key of a combination text: its parts trimmed, lower-cased and sorted, so that
// "shift+ctrl+p" and "Ctrl+Shift+P" name the same key.
export function normalizeKey(combination) {
  return String(combination).split('+').map((part) => part.trim().toLowerCase()).sort().join('+');
}

// The combination text of a key event: held modifiers in the order Ctrl, Shift, Alt, Meta, then
// the key. Letters and top-row digits come from the physical key, so the keyboard layout and
// the character Alt produces do not change the combination.
export function eventToKeyCombo(event) {
  const parts = [];
  if (event.ctrlKey) parts.push('Ctrl');
  if (event.shiftKey) parts.push('Shift');
  if (event.altKey) parts.push('Alt');
  if (event.metaKey) parts.push('Meta');
  if (MODIFIER_KEYS.has(event.key)) return parts.join('+');
  const code = event.code ?? '';
  const key = event.key ?? '';
  if (/^Key[A-Z]$/.test(code)) parts.push(code.slice(3));
  else if (/^Digit[0-9]$/.test(code)) parts.push(code.slice(5));
  else if (key === ' ') parts.push('Space');
  else if ([...key].length === 1) parts.push(key.toUpperCase());
  else parts.push(key);
  return parts.join('+');
}

function presentCombination(value) {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

// What a command is bound to without an override of the player's.
function defaultFor(entry) {
  return DEFAULT_BINDINGS[entry.id] ?? entry.defaultShortcut ?? null;
}

// Binds `combination` to the command (taking it from any command that held it), or leaves the
// command unbound for none. The command's shortcut is the combination exactly as passed.
export function bindKey(commandId, combination) {
  const entry = registry.get(commandId);
  for (const [key, id] of keyTable) {
    if (id === commandId) keyTable.delete(key);
  }
  const combo = presentCombination(combination);
  if (entry) entry.shortcut = null;
  if (!combo) return;
  const key = normalizeKey(combo);
  const holder = registry.get(keyTable.get(key));
  if (holder && holder.id !== commandId) holder.shortcut = null;
  keyTable.set(key, commandId);
  if (entry) entry.shortcut = combo;
}

// Binds every command again, whatever the order in which commands registered or overrides were
// made: the defaults in registration order (a later command's default takes the key from an
// earlier one's), then the player's overrides, which win every key they name.
function rebindAll() {
  keyTable.clear();
  for (const entry of registry.values()) entry.shortcut = null;
  for (const entry of registry.values()) {
    if (!userMap.has(entry.id)) bindKey(entry.id, defaultFor(entry));
  }
  for (const [id, combination] of userMap) {
    if (registry.has(id)) bindKey(id, combination);
  }
}

// Registers (or replaces in place) a command and binds the player's override, else the built-in
// default, else the default the registration brings.
export function registerCommand({ id, name, category, action, defaultShortcut } = {}) {
  const entry = {
    id,
    name: name ?? '',
    category: category || 'General',
    shortcut: null,
    action,
    defaultShortcut: presentCombination(defaultShortcut),
  };
  registry.set(id, entry);
  rebindAll();
  return entry;
}

export function getCommands() {
  return [...registry.values()];
}

// The commands as plugins see them: copies without their actions, each with the key it has now,
// the key it has without an override of the player's, and that override.
export function describeCommands() {
  return [...registry.values()].map((entry) => ({
    id: entry.id,
    name: entry.name,
    category: entry.category,
    shortcut: entry.shortcut,
    defaultShortcut: defaultFor(entry),
    userShortcut: userMap.get(entry.id) ?? null,
  }));
}

export function getCommand(id) {
  return registry.get(id);
}

// Runs a command's action; an exception is the console's business, never the player's.
export function executeCommand(id) {
  const entry = registry.get(id);
  if (typeof entry?.action !== 'function') return;
  try {
    const result = entry.action();
    if (result && typeof result.catch === 'function') {
      result.catch((error) => console.error(`Command "${id}" failed:`, error));
    }
  } catch (error) {
    console.error(`Command "${id}" failed:`, error);
  }
}

// The combination of the next key press that is not a modifier alone; null for Escape.
export function recordKeystroke() {
  return new Promise((resolve) => {
    recording = resolve;
  });
}

function userMapFrom(stored) {
  const map = new Map();
  for (const [id, combo] of Object.entries(stored)) {
    if (presentCombination(combo)) map.set(id, combo);
  }
  return map;
}

// Takes the player's overrides from the settings and binds every command again; without stored
// overrides, or when the settings cannot be read, the bindings in force stay.
export async function loadKeybindings() {
  let stored;
  try {
    stored = (await settingsStore().get()).keybindings;
  } catch {
    return;
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return;
  userMap = userMapFrom(stored);
  rebindAll();
}

export async function saveKeybindings() {
  const keybindings = Object.fromEntries(userMap);
  try {
    await settingsStore().update({ keybindings });
  } catch (error) {
    console.error('Failed to save keybindings:', error);
  }
}

// An empty combination removes the override, as an empty stored entry means none at the next
// start; the command then keeps its default both now and after a restart. A key names at most
// one override: another command's override of the same key is dropped, and that command goes
// back to its default, as it would after a restart.
export function setUserBinding(commandId, combination) {
  if (!presentCombination(combination)) return resetBinding(commandId);
  const key = normalizeKey(combination);
  for (const [id, combo] of [...userMap]) {
    if (id === commandId || normalizeKey(combo) === key) userMap.delete(id);
  }
  userMap.set(commandId, combination);
  rebindAll();
  return saveKeybindings();
}

export function resetBinding(commandId) {
  userMap.delete(commandId);
  rebindAll();
  return saveKeybindings();
}

export function formatKeyCombo(combination) {
  return combination ? String(combination) : '';
}

function onKeyDown(event) {
  if (recording) {
    if (event.key === 'Escape') {
      // Handled here: Escape ends the recording and closes nothing.
      event.preventDefault();
      const settle = recording;
      recording = null;
      settle(null);
      return;
    }
    if (MODIFIER_KEYS.has(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
    const settle = recording;
    recording = null;
    settle(eventToKeyCombo(event));
    return;
  }
  const id = keyTable.get(normalizeKey(eventToKeyCombo(event)));
  if (id === undefined) return;
  if (id !== 'command-palette' && isTextField(document.activeElement)) return;
  event.preventDefault();
  event.stopPropagation();
  executeCommand(id);
}

// The page-wide key handler, in the bubbling phase so that fields' own handlers run first.
export function initKeyboard() {
  document.addEventListener('keydown', onKeyDown);
}
