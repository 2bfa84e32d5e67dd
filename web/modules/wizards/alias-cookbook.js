// The alias cookbook: ready-made aliases shown at the end of the guide, each added to the active
// profile with one click or opened in the alias wizard. The page's single script thread.

import { el } from '../core/dom.js';
import { activeProfile } from '../core/state.js';
import { uuidv4 } from '../core/uuid.js';
import { appendSystemMessage } from '../output-view.js';
import { openAliasWizardPrefilled } from './alias-wizard.js';
import { renderAliasesList } from '../automation/alias-rules.js';
import { saveActiveProfile } from '../automation/profile-save.js';

export const ALIAS_COOKBOOK = [
  { group: 'Combat', pattern: 'kb', expansion: 'kill bandits', desc: 'Rename a long command' },
  { group: 'Combat', pattern: 'bs', expansion: 'backstab $1$', desc: 'Backstab a target', type: 'bs beggar' },
  { group: 'Combat', pattern: 'arm', expansion: 'get sword from scabbard;wield sword', desc: 'Draw and wield in one step' },
  { group: 'Inventory', pattern: 'pp', expansion: 'put $*$ in pack', desc: 'Put something in your pack', type: 'pp gold coins' },
  { group: 'Inventory', pattern: 'tp', expansion: 'take $*$ from pack', desc: 'Take something from your pack', type: 'tp coins' },
  { group: 'General', pattern: 'gt', expansion: 'give $1$ to $2$', desc: 'Give an item to someone', type: 'gt sword bob' },
  { group: 'Magic', pattern: 'tcp', expansion: 'take $*$ from component pouch', desc: 'Grab a spell component' },
  { group: 'Magic', pattern: 'pcp', expansion: 'put $*$ in component pouch', desc: 'Stow a spell component' },
  {
    group: 'Magic', pattern: 'prot', expansion: 'perform major shield on ${1:me}', desc: 'Shield yourself, or a named target',
    type: 'prot   (or: prot bob)',
  },
  {
    group: 'Healing', pattern: 'patchup', expansion: 'get bandage from pack;apply bandage to me;put bandage in pack',
    desc: 'Bandage yourself, then re-stow',
  },
  { group: 'Travel', pattern: 'gohome', expansion: 'n;n;ne;e;e', desc: 'A speedwalk route \u2014 edit to your own path' },
];

// Whether the profile has an alias with this keyword, in any letter case.
function hasKeyword(profile, keyword) {
  const wanted = keyword.toLowerCase();
  return (profile?.aliases ?? []).some((alias) => (alias.pattern ?? '').toLowerCase() === wanted);
}

export async function cookbookAdd(recipe) {
  if (!activeProfile()) return;
  if (hasKeyword(activeProfile(), recipe.pattern)) {
    appendSystemMessage(`Alias "${recipe.pattern}" already exists \u2014 open the Aliases tab to edit it.`);
    return;
  }
  const alias = {
    id: uuidv4(),
    name: recipe.pattern,
    pattern: recipe.pattern,
    is_regex: false,
    expansion: recipe.expansion,
    group: recipe.group,
    enabled: true,
    sort_order: 0,
  };
  const { ok } = await saveActiveProfile((profile) => profile.aliases.push(alias));
  if (!ok) return;
  renderAliasesList();
  renderAliasCookbook();
  appendSystemMessage(`Added alias "${recipe.pattern}" \u2192 ${recipe.expansion}`);
}

function recipeRow(recipe, added) {
  const usage = recipe.type ? ` \u00b7 type: ${recipe.type}` : '';
  const addButton = el('button', { className: `btn-primary btn-small cookbook-add${added ? ' done' : ''}` }, added ? 'Added' : 'Add');
  addButton.addEventListener('click', () => cookbookAdd(recipe));
  const wizardButton = el('button', { className: 'btn-secondary btn-small' }, 'Wizard');
  wizardButton.addEventListener('click', () => openAliasWizardPrefilled(recipe.pattern, recipe.expansion.split(';')));
  return el('div', { className: 'cookbook-row' },
    el('div', { className: 'cookbook-text' },
      el('div', {}, el('code', {}, recipe.pattern), ' \u2192 ', el('code', {}, recipe.expansion)),
      el('div', { className: 'cookbook-desc' }, recipe.desc + usage)),
    addButton,
    wizardButton);
}

// Draws the cookbook into its element (id "alias-cookbook") when the page has it.
export function renderAliasCookbook() {
  const container = document.getElementById('alias-cookbook');
  if (!container) return;
  const profile = activeProfile();
  container.replaceChildren();
  let group = null;
  for (const recipe of ALIAS_COOKBOOK) {
    if (recipe.group !== group) {
      group = recipe.group;
      container.appendChild(el('div', { className: 'cookbook-group' }, group));
    }
    container.appendChild(recipeRow(recipe, hasKeyword(profile, recipe.pattern)));
  }
}
