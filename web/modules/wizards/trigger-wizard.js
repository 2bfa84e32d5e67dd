// The trigger wizard: one regular-expression trigger built in three steps (what to match, what
// to do, name and group), opened blank or seeded from a line of output, appended to the active
// profile and stored with it. The page's single script thread.

import { el } from '../core/dom.js';
import { hideModal, showModal } from '../core/modals.js';
import { activeProfile } from '../core/state.js';
import { uuidv4 } from '../core/uuid.js';
import { appendSystemMessage } from '../output-view.js';
import { saveFromWindow } from '../automation/profile-save.js';
import { renderTriggersList } from '../automation/trigger-rules.js';
import { buildPattern, describeMatch, suggestedTriggerName } from './trigger-patterns.js';

const MODAL_ID = 'trigger-wizard-modal';
const MATCH_LABELS = {
  exact: 'Exact match', contains: 'Contains', starts: 'Starts with', variable: 'Pattern match', wordlist: 'Word list',
};
const ACTION_LABELS = { highlight: 'Highlight line', command: 'Send command', message: 'Show message', sound: 'Play sound' };
const DEFAULT_COLOR_CONDITION = '#ffffff';

let step = 1;
const words = [];
const excludedWords = [];
let ui = null;

const radioValue = (name) => document.querySelector(`input[name="${name}"]:checked`).value;
const setRadio = (name, value) => {
  document.querySelector(`input[name="${name}"][value="${value}"]`).checked = true;
};

function wordlistState() {
  return { words: [...words], mode: radioValue('wiz-wl-mode'), excluded: [...excludedWords] };
}

// The text the trigger matches, as the player sees it: the trimmed text, or the words.
function matchText() {
  return radioValue('wiz-match') === 'wordlist' ? words.join(', ') : ui.text.value.trim();
}

function updateMatchPreview() {
  ui.preview.textContent = describeMatch(radioValue('wiz-match'), ui.text.value.trim(), wordlistState());
}

// Only the text field, or for a word list only its controls.
function showMatchInputs() {
  const wordlist = radioValue('wiz-match') === 'wordlist';
  ui.textGroup.classList.toggle('hidden', wordlist);
  ui.wordlistGroup.classList.toggle('hidden', !wordlist);
}

function showActionOptions() {
  const action = radioValue('wiz-action');
  for (const box of document.querySelectorAll(`#${MODAL_ID} .wiz-action-options`)) {
    box.classList.toggle('hidden', box.dataset.action !== action);
  }
}

function updateHighlightSample() {
  const sample = ui.sample;
  sample.textContent = ui.text.value.trim() || 'Sample trigger text';
  sample.style.color = ui.fgEnable.checked ? ui.fg.value : '';
  sample.style.backgroundColor = ui.bgEnable.checked ? ui.bg.value : 'transparent';
  sample.style.fontWeight = ui.bold.checked ? 'bold' : '';
}

function showColorCondition(color) {
  ui.colorFg.value = color;
  ui.colorHex.textContent = color;
}

function drawTags(list, container, kind) {
  container.replaceChildren(...list.map((word, index) => el('span', { className: `wizard-tag ${kind}` },
    word,
    el('button', {
      className: 'wizard-tag-remove',
      title: 'Remove',
      onclick: () => {
        list.splice(index, 1);
        drawTags(list, container, kind);
        updateMatchPreview();
      },
    }, '\u2715'))));
}

function addWord(list, field, container, kind) {
  const word = field.value.trim();
  if (word === '' || list.includes(word)) {
    field.focus();
    return;
  }
  list.push(word);
  field.value = '';
  field.focus();
  drawTags(list, container, kind);
  updateMatchPreview();
}

function resetWizard() {
  setRadio('wiz-match', 'exact');
  setRadio('wiz-wl-mode', 'any');
  setRadio('wiz-action', 'highlight');
  for (const field of [ui.text, ui.word, ui.exclude, ui.command, ui.message, ui.sound, ui.name, ui.group]) field.value = '';
  words.length = 0;
  excludedWords.length = 0;
  drawTags(words, ui.wordList, 'include');
  drawTags(excludedWords, ui.excludeList, 'exclude');
  ui.captured.classList.add('hidden');
  ui.capturedLine.replaceChildren();
  ui.colorEnable.checked = false;
  ui.colorRow.classList.add('hidden');
  ui.colorFg.value = DEFAULT_COLOR_CONDITION;
  ui.colorHex.textContent = '';
  ui.fg.value = '#ff0000';
  ui.fgEnable.checked = true;
  ui.bg.value = '#ffff00';
  ui.bgEnable.checked = false;
  ui.bold.checked = false;
  ui.entireLine.checked = true;
  ui.summary.replaceChildren();
  ui.error.classList.add('hidden');
  showMatchInputs();
  showActionOptions();
  updateMatchPreview();
  updateHighlightSample();
  showWizStep(1);
}

function showWizStep(n) {
  step = n;
  for (const section of document.querySelectorAll(`#${MODAL_ID} .wizard-step`)) {
    section.classList.toggle('hidden', Number(section.dataset.step) !== n);
  }
  for (const mark of document.querySelectorAll(`#${MODAL_ID} .wizard-step-mark`)) {
    const markStep = Number(mark.dataset.step);
    mark.classList.toggle('active', markStep === n);
    mark.classList.toggle('done', markStep < n);
  }
  ui.back.classList.toggle('hidden', n === 1);
  ui.next.textContent = n === 3 ? 'Create Trigger' : 'Next';
  if (n === 3 && ui.name.value === '') ui.name.value = suggestedTriggerName(matchText());
}

function actionDetail(action) {
  if (action === 'highlight') {
    const parts = [];
    if (ui.fgEnable.checked) parts.push(`text: ${ui.fg.value}`);
    if (ui.bgEnable.checked) parts.push(`bg: ${ui.bg.value}`);
    if (ui.bold.checked) parts.push('bold');
    return parts.length > 0 ? parts.join(', ') : 'default colors';
  }
  const field = { command: ui.command, message: ui.message, sound: ui.sound }[action];
  return field.value === '' ? '(none)' : field.value;
}

function updateSummary() {
  const action = radioValue('wiz-action');
  ui.summary.replaceChildren(
    el('div', {}, `Match: ${MATCH_LABELS[radioValue('wiz-match')]} "${matchText()}"`),
    el('div', {}, `Action: ${ACTION_LABELS[action]} \u2014 ${actionDetail(action)}`),
  );
}

function buildAction() {
  switch (radioValue('wiz-action')) {
    case 'command': return { type: 'SendCommand', command: ui.command.value.trim() };
    case 'message': return { type: 'LocalMessage', message: ui.message.value.trim() };
    case 'sound': return { type: 'PlaySound', path: ui.sound.value.trim() };
    default: return {
      type: 'Highlight',
      fg: ui.fgEnable.checked ? ui.fg.value : null,
      bg: ui.bgEnable.checked ? ui.bg.value : null,
      bold: ui.bold.checked,
      italic: false,
      highlight_entire_line: ui.entireLine.checked,
    };
  }
}

function nextStep() {
  if (step === 1) {
    if (radioValue('wiz-match') === 'wordlist' && words.length === 0) {
      ui.word.focus();
      return;
    }
    if (radioValue('wiz-match') !== 'wordlist' && ui.text.value.trim() === '') {
      ui.text.focus();
      return;
    }
    showWizStep(2);
  } else if (step === 2) {
    updateSummary();
    showWizStep(3);
  } else {
    createWizardTrigger();
  }
}

async function createWizardTrigger() {
  if (!activeProfile()) {
    appendSystemMessage('Select a profile first.');
    return;
  }
  const text = matchText();
  if (text === '') return;
  const name = ui.name.value.trim() || text;
  const trigger = {
    id: uuidv4(),
    name,
    pattern: buildPattern(radioValue('wiz-match'), ui.text.value.trim(), wordlistState()),
    is_regex: true,
    group: ui.group.value.trim(),
    enabled: true,
    sort_order: 0,
    actions: [buildAction()],
    response_delay_enabled: false,
    response_delay_min_ms: 0,
    response_delay_max_ms: 0,
    color_match: ui.colorEnable.checked ? { fg: ui.colorFg.value, bg: null } : null,
  };
  const stored = await saveFromWindow((profile) => profile.triggers.push(trigger), { button: ui.next, errorLine: ui.error, rule: trigger });
  if (!stored) return;
  hideModal(MODAL_ID);
  renderTriggersList();
  appendSystemMessage(`Trigger created: ${name}`);
}

// Opens the wizard blank, on its first step.
export function openTriggerWizard() {
  resetWizard();
  showModal(MODAL_ID);
  ui.text.focus();
}

const hasText = (segment) => typeof segment.text === 'string' && segment.text.trim() !== '';
const segmentColor = (segment) => segment.fg.toLowerCase();

// Clicking a coloured phrase narrows the match to it and asks for its colour, which only pays
// off when every part of the matched text carries that colour.
function matchPhrase(segment) {
  setRadio('wiz-match', 'contains');
  showMatchInputs();
  ui.text.value = segment.text.trim();
  updateMatchPreview();
  updateHighlightSample();
  ui.colorEnable.checked = true;
  showColorCondition(segmentColor(segment));
  ui.colorRow.classList.remove('hidden');
}

function renderCapturedLine(segments) {
  ui.capturedLine.replaceChildren(...segments.map((segment) => {
    const span = el('span', {}, segment.text ?? '');
    if (segment.fg) span.style.color = segment.fg;
    if (segment.bg) span.style.backgroundColor = segment.bg;
    if (segment.bold) span.style.fontWeight = 'bold';
    if (segment.italic) span.style.fontStyle = 'italic';
    if (segment.underline) span.style.textDecoration = 'underline';
    if (segment.fg && hasText(segment)) {
      span.classList.add('wizard-phrase');
      span.title = 'Match only this colored phrase';
      span.addEventListener('click', () => matchPhrase(segment));
    }
    return span;
  }));
  ui.captured.classList.remove('hidden');
}

// Opens the wizard with a line of output (its styled segments) as the text to match.
export function openTriggerWizardFromLine(segments) {
  resetWizard();
  ui.text.value = segments.map((segment) => segment.text ?? '').join('').trim();
  updateMatchPreview();
  updateHighlightSample();
  renderCapturedLine(segments);
  const coloured = segments.find((segment) => segment.fg && hasText(segment));
  showColorCondition(coloured ? segmentColor(coloured) : DEFAULT_COLOR_CONDITION);
  showWizStep(1);
  showModal(MODAL_ID);
}

export function initTriggerWizard() {
  const byId = (id) => document.getElementById(id);
  ui = {
    text: byId('wiz-match-text'),
    textGroup: byId('wiz-text-group'),
    wordlistGroup: byId('wiz-wordlist-group'),
    word: byId('wiz-wl-word'),
    wordList: byId('wiz-wl-list'),
    exclude: byId('wiz-wl-exclude'),
    excludeList: byId('wiz-wl-exclude-list'),
    preview: byId('wiz-preview-match'),
    captured: byId('wiz-captured'),
    capturedLine: byId('wiz-captured-line'),
    colorEnable: byId('wiz-color-enable'),
    colorRow: byId('wiz-color-row'),
    colorFg: byId('wiz-color-fg'),
    colorHex: byId('wiz-color-fg-hex'),
    fg: byId('wiz-fg'),
    fgEnable: byId('wiz-fg-enable'),
    bg: byId('wiz-bg'),
    bgEnable: byId('wiz-bg-enable'),
    bold: byId('wiz-bold'),
    entireLine: byId('wiz-entire-line'),
    sample: byId('wiz-highlight-sample'),
    command: byId('wiz-command'),
    message: byId('wiz-message'),
    sound: byId('wiz-sound'),
    name: byId('wiz-name'),
    group: byId('wiz-group'),
    summary: byId('wiz-summary-text'),
    error: byId('wiz-error'),
    back: byId('wiz-back-btn'),
    next: byId('wiz-next-btn'),
  };
  ui.text.addEventListener('input', () => {
    updateMatchPreview();
    updateHighlightSample();
  });
  for (const radio of document.querySelectorAll('input[name="wiz-match"]')) {
    radio.addEventListener('change', () => {
      showMatchInputs();
      updateMatchPreview();
    });
  }
  for (const radio of document.querySelectorAll('input[name="wiz-wl-mode"]')) radio.addEventListener('change', updateMatchPreview);
  for (const radio of document.querySelectorAll('input[name="wiz-action"]')) radio.addEventListener('change', showActionOptions);
  const addIncluded = () => addWord(words, ui.word, ui.wordList, 'include');
  const addExcluded = () => addWord(excludedWords, ui.exclude, ui.excludeList, 'exclude');
  byId('wiz-wl-add-btn').addEventListener('click', addIncluded);
  byId('wiz-wl-exclude-btn').addEventListener('click', addExcluded);
  ui.word.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') addIncluded();
  });
  ui.exclude.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') addExcluded();
  });
  ui.colorEnable.addEventListener('change', () => ui.colorRow.classList.toggle('hidden', !ui.colorEnable.checked));
  ui.colorFg.addEventListener('input', () => showColorCondition(ui.colorFg.value));
  for (const control of [ui.fg, ui.fgEnable, ui.bg, ui.bgEnable, ui.bold]) control.addEventListener('input', updateHighlightSample);
  ui.back.addEventListener('click', () => showWizStep(Math.max(1, step - 1)));
  ui.next.addEventListener('click', nextStep);
  byId('wiz-cancel-btn').addEventListener('click', () => hideModal(MODAL_ID));
}
