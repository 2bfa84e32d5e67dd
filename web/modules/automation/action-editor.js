// The action lists of the trigger, timer and vitals editors: one row per action, a type choice
// and that type's controls, read back into action records on Save. What a row has no control for
// is carried over from the stored action it was made from: a Highlight's italic, and a colour the
// action did not set while its picker stays untouched. The page's single script thread.

import { el } from '../core/dom.js';
import { invoke, openDialog } from '../core/shell.js';
import { appendSystemMessage } from '../output-view.js';
import { pickerColor } from './colors.js';

export const ACTION_TYPES = [
  { type: 'SendCommand', label: 'Send Command', field: 'command' },
  { type: 'Highlight', label: 'Highlight' },
  { type: 'PlaySound', label: 'Play Sound', field: 'path' },
  { type: 'StartTimer', label: 'Start Timer', field: 'timer_name' },
  { type: 'StopTimer', label: 'Stop Timer', field: 'timer_name' },
  { type: 'LocalMessage', label: 'Local Message', field: 'message' },
  { type: 'SpeakText', label: 'Speak Text', field: 'text' },
  { type: 'RunScript', label: 'Run Script', field: 'function_name' },
];

const SOUND_EXTENSIONS = ['wav', 'mp3', 'ogg', 'flac', 'aac', 'm4a'];

function typeInfo(type) {
  return ACTION_TYPES.find((t) => t.type === type) ?? ACTION_TYPES[0];
}

// A stored colour that the action did not set (absent, null or empty).
function isUnset(color) {
  return color === undefined || color === null || color === '';
}

// A colour picker started from `stored`, or from `fallback` when that is unset. A stored action
// that sets no colour shows "none" in place of the swatch until the player picks one.
function colorPicker(className, title, stored, fallback, fromStored) {
  const unset = isUnset(stored);
  const input = el('input', { type: 'color', className, title, value: unset ? fallback : pickerColor(stored) });
  const control = unset && fromStored
    ? el('span', { className: 'action-color unset' }, input, el('span', { className: 'action-color-none' }, 'none'))
    : input;
  input.addEventListener('input', () => {
    input.dataset.touched = '1';
    control.classList.remove('unset');
  });
  return control;
}

function checkbox(className, label, checked) {
  return el('label', { className: 'action-check' }, el('input', { type: 'checkbox', className, checked: Boolean(checked) }), label);
}

// The text field of a row, inside a label so it looks like the editor's other fields.
function textField(placeholder, value) {
  const input = el('input', { type: 'text', className: 'action-text', placeholder, value: typeof value === 'string' ? value : '' });
  return { input, wrapped: el('label', { className: 'action-field' }, input) };
}

async function browseSound(field) {
  let chosen;
  try {
    chosen = await openDialog({
      title: 'Select Sound File',
      multiple: false,
      filters: [{ name: 'Audio', extensions: SOUND_EXTENSIONS }],
    });
  } catch {
    return;
  }
  if (typeof chosen === 'string' && chosen !== '') field.value = chosen;
}

async function testSound(field) {
  const path = field.value.trim();
  if (path === '') return;
  try {
    const url = await invoke('read_sound_file', { path });
    await new Audio(url).play();
  } catch (err) {
    appendSystemMessage(`Sound error: ${err}`);
  }
}

// The controls of `type`, started from `stored` (an action of that type) or the defaults.
function buildControls(type, stored) {
  const from = stored ?? {};
  if (type === 'Highlight') {
    return [
      colorPicker('action-fg', 'Foreground', from.fg, '#ffff00', Boolean(stored)),
      colorPicker('action-bg', 'Background', from.bg, '#000000', Boolean(stored)),
      checkbox('action-bold', 'B', from.bold),
      checkbox('action-line', 'Line', from.highlight_entire_line),
    ];
  }
  const { field } = typeInfo(type);
  if (type === 'PlaySound') {
    const path = textField('path to sound file', from.path);
    const browse = el('button', { type: 'button', className: 'btn-secondary btn-small action-browse' }, 'Browse');
    const test = el('button', { type: 'button', className: 'btn-secondary btn-small action-test' }, '\u25B6 Test');
    browse.addEventListener('click', () => browseSound(path.input));
    test.addEventListener('click', () => testSound(path.input));
    return [path.wrapped, browse, test];
  }
  return [textField(field, from[field]).wrapped];
}

// A row's stored action: what the controls were started from, until its type changes.
function makeRow(action) {
  const type = typeInfo(action?.type).type;
  const choice = el('select', { className: 'action-type' },
    ...ACTION_TYPES.map((t) => el('option', { value: t.type }, t.label)));
  choice.value = type;
  const controls = el('span', { className: 'action-fields' }, ...buildControls(type, action));
  const remove = el('button', { type: 'button', className: 'action-remove', title: 'Remove' }, '\u00D7');
  const row = el('div', { className: 'action-row' }, choice, controls, remove);
  row.__storedAction = action ?? null;
  choice.addEventListener('change', () => {
    row.__storedAction = null;
    controls.replaceChildren(...buildControls(choice.value, null));
  });
  remove.addEventListener('click', () => row.remove());
  return row;
}

// A colour picker's value, or the stored colour the action did not set while the picker is
// untouched.
function readColor(row, className, storedColor) {
  const picker = row.querySelector(`.${className}`);
  return row.__storedAction && isUnset(storedColor) && !picker.dataset.touched ? storedColor ?? null : picker.value;
}

function readRow(row) {
  const type = row.querySelector('.action-type').value;
  if (type === 'Highlight') {
    const stored = row.__storedAction ?? {};
    return {
      type,
      fg: readColor(row, 'action-fg', stored.fg),
      bg: readColor(row, 'action-bg', stored.bg),
      bold: row.querySelector('.action-bold').checked,
      italic: Boolean(stored.italic),
      highlight_entire_line: row.querySelector('.action-line').checked,
    };
  }
  return { type, [typeInfo(type).field]: row.querySelector('.action-text').value };
}

export function addActionRow(containerId, action) {
  document.getElementById(containerId).appendChild(makeRow(action));
}

export function renderActionsList(containerId, actions) {
  document.getElementById(containerId).replaceChildren();
  for (const action of actions ?? []) addActionRow(containerId, action);
}

export function collectActions(containerId) {
  return [...document.getElementById(containerId).querySelectorAll(':scope > .action-row')].map(readRow);
}
