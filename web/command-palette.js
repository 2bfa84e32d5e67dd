// The command palette: a searchable overlay over the command registry, opened with a key or from
// code. It is built once, hidden, at the end of the page body. Names and categories are shown
// as text. The page's single script thread.

import { el } from './modules/core/dom.js';
import { focusCommandLine } from './modules/command-line.js';
import { addEscapeLayer } from './modules/escape-close.js';
import { executeCommand, formatKeyCombo, getCommands } from './keyboard-manager.js';

let overlay = null;
let input = null;
let list = null;
let shown = [];
let selected = 0;

// How well a command matches a lower-cased, trimmed query: 100 when its name starts with it, 50
// when the name contains it, 25 when the category does, 10 when the query's characters occur in
// the name in order, else 0.
export function scoreCommand(command, query) {
  const name = String(command.name ?? '').toLowerCase();
  if (name.startsWith(query)) return 100;
  if (name.includes(query)) return 50;
  if (String(command.category ?? '').toLowerCase().includes(query)) return 25;
  let from = 0;
  for (const ch of query) {
    const at = name.indexOf(ch, from);
    if (at < 0) return 0;
    from = at + ch.length;
  }
  return 10;
}

// The commands that match the query, best first; equal scores keep the given order.
export function filterCommands(commands, text) {
  const query = String(text).toLowerCase().trim();
  if (query === '') return [...commands];
  return commands
    .map((command, index) => ({ command, index, score: scoreCommand(command, query) }))
    .filter((row) => row.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((row) => row.command);
}

function markSelected() {
  const items = list.querySelectorAll('.cp-item');
  items.forEach((item, index) => item.classList.toggle('selected', index === selected));
  items[selected]?.scrollIntoView({ block: 'nearest' });
}

function renderList() {
  list.replaceChildren();
  if (shown.length === 0) {
    list.appendChild(el('div', { className: 'cp-empty' }, 'No matching commands'));
    return;
  }
  let category = null;
  shown.forEach((command, index) => {
    if (index === 0 || command.category !== category) {
      category = command.category;
      list.appendChild(el('div', { className: 'cp-category' }, category));
    }
    const badge = command.shortcut
      ? el('span', { className: 'cp-item-shortcut' }, formatKeyCombo(command.shortcut)) : null;
    const item = el('div', { className: 'cp-item' }, el('span', { className: 'cp-item-name' }, command.name || command.id), badge);
    item.addEventListener('mousedown', (e) => {
      e.preventDefault();
      runCommand(command);
    });
    item.addEventListener('mousemove', () => {
      if (selected === index) return;
      selected = index;
      markSelected();
    });
    list.appendChild(item);
  });
  markSelected();
}

function filterAndRender() {
  shown = filterCommands(getCommands(), input.value);
  selected = 0;
  renderList();
}

// The palette closes before the command runs, so a command that opens it again finds it closed.
function runCommand(command) {
  hide();
  executeCommand(command.id);
}

function moveSelection(step) {
  const next = Math.min(Math.max(selected + step, 0), Math.max(shown.length - 1, 0));
  if (next === selected) return;
  selected = next;
  markSelected();
}

function onInputKey(e) {
  if (e.key === 'Escape') {
    e.preventDefault();
    hide();
  } else if (e.key === 'ArrowDown') {
    e.preventDefault();
    moveSelection(1);
  } else if (e.key === 'ArrowUp') {
    e.preventDefault();
    moveSelection(-1);
  } else if (e.key === 'Enter') {
    e.preventDefault();
    const command = shown[selected];
    if (command) runCommand(command);
  }
}

export function initCommandPalette() {
  if (overlay) return;
  input = el('input', {
    id: 'cp-input', type: 'text', placeholder: 'Type a command...', autocomplete: 'off', spellcheck: false,
  });
  list = el('div', { id: 'cp-list' });
  const backdrop = el('div', { id: 'cp-backdrop' });
  overlay = el('div', { id: 'command-palette', className: 'hidden' }, backdrop, el('div', { id: 'cp-container' }, input, list));
  input.addEventListener('input', filterAndRender);
  input.addEventListener('keydown', onInputKey);
  backdrop.addEventListener('click', hide);
  document.body.appendChild(overlay);
  addEscapeLayer(() => (isVisible() ? overlay : null), hide);
}

export function show() {
  initCommandPalette();
  overlay.classList.remove('hidden');
  input.value = '';
  filterAndRender();
  input.focus();
}

export function hide() {
  if (!overlay) return;
  overlay.classList.add('hidden');
  focusCommandLine();
}

export function toggle() {
  if (isVisible()) hide();
  else show();
}

export function isVisible() {
  return overlay !== null && !overlay.classList.contains('hidden');
}
