// The catalogue as the page last read it, with the installed plugins' versions, and the
// Community section's browse grid: search, order, cards with their badges and update pills.
// The page's single script thread.

import { filterPlugins, pluginName, sortPlugins, stripMinVersionPrefix } from '../modules/community-model.js';
import { el } from '../modules/core/dom.js';
import { invoke } from '../modules/core/shell.js';
import { hasUpdate } from '../modules/semver.js';
import { db } from './hosted.js';
import { isMod } from './signed-in-user.js';
import { $, placeholder } from './ui.js';
import { returnToBrowse } from './views.js';

let installedVersions = Object.create(null);
let allPlugins = [];
let currentSort = 'newest';
let searchQuery = '';
// The grid is drawn only once the catalogue has been read (until then it says it is loading).
let catalogueRead = false;

export const entryById = (docId) => allPlugins.find((p) => p._id === docId);
// The installed version of a plugin id (a user plugin), undefined when not installed.
export const installedVersion = (id) => installedVersions[id];

export function noteInstalled(id, version) {
  installedVersions[id] = version;
}

export function dropEntry(docId) {
  allPlugins = allPlugins.filter((x) => x._id !== docId);
}

export const gridMessage = (text) => placeholder('community-grid', text);

// The installed plugins a catalogue entry may install or update, by id: built-in plugins are
// the program's, never the catalogue's.
export async function installedUserVersions() {
  const versions = Object.create(null);
  for (const m of await invoke('get_plugins', {})) {
    if (!m.builtin) versions[m.id] = m.version;
  }
  return versions;
}

// A failed call, or no back end, counts as nothing installed.
async function loadInstalledVersions() {
  try {
    installedVersions = await installedUserVersions();
  } catch {
    installedVersions = Object.create(null);
  }
}

// Reads the whole catalogue; false (message in the grid) when the read failed.
async function loadPlugins() {
  gridMessage('Loading plugins...');
  try {
    const snap = await db().collection('plugins').get();
    allPlugins = snap.docs.map((doc) => ({ ...doc.data(), _id: doc.id }));
    catalogueRead = true;
    return true;
  } catch (err) {
    console.error('[Community] Failed to load plugins:', err);
    gridMessage('Failed to load plugins. Check your connection.');
    return false;
  }
}

export async function refreshCatalogue() {
  await loadInstalledVersions();
  if (await loadPlugins()) renderBrowseView();
}

function visiblePlugins() {
  return sortPlugins(filterPlugins(allPlugins, { query: searchQuery, canSeeArchived: isMod() }), currentSort);
}

// A catalogue entry is the plugin of its document id, whatever its fields say.
export const entryUpdates = (p) => hasUpdate(installedVersions, p._id, p.version);

function pluginCard(p) {
  const installed = installedVersions[p._id];
  const update = entryUpdates(p);
  const card = el('div', { className: 'community-card', dataset: { docId: p._id } });
  card.classList.toggle('community-card-archived', Boolean(p.archived));
  card.classList.toggle('community-card-featured', Boolean(p.featured));
  card.classList.toggle('community-card-update', update);
  const badges = el('div', { className: 'community-card-badges' },
    p.featured ? el('span', { className: 'community-badge community-badge-featured' }, 'Featured') : null,
    p.archived ? el('span', { className: 'community-badge community-badge-archived' }, 'Archived') : null);
  let pill = null;
  if (typeof installed === 'string') {
    pill = update
      ? el('span', {
        className: 'community-pill community-pill-update',
        title: `Installed v${installed || '?'} \u2014 update to v${p.version || '?'} available`,
      }, `Update v${p.version || '?'}`)
      : el('span', { className: 'community-pill' }, 'Installed');
  }
  card.append(
    badges,
    el('div', { className: 'community-card-title' },
      el('span', { className: 'community-card-name' }, pluginName(p)),
      el('span', { className: 'community-card-version' }, `v${p.version || '?'}`)),
    el('div', { className: 'community-card-author' }, `by ${p.authorName || 'Unknown'}`),
    el('div', { className: 'community-card-desc' }, stripMinVersionPrefix(p.description)),
    el('div', { className: 'community-card-footer' },
      el('span', { className: 'community-likes', title: 'Likes' }, `\u2665 ${p.likes || 0}`), pill),
  );
  return card;
}

export function renderBrowseView() {
  if (!db() || !catalogueRead) return;
  const list = visiblePlugins();
  if (list.length === 0) {
    gridMessage(allPlugins.length === 0 ? 'No plugins published yet. Be the first!' : 'No plugins match your search.');
    return;
  }
  $('community-grid').replaceChildren(...list.map(pluginCard));
}


// Wires the search field and the sort select; a click on a card calls `openEntry` with its
// document id.
export function setupBrowseControls(openEntry) {
  $('community-search').addEventListener('input', (e) => {
    searchQuery = e.target.value.trim();
    renderBrowseView();
  });
  $('community-sort').addEventListener('change', (e) => {
    currentSort = e.target.value;
    renderBrowseView();
  });
  $('community-grid').addEventListener('click', (e) => {
    const card = e.target.closest('.community-card');
    if (card) openEntry(card.dataset.docId);
  });
}

// Returns to the browse view and reloads; before the catalogue starts it changes nothing.
export function communityRefresh() {
  if (!db()) return;
  returnToBrowse();
  refreshCatalogue();
}
