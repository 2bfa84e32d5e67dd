// What the four rule lists of the Helpers window share: a list of rows drawn from the loaded
// profile, an editor modal that saves, deletes or cancels, the row's enable box, and Delete All.
// A rule that would never run is refused on Save, and a stored one is marked in its row with why.
// A kind module describes its own records (list key, ids, row texts, how its editor is filled and
// read); this module does the rest. The page's single script thread.

import { el } from '../core/dom.js';
import { hideModal, showModal } from '../core/modals.js';
import { activeProfile } from '../core/state.js';
import { appendSystemMessage } from '../output-view.js';
import { addActionRow } from './action-editor.js';
import { readNumberField } from './numbers.js';
import { saveActiveProfile } from './profile-save.js';
import { ruleProblems, saveRefusal } from './rule-problems.js';

export function field(id) {
  return document.getElementById(id);
}

// A number field of an editor: {value} or {error}. A number input answers "" for a text it cannot
// read; that text is refused, never taken for an empty field.
export function readNumber(id, rules) {
  const input = field(id);
  return readNumberField(input.validity.badInput ? 'unreadable' : input.value, rules);
}

// Asks through the shell's native dialog; when that cannot be shown, through the page's own box.
async function confirmWarning(message, title) {
  try {
    return Boolean(await window.__SHELL__.dialog.ask(message, { title, kind: 'warning' }));
  } catch {
    return window.confirm(message);
  }
}

// `kind` describes one rule kind:
//   listKey      the profile's list ("triggers")
//   prefix       the id prefix of its editor's controls ("trig")
//   modalId, listId, addButtonId, deleteAllButtonId
//   title        "Trigger": the editor's title is "New Trigger" or "Edit Trigger"
//   plural       "Triggers": Delete All's title and (lowered) its texts; "No triggers configured"
//   actionLists  {add button id: action list id} of its editor
//   rowTexts(record)  {name, detail, group}
//   fill(record)      fills the editor from a record, or for a new one from null
//   build(record)     the record the editor holds, {record} or {error}; `record` is the edited one
export function createRuleKind(kind) {
  const noun = kind.plural.toLowerCase();
  const ids = {
    title: `${kind.prefix}-editor-title`,
    error: `${kind.prefix}-error`,
    save: `${kind.prefix}-save-btn`,
    cancel: `${kind.prefix}-cancel-btn`,
    remove: `${kind.prefix}-delete-btn`,
  };
  let editing = null;
  let busy = false;
  let drawn = 0;

  function records() {
    return activeProfile()?.[kind.listKey] ?? [];
  }

  function showError(text) {
    const line = field(ids.error);
    line.textContent = text;
    line.classList.toggle('hidden', text === '');
  }

  function setBusy(value) {
    busy = value;
    field(ids.save).disabled = value;
    field(ids.remove).disabled = value;
  }

  async function toggle(record, enabled) {
    await saveActiveProfile((profile) => {
      const list = profile[kind.listKey];
      const target = list.includes(record) ? record : list.find((r) => r.id === record.id);
      if (target) target.enabled = enabled;
    });
    render();
  }

  function row(record) {
    const { name, detail, group } = kind.rowTexts(record);
    const box = el('input', { type: 'checkbox', className: 'item-toggle', checked: record.enabled !== false });
    box.addEventListener('click', (e) => e.stopPropagation());
    box.addEventListener('change', () => toggle(record, box.checked));
    const item = el('div', { className: record.enabled === false ? 'item-row disabled' : 'item-row' },
      box,
      el('span', { className: 'item-name' }, name ?? ''),
      el('span', { className: 'item-detail' }, detail ?? ''),
      group ? el('span', { className: 'item-group' }, group) : null);
    item.addEventListener('click', () => openEditor(record));
    return item;
  }

  // Adds to each drawn row what keeps its rule from running, unless the list was drawn again
  // meanwhile.
  async function markProblems(shown, rowElements) {
    const drawing = drawn;
    let problems;
    try {
      problems = await ruleProblems(shown);
    } catch (err) {
      console.error(`checking the ${noun} failed`, err);
      return;
    }
    if (drawing !== drawn) return;
    problems.forEach((problem, at) => {
      if (problem !== null) rowElements[at].append(el('div', { className: 'item-problem' }, `\u26a0 ${problem}`));
    });
  }

  function render() {
    const list = field(kind.listId);
    const shown = records();
    drawn += 1;
    if (shown.length === 0) {
      list.replaceChildren(el('div', { className: 'item-empty' }, `No ${noun} configured`));
      return;
    }
    const rowElements = shown.map(row);
    list.replaceChildren(...rowElements);
    markProblems(shown, rowElements);
  }

  function openEditor(record) {
    editing = record ?? null;
    field(ids.title).textContent = `${editing ? 'Edit' : 'New'} ${kind.title}`;
    field(ids.remove).classList.toggle('hidden', !editing);
    showError('');
    kind.fill(editing);
    showModal(kind.modalId);
  }

  // Runs a change of the list; the editor closes once it is stored and stays open with the error
  // when it is not.
  async function commit(change) {
    setBusy(true);
    const result = await saveActiveProfile(change);
    setBusy(false);
    render();
    showError(result.ok ? '' : `Failed to save profile: ${result.error}`);
    if (result.ok) hideModal(kind.modalId);
  }

  async function save() {
    if (busy) return;
    const built = kind.build(editing);
    if (built.error) {
      showError(built.error);
      return;
    }
    const edited = editing;
    setBusy(true);
    const refusal = await saveRefusal(built.record);
    setBusy(false);
    if (refusal !== null) {
      showError(refusal);
      return;
    }
    commit((profile) => {
      const list = profile[kind.listKey];
      if (!edited) {
        list.push(built.record);
        return;
      }
      const at = list.findIndex((r) => r.id === edited.id);
      if (at >= 0) list[at] = built.record;
    });
  }

  function deleteEdited() {
    if (busy || !editing) return;
    const { id } = editing;
    commit((profile) => {
      profile[kind.listKey] = profile[kind.listKey].filter((r) => r.id !== id);
    });
  }

  async function deleteAll() {
    const count = records().length;
    if (count === 0) return;
    const confirmed = await confirmWarning(`Delete all ${count} ${noun}? This cannot be undone.`, `Delete All ${kind.plural}`);
    if (!confirmed) return;
    const result = await saveActiveProfile((profile) => {
      profile[kind.listKey] = [];
    });
    render();
    if (result.ok) appendSystemMessage(`Deleted all ${count} ${noun}.`);
  }

  function init() {
    field(kind.addButtonId).addEventListener('click', () => openEditor(null));
    field(kind.deleteAllButtonId).addEventListener('click', deleteAll);
    field(ids.save).addEventListener('click', save);
    field(ids.cancel).addEventListener('click', () => hideModal(kind.modalId));
    field(ids.remove).addEventListener('click', deleteEdited);
    for (const [buttonId, listId] of Object.entries(kind.actionLists ?? {})) {
      field(buttonId).addEventListener('click', () => addActionRow(listId));
    }
  }

  return { render, openEditor, init };
}
