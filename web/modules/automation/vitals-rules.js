// The Vitals tab: its list and the vitals trigger editor. The page's single script thread.

import { uuidv4 } from '../core/uuid.js';
import { collectActions, renderActionsList } from './action-editor.js';
import { numberFieldText } from './numbers.js';
import { createRuleKind, field, readNumber } from './rule-kind.js';

const FIELDS = ['HP', 'GP', 'XP', 'Burden'];
const COMPARISON_SYMBOLS = {
  LessThan: '<',
  LessThanOrEqual: '<=',
  GreaterThan: '>',
  GreaterThanOrEqual: '>=',
  Equal: '==',
};
const VALUE = { label: 'Value', fallback: 0 };
const COOLDOWN = { label: 'Cooldown (seconds)', fallback: 0, min: 0 };

// One of `choices`, or the first of them for a stored value the choice does not offer.
function known(value, choices) {
  return choices.includes(value) ? value : choices[0];
}

function fill(rule) {
  const v = rule ?? {};
  field('vit-name').value = v.name ?? '';
  field('vit-field').value = known(v.field, FIELDS);
  field('vit-comparison').value = known(v.comparison, Object.keys(COMPARISON_SYMBOLS));
  field('vit-value').value = numberFieldText(v.value, VALUE.fallback);
  field('vit-percentage').checked = Boolean(v.is_percentage);
  field('vit-enabled').checked = v.enabled ?? true;
  field('vit-cooldown').value = numberFieldText(v.cooldown_secs, COOLDOWN.fallback);
  renderActionsList('vit-actions-list', v.actions);
}

function build(edited) {
  const value = readNumber('vit-value', VALUE);
  if (value.error) return value;
  const cooldown = readNumber('vit-cooldown', COOLDOWN);
  if (cooldown.error) return cooldown;
  return {
    record: {
      id: edited ? edited.id : uuidv4(),
      name: field('vit-name').value.trim(),
      field: field('vit-field').value,
      comparison: field('vit-comparison').value,
      value: value.value,
      is_percentage: field('vit-percentage').checked,
      enabled: field('vit-enabled').checked,
      actions: collectActions('vit-actions-list'),
      cooldown_secs: cooldown.value,
    },
  };
}

export const vitals = createRuleKind({
  listKey: 'vitals_triggers',
  prefix: 'vit',
  modalId: 'vitals-editor-modal',
  listId: 'vitals-list',
  addButtonId: 'add-vitals-btn',
  deleteAllButtonId: 'delete-all-vitals-btn',
  title: 'Vitals Trigger',
  plural: 'Vitals Triggers',
  actionLists: { 'vit-add-action-btn': 'vit-actions-list' },
  rowTexts: (v) => ({
    name: v.name,
    detail: `${v.field} ${COMPARISON_SYMBOLS[v.comparison] ?? v.comparison} ${v.value}${v.is_percentage ? '%' : ''}`,
  }),
  fill,
  build,
});

export const renderVitalsList = vitals.render;
export const openVitalsEditor = vitals.openEditor;
