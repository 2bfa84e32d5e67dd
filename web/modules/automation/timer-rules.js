// The Timers tab: its list and the timer editor. The editor shows a timer's plain duration; its
// random duration and its warning have no visible control and are carried through hidden ones.
// The page's single script thread.

import { uuidv4 } from '../core/uuid.js';
import { collectActions, renderActionsList } from './action-editor.js';
import { numberFieldText } from './numbers.js';
import { createRuleKind, field, readNumber } from './rule-kind.js';

const DURATION = { label: 'Duration (seconds)', fallback: 10, min: 0 };
const MAX_REPEATS = { label: 'Max repeats', fallback: 0, whole: true, min: 0, max: 4294967295 };
// Hidden, holding what was stored: read as they stand (the timer draws reversed bounds the other
// way round).
const MIN_DURATION = { label: 'Minimum duration', fallback: 5 };
const MAX_DURATION = { label: 'Maximum duration', fallback: 15 };
const WARNING_OFFSET = { label: 'Warning offset', fallback: 5 };

function fill(timer) {
  const t = timer ?? {};
  field('tmr-name').value = t.name ?? '';
  field('tmr-group').value = t.group ?? '';
  field('tmr-enabled').checked = t.enabled ?? true;
  field('tmr-duration').value = numberFieldText(t.duration_secs, DURATION.fallback);
  field('tmr-repeating').checked = Boolean(t.is_repeating);
  field('tmr-max-repeat').value = numberFieldText(t.max_repeat_count, MAX_REPEATS.fallback);
  field('tmr-auto-start').checked = Boolean(t.auto_start_on_connect);
  field('tmr-random').checked = Boolean(t.is_random_duration);
  field('tmr-min-dur').value = numberFieldText(t.min_duration_secs, MIN_DURATION.fallback);
  field('tmr-max-dur').value = numberFieldText(t.max_duration_secs, MAX_DURATION.fallback);
  field('tmr-warning-enabled').checked = Boolean(t.warning_enabled);
  field('tmr-warning-offset').value = numberFieldText(t.warning_offset_secs, WARNING_OFFSET.fallback);
  renderActionsList('tmr-actions-list', t.actions);
  renderActionsList('tmr-warning-actions-list', t.warning_actions);
}

function build(edited) {
  const numbers = {};
  for (const [key, id, rules] of [
    ['duration', 'tmr-duration', DURATION],
    ['maxRepeats', 'tmr-max-repeat', MAX_REPEATS],
    ['minDuration', 'tmr-min-dur', MIN_DURATION],
    ['maxDuration', 'tmr-max-dur', MAX_DURATION],
    ['warningOffset', 'tmr-warning-offset', WARNING_OFFSET],
  ]) {
    const read = readNumber(id, rules);
    if (read.error) return read;
    numbers[key] = read.value;
  }
  const actions = collectActions('tmr-actions-list');
  const warningActions = collectActions('tmr-warning-actions-list');
  return {
    record: {
      id: edited ? edited.id : uuidv4(),
      name: field('tmr-name').value.trim(),
      group: field('tmr-group').value.trim(),
      enabled: field('tmr-enabled').checked,
      sort_order: edited?.sort_order ?? 0,
      duration_secs: numbers.duration,
      is_random_duration: field('tmr-random').checked,
      min_duration_secs: numbers.minDuration,
      max_duration_secs: numbers.maxDuration,
      is_repeating: field('tmr-repeating').checked,
      max_repeat_count: numbers.maxRepeats,
      auto_start_on_connect: field('tmr-auto-start').checked,
      actions,
      warning_enabled: field('tmr-warning-enabled').checked,
      warning_offset_secs: numbers.warningOffset,
      warning_actions: warningActions,
      warning_message: edited?.warning_message ?? '',
      warning_sound: edited?.warning_sound ?? null,
    },
  };
}

export const timers = createRuleKind({
  listKey: 'timers',
  prefix: 'tmr',
  modalId: 'timer-editor-modal',
  listId: 'timers-list',
  addButtonId: 'add-timer-btn',
  deleteAllButtonId: 'delete-all-timers-btn',
  title: 'Timer',
  plural: 'Timers',
  actionLists: { 'tmr-add-action-btn': 'tmr-actions-list', 'tmr-add-warning-action-btn': 'tmr-warning-actions-list' },
  rowTexts: (t) => ({
    name: t.name,
    detail: `${numberFieldText(t.duration_secs, 0)}s${t.is_repeating ? ' (repeat)' : ''}`,
    group: t.group,
  }),
  fill,
  build,
});

export const renderTimersList = timers.render;
export const openTimerEditor = timers.openEditor;
