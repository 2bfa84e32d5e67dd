// The trigger catalogue: ready-made highlight triggers by category, read from the page's data
// file, browsed and installed one by one into the active profile. An entry counts as installed
// while a trigger of the profile has exactly its pattern. The page's single script thread.

import { el } from '../core/dom.js';
import { showModal } from '../core/modals.js';
import { activeProfile } from '../core/state.js';
import { uuidv4 } from '../core/uuid.js';
import { appendSystemMessage } from '../output-view.js';
import { patternToExample } from './pattern-example.js';
import { saveFromWindow } from '../automation/profile-save.js';
import { renderTriggersList } from '../automation/trigger-rules.js';

const MODAL_ID = 'trigger-packs-modal';
const CATALOG_URL = new URL('../../data/trigger-catalog.json', import.meta.url);

let catalogLoad = null;
let catalog = [];
// Keys "category:entry" of the ticked entries, in the order they were ticked.
const selection = new Set();
let installButton = null;
let errorLine = null;

// The catalogue, read once.
export function loadTriggerCatalog() {
  catalogLoad ??= fetch(CATALOG_URL).then((response) => {
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return response.json();
  }).then((data) => {
    catalog = data;
    return data;
  }).catch((err) => {
    catalogLoad = null;
    throw err;
  });
  return catalogLoad;
}

export function updateInstallButton() {
  const count = selection.size;
  installButton.disabled = count === 0;
  installButton.textContent = count > 0 ? `Install Selected (${count})` : 'Select triggers to install';
}

function sampleLine(entry) {
  const sample = el('span', { className: 'catalog-sample' }, entry.example ?? patternToExample(entry.pattern));
  const highlight = (entry.actions ?? []).find((action) => action.type === 'Highlight');
  if (highlight) {
    if (highlight.fg) sample.style.color = highlight.fg;
    if (highlight.bg) sample.style.backgroundColor = highlight.bg;
    if (highlight.bold) sample.style.fontWeight = 'bold';
    if (highlight.italic) sample.style.fontStyle = 'italic';
  }
  return sample;
}

function categorySection(category, categoryIndex, installedPatterns) {
  const installedCount = category.triggers.filter((entry) => installedPatterns.has(entry.pattern)).length;
  const total = category.triggers.length;
  const selectAll = el('input', { type: 'checkbox', className: 'catalog-select-all', disabled: installedCount === total });
  const arrow = el('span', { className: 'catalog-arrow' }, '\u25bc');
  const countText = installedCount > 0 ? `${total} \u2022 ${installedCount} installed` : String(total);
  const header = el('div', { className: 'catalog-header' },
    selectAll, el('span', {}, category.icon), el('span', { className: 'catalog-name' }, category.category),
    el('span', { className: 'catalog-count' }, countText), arrow);
  const list = el('div', { className: 'catalog-entries hidden' });
  const boxes = [];
  category.triggers.forEach((entry, entryIndex) => {
    const installed = installedPatterns.has(entry.pattern);
    const key = `${categoryIndex}:${entryIndex}`;
    const box = el('input', { type: 'checkbox', disabled: installed, dataset: { key } });
    box.addEventListener('change', () => {
      if (box.checked) selection.add(key);
      else selection.delete(key);
      const enabled = boxes.filter((b) => !b.disabled);
      selectAll.checked = enabled.length > 0 && enabled.every((b) => b.checked);
      updateInstallButton();
    });
    boxes.push(box);
    list.appendChild(el('label', { className: `catalog-entry${installed ? ' installed' : ''}` },
      box, el('span', { className: 'catalog-entry-name' }, installed ? `${entry.name} \u2713` : entry.name), sampleLine(entry)));
  });
  selectAll.addEventListener('change', () => {
    for (const box of boxes) {
      if (box.disabled) continue;
      box.checked = selectAll.checked;
      if (box.checked) selection.add(box.dataset.key);
      else selection.delete(box.dataset.key);
    }
    updateInstallButton();
  });
  header.addEventListener('click', (e) => {
    if (e.target === selectAll) return;
    const open = list.classList.toggle('hidden') === false;
    arrow.textContent = open ? '\u25b2' : '\u25bc';
  });
  return el('div', { className: 'catalog-category' }, header, list);
}

export function renderTriggerPacks() {
  const container = document.getElementById('trigger-packs-list');
  selection.clear();
  const installedPatterns = new Set((activeProfile()?.triggers ?? []).map((trigger) => trigger.pattern));
  installButton = el('button', { className: 'btn-primary catalog-install-btn' });
  installButton.addEventListener('click', installSelected);
  errorLine = el('div', { className: 'wizard-error hidden' });
  container.replaceChildren(
    ...catalog.map((category, index) => categorySection(category, index, installedPatterns)),
    el('div', { className: 'catalog-install-bar' }, errorLine, installButton),
  );
  updateInstallButton();
}

function catalogTrigger(category, entry) {
  return {
    id: uuidv4(),
    name: entry.name ?? '',
    pattern: entry.pattern,
    is_regex: entry.is_regex ?? false,
    group: category.category,
    enabled: true,
    sort_order: 0,
    actions: structuredClone(entry.actions ?? []),
    response_delay_enabled: false,
    response_delay_min_ms: 0,
    response_delay_max_ms: 0,
  };
}

// Appends the ticked entries whose pattern the profile lacks, then stores the profile once.
export async function installSelected() {
  if (!activeProfile() || selection.size === 0) return;
  let count = 0;
  const stored = await saveFromWindow((profile) => {
    const patterns = new Set(profile.triggers.map((trigger) => trigger.pattern));
    for (const key of selection) {
      const [categoryIndex, entryIndex] = key.split(':').map(Number);
      const category = catalog[categoryIndex];
      const entry = category.triggers[entryIndex];
      if (patterns.has(entry.pattern)) continue;
      patterns.add(entry.pattern);
      profile.triggers.push(catalogTrigger(category, entry));
      count += 1;
    }
  }, { button: installButton, errorLine });
  if (!stored) return;
  selection.clear();
  renderTriggersList();
  appendSystemMessage(`Installed ${count} trigger${count === 1 ? '' : 's'} from the catalog.`);
  renderTriggerPacks();
}

// The "Catalog" button: the window drawn afresh and shown.
export async function openTriggerCatalog() {
  try {
    await loadTriggerCatalog();
  } catch (err) {
    appendSystemMessage(`Failed to load the trigger catalog: ${err}`);
    return;
  }
  renderTriggerPacks();
  showModal(MODAL_ID);
}
