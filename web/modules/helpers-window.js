// The Helpers window: the Helpers button of the connection bar opens it on the loaded profile,
// with a tab for each rule list and the Guide tab. The tab last chosen stays chosen. The page's
// single script thread.

import { showModal } from './core/modals.js';
import { activeProfile } from './core/state.js';
import { appendSystemMessage } from './output-view.js';
import { renderAliasCookbook } from './wizards/alias-cookbook.js';
import { openAliasWizard } from './wizards/alias-wizard.js';
import { renderGuideTab } from './wizards/automation-guide.js';
import { openTriggerCatalog } from './wizards/trigger-catalog.js';
import { openTriggerWizard } from './wizards/trigger-wizard.js';
import { aliases } from './automation/alias-rules.js';
import { timers } from './automation/timer-rules.js';
import { triggers } from './automation/trigger-rules.js';
import { vitals } from './automation/vitals-rules.js';

const KINDS = [triggers, aliases, timers, vitals];

export function renderAllLists() {
  for (const kind of KINDS) kind.render();
  renderAliasCookbook();
}

function showTab(tab) {
  for (const other of document.querySelectorAll('#automation-modal .automation-tab')) {
    const active = other === tab;
    other.classList.toggle('active', active);
    document.getElementById(other.dataset.tab).classList.toggle('hidden', !active);
  }
}

function openHelpers() {
  if (!activeProfile()) {
    appendSystemMessage('Select a profile first to open Helpers.');
    return;
  }
  renderAllLists();
  showModal('automation-modal');
}

export function initHelpersWindow() {
  for (const kind of KINDS) kind.init();
  for (const tab of document.querySelectorAll('#automation-modal .automation-tab')) {
    tab.addEventListener('click', () => showTab(tab));
  }
  document.getElementById('automation-btn').addEventListener('click', openHelpers);
  document.getElementById('trigger-wizard-btn').addEventListener('click', openTriggerWizard);
  document.getElementById('trigger-packs-btn').addEventListener('click', openTriggerCatalog);
  document.getElementById('alias-wizard-btn').addEventListener('click', openAliasWizard);
  renderGuideTab(document.getElementById('guide-tab'));
}
