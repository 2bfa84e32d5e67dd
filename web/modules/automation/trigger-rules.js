// The Triggers tab: its list and the trigger editor. The page's single script thread.

import { uuidv4 } from '../core/uuid.js';
import { collectActions, renderActionsList } from './action-editor.js';
import { numberFieldText } from './numbers.js';
import { createRuleKind, field, readNumber } from './rule-kind.js';

const MIN_DELAY = { label: 'Min (ms)', fallback: 0, whole: true, min: 0 };
const MAX_DELAY = { label: 'Max (ms)', fallback: 0, whole: true, min: 0 };

function fill(trigger) {
  const t = trigger ?? {};
  field('trig-name').value = t.name ?? '';
  field('trig-pattern').value = t.pattern ?? '';
  field('trig-is-regex').checked = Boolean(t.is_regex);
  field('trig-group').value = t.group ?? '';
  field('trig-enabled').checked = t.enabled ?? true;
  field('trig-delay-enabled').checked = Boolean(t.response_delay_enabled);
  field('trig-delay-min').value = numberFieldText(t.response_delay_min_ms, MIN_DELAY.fallback);
  field('trig-delay-max').value = numberFieldText(t.response_delay_max_ms, MAX_DELAY.fallback);
  renderActionsList('trig-actions-list', t.actions);
}

function build(edited) {
  const min = readNumber('trig-delay-min', MIN_DELAY);
  if (min.error) return min;
  const max = readNumber('trig-delay-max', MAX_DELAY);
  if (max.error) return max;
  if (min.value > max.value) return { error: 'Min (ms) cannot be above Max (ms).' };
  const record = {
    id: edited ? edited.id : uuidv4(),
    name: field('trig-name').value.trim(),
    pattern: field('trig-pattern').value,
    is_regex: field('trig-is-regex').checked,
    group: field('trig-group').value.trim(),
    enabled: field('trig-enabled').checked,
    sort_order: edited?.sort_order ?? 0,
    actions: collectActions('trig-actions-list'),
    response_delay_enabled: field('trig-delay-enabled').checked,
    response_delay_min_ms: min.value,
    response_delay_max_ms: max.value,
  };
  // The colour condition has no control here (the trigger wizard makes it): an edit keeps it.
  if (edited) record.color_match = edited.color_match ?? null;
  return { record };
}

export const triggers = createRuleKind({
  listKey: 'triggers',
  prefix: 'trig',
  modalId: 'trigger-editor-modal',
  listId: 'triggers-list',
  addButtonId: 'add-trigger-btn',
  deleteAllButtonId: 'delete-all-triggers-btn',
  title: 'Trigger',
  plural: 'Triggers',
  actionLists: { 'trig-add-action-btn': 'trig-actions-list' },
  rowTexts: (t) => ({ name: t.name || t.pattern, detail: t.pattern, group: t.group }),
  fill,
  build,
});

export const renderTriggersList = triggers.render;
export const openTriggerEditor = triggers.openEditor;
