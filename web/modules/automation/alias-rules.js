// The Aliases tab: its list and the alias editor. The page's single script thread.

import { uuidv4 } from '../core/uuid.js';
import { createRuleKind, field } from './rule-kind.js';

function fill(alias) {
  const a = alias ?? {};
  field('alias-name').value = a.name ?? '';
  field('alias-pattern').value = a.pattern ?? '';
  field('alias-is-regex').checked = Boolean(a.is_regex);
  field('alias-expansion').value = a.expansion ?? '';
  field('alias-group').value = a.group ?? '';
  field('alias-enabled').checked = a.enabled ?? true;
}

function build(edited) {
  return {
    record: {
      id: edited ? edited.id : uuidv4(),
      name: field('alias-name').value.trim(),
      pattern: field('alias-pattern').value,
      is_regex: field('alias-is-regex').checked,
      expansion: field('alias-expansion').value,
      group: field('alias-group').value.trim(),
      enabled: field('alias-enabled').checked,
      sort_order: edited?.sort_order ?? 0,
    },
  };
}

export const aliases = createRuleKind({
  listKey: 'aliases',
  prefix: 'alias',
  modalId: 'alias-editor-modal',
  listId: 'aliases-list',
  addButtonId: 'add-alias-btn',
  deleteAllButtonId: 'delete-all-aliases-btn',
  title: 'Alias',
  plural: 'Aliases',
  rowTexts: (a) => ({ name: a.name || a.pattern, detail: `${a.pattern ?? ''} \u2192 ${a.expansion ?? ''}`, group: a.group }),
  fill,
  build,
});

export const renderAliasesList = aliases.render;
export const openAliasEditor = aliases.openEditor;
