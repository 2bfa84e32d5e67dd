// The alias wizard: a keyword, one command per row, and a live preview of what the back end's
// own alias expansion sends for a sample line; the alias is appended to the active profile and
// stored with it. The page's single script thread.

import { el } from '../core/dom.js';
import { hideModal, showModal } from '../core/modals.js';
import { invoke } from '../core/shell.js';
import { activeProfile } from '../core/state.js';
import { uuidv4 } from '../core/uuid.js';
import { appendSystemMessage } from '../output-view.js';
import { buildExpansion, nonEmptyCommands, paramWarning, suggestSample } from './alias-build.js';
import { renderAliasesList } from '../automation/alias-rules.js';
import { saveFromWindow } from '../automation/profile-save.js';

const MODAL_ID = 'alias-wizard-modal';
const PREVIEW_DELAY_MS = 150;
const HINT_EMPTY_SAMPLE = 'Type a sample above to see what gets sent';

let step = 1;
let activeRow = null;
let previewTimer = null;
// Only the newest preview call may write the result box.
let previewSerial = 0;
let ui = null;

const aliasType = () => document.querySelector('input[name="awiz-type"]:checked').value;
const rowFields = () => [...ui.rows.querySelectorAll('.awiz-cmd-row input')];

export function awizGetCommands() {
  return nonEmptyCommands(rowFields().map((field) => field.value));
}

// The alias as the wizard stands; a fresh id each time.
export function awizBuildAlias() {
  const keyword = ui.keyword.value.trim();
  return {
    id: uuidv4(),
    name: ui.name.value.trim(),
    pattern: keyword,
    is_regex: aliasType() === 'regex',
    expansion: buildExpansion(rowFields().map((field) => field.value)),
    group: ui.group.value.trim(),
    enabled: true,
    sort_order: 0,
  };
}

function showTypeHint() {
  const regex = aliasType() === 'regex';
  ui.hintSimple.classList.toggle('hidden', regex);
  ui.hintRegex.classList.toggle('hidden', !regex);
}

export function awizAddCmdRow(value = '') {
  const field = el('input', { type: 'text', placeholder: 'e.g. give $1 to $2', value, autocomplete: 'off', spellcheck: false });
  const row = el('label', { className: 'awiz-cmd-row' }, field,
    el('button', { className: 'btn-secondary btn-small', title: 'Remove this command' }, '\u00d7'));
  field.addEventListener('focus', () => {
    activeRow = field;
  });
  row.lastChild.addEventListener('click', () => {
    row.remove();
    if (activeRow === field) activeRow = null;
    if (rowFields().length === 0) awizAddCmdRow();
  });
  ui.rows.appendChild(row);
  activeRow = field;
  return field;
}

// The token replaces the active row's selection, or goes in at its caret.
function insertToken(token) {
  let field = activeRow && activeRow.isConnected ? activeRow : rowFields()[0];
  if (!field) field = awizAddCmdRow();
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  field.value = field.value.slice(0, start) + token + field.value.slice(end);
  field.focus();
  field.setSelectionRange(start + token.length, start + token.length);
  activeRow = field;
}

export function awizSuggestSample() {
  return suggestSample(ui.keyword.value, awizGetCommands());
}

function showOutput(...children) {
  ui.output.replaceChildren(...children);
}

export async function awizRunPreview() {
  const alias = awizBuildAlias();
  const serial = ++previewSerial;
  if (alias.pattern === '') {
    showOutput('Set a keyword in step 1 first');
    return;
  }
  if (alias.expansion === '') {
    showOutput('Add at least one command in step 2');
    return;
  }
  let commands;
  try {
    commands = await invoke('preview_alias', { aliasDef: alias, input: ui.sample.value });
  } catch (err) {
    if (serial !== previewSerial) return;
    console.error('preview_alias failed', err);
    showOutput(`Preview error: ${err}`);
    return;
  }
  if (serial !== previewSerial) return;
  const shown = commands.length === 0
    ? [el('em', {}, '(nothing sent)')]
    : commands.map((command) => el('div', {}, `\u2192 ${command}`));
  const warning = paramWarning(alias);
  if (warning !== null) {
    const switchButton = el('button', { className: 'btn-secondary btn-small' }, 'Switch to keyword mode');
    switchButton.addEventListener('click', () => {
      document.querySelector('input[name="awiz-type"][value="simple"]').checked = true;
      showTypeHint();
      awizRunPreview();
    });
    shown.push(el('div', { className: 'awiz-warning' }, `\u26a0 ${warning}`, switchButton));
  }
  showOutput(...shown);
}

function schedulePreview() {
  clearTimeout(previewTimer);
  previewTimer = setTimeout(awizRunPreview, PREVIEW_DELAY_MS);
}

export function awizGoToStep(n) {
  step = n;
  for (const section of document.querySelectorAll(`#${MODAL_ID} .awiz-step`)) {
    section.classList.toggle('hidden', Number(section.dataset.step) !== n);
  }
  for (const mark of document.querySelectorAll(`#${MODAL_ID} .awiz-step-mark`)) {
    mark.classList.toggle('active', Number(mark.dataset.step) === n);
  }
  ui.back.classList.toggle('hidden', n === 1);
  ui.next.textContent = n === 3 ? 'Create' : 'Next';
  if (n !== 3) return;
  const keyword = ui.keyword.value.trim();
  if (ui.name.value.trim() === '') ui.name.value = keyword;
  if (ui.sample.value.trim() === '') ui.sample.value = awizSuggestSample();
  awizRunPreview();
  ui.sample.focus();
  ui.sample.setSelectionRange(ui.sample.value.length, ui.sample.value.length);
}

async function createAlias() {
  if (!activeProfile()) {
    appendSystemMessage('Select a profile first.');
    return;
  }
  const alias = awizBuildAlias();
  if (alias.name === '') alias.name = alias.pattern;
  const stored = await saveFromWindow((profile) => profile.aliases.push(alias), { button: ui.next, errorLine: ui.error, rule: alias });
  if (!stored) return;
  hideModal(MODAL_ID);
  renderAliasesList();
  appendSystemMessage(`Created alias "${alias.name}".`);
}

function nextStep() {
  if (step === 1) {
    if (ui.keyword.value.trim() === '') {
      ui.keyword.focus();
      return;
    }
    awizGoToStep(2);
  } else if (step === 2) {
    if (awizGetCommands().length === 0) {
      (rowFields()[0] ?? awizAddCmdRow()).focus();
      return;
    }
    awizGoToStep(3);
  } else {
    createAlias();
  }
}

export function openAliasWizard() {
  for (const field of [ui.keyword, ui.name, ui.group, ui.sample]) field.value = '';
  document.querySelector('input[name="awiz-type"][value="simple"]').checked = true;
  showOutput(HINT_EMPTY_SAMPLE);
  ui.error.classList.add('hidden');
  ui.rows.replaceChildren();
  awizAddCmdRow();
  showTypeHint();
  awizGoToStep(1);
  showModal(MODAL_ID);
  ui.keyword.focus();
}

// Opens the wizard with a keyword and its commands, one row each, on the first step.
export function openAliasWizardPrefilled(keyword, commands) {
  openAliasWizard();
  ui.keyword.value = keyword;
  ui.rows.replaceChildren();
  if (commands.length === 0) awizAddCmdRow();
  for (const command of commands) awizAddCmdRow(command);
}

export function initAliasWizard() {
  const byId = (id) => document.getElementById(id);
  const modal = byId(MODAL_ID);
  ui = {
    keyword: byId('awiz-keyword'),
    hintSimple: modal.querySelector('.awiz-hint-simple'),
    hintRegex: modal.querySelector('.awiz-hint-regex'),
    rows: byId('awiz-cmd-rows'),
    sample: byId('awiz-test-input'),
    output: byId('awiz-test-output'),
    name: byId('awiz-name'),
    group: byId('awiz-group'),
    error: byId('awiz-error'),
    back: byId('awiz-back-btn'),
    next: byId('awiz-next-btn'),
  };
  for (const radio of modal.querySelectorAll('input[name="awiz-type"]')) radio.addEventListener('change', showTypeHint);
  for (const button of modal.querySelectorAll('.awiz-param-btn')) {
    button.addEventListener('mousedown', (e) => {
      e.preventDefault();
      insertToken(button.dataset.token);
    });
  }
  byId('awiz-add-cmd-btn').addEventListener('click', () => awizAddCmdRow().focus());
  ui.sample.addEventListener('input', schedulePreview);
  ui.back.addEventListener('click', () => awizGoToStep(Math.max(1, step - 1)));
  ui.next.addEventListener('click', nextStep);
  byId('awiz-cancel-btn').addEventListener('click', () => hideModal(MODAL_ID));
}
