// The Help section's table of keyboard shortcuts, drawn from the bindings in force whenever the
// section is shown, so a key the player changed shows as changed. The page's single script
// thread.

import { el } from './core/dom.js';
import { getCommands } from '../keyboard-manager.js';

// The commands Help always lists, with its descriptions of them; any other command is listed,
// by its name, while it has a key.
const LISTED_COMMANDS = new Map([
  ['command-palette', 'Open Command Palette'],
  ['focus-input', 'Focus command input'],
  ['connect', 'Connect'],
  ['disconnect', 'Disconnect'],
  ['toggle-right-dock', 'Toggle right dock'],
  ['toggle-left-dock', 'Toggle left dock'],
]);

// The parts of a combination text: "Ctrl+Shift+P" gives Ctrl, Shift and P; "Ctrl++" gives Ctrl
// and +.
export function keyParts(combination) {
  return String(combination).match(/[^+]+|\+$/g) ?? [];
}

function keyCaps(combination) {
  if (!combination) return [el('span', { className: 'help-key-none' }, 'no key')];
  return keyParts(combination).flatMap((part, i) => (i === 0 ? [el('kbd', {}, part)] : ['+', el('kbd', {}, part)]));
}

function keyRow(combination, description) {
  return el('tr', {}, el('td', {}, ...keyCaps(combination)), el('td', {}, description));
}

export function renderHelpKeys() {
  const commands = getCommands();
  const byId = new Map(commands.map((command) => [command.id, command]));
  const rows = [...LISTED_COMMANDS].map(([id, description]) => keyRow(byId.get(id)?.shortcut, description));
  for (const command of commands) {
    if (!LISTED_COMMANDS.has(command.id) && command.shortcut) rows.push(keyRow(command.shortcut, command.name || command.id));
  }
  document.getElementById('help-keys').replaceChildren(el('tbody', {}, ...rows));
}
