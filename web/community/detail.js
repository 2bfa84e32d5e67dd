// The Community section's detail view of one catalogue entry: its facts and screenshot,
// install or update, likes, the report button and the moderators' row. The page's single
// script thread.

import { pluginName, stripMinVersionPrefix, timestampDate } from '../modules/community-model.js';
import { el } from '../modules/core/dom.js';
import { invoke } from '../modules/core/shell.js';
import { loadAllPlugins } from '../plugin-loader.js';
import { entryById, entryUpdates, installedVersion, noteInstalled } from './browse.js';
import { db, serverTime } from './hosted.js';
import { archivePlugin, featurePlugin, openDeletePluginModal, openReportModal } from './moderation.js';
import { currentUser, isAdmin, isMod, isSuperAdmin } from './signed-in-user.js';
import { $, errorText, setStatus } from './ui.js';
import { showView } from './views.js';

function showDetailStatus(text, isError = false) {
  setStatus($('community-detail-status'), text, isError);
}

// The enlarged screenshot, over everything (a modal dialog is drawn above any stacking level).
// A click or Escape closes it; that Escape reaches no other handler, so it closes nothing
// else. It also goes when the window that holds the section closes under it.
function openScreenshot(url) {
  const overlay = el('dialog', { className: 'community-screenshot-overlay' }, el('img', { src: url, alt: 'Screenshot' }));
  const holder = $('community-section').closest('.modal');
  const holderClosed = new MutationObserver(() => {
    if (holder.classList.contains('hidden')) close();
  });
  const onKey = (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    close();
  };
  function close() {
    window.removeEventListener('keydown', onKey, true);
    holderClosed.disconnect();
    overlay.remove();
  }
  overlay.addEventListener('click', close);
  overlay.addEventListener('cancel', (e) => {
    e.preventDefault();
    close();
  });
  window.addEventListener('keydown', onKey, true);
  if (holder) holderClosed.observe(holder, { attributes: true, attributeFilter: ['class'] });
  document.body.appendChild(overlay);
  overlay.showModal();
}

function installButton(p) {
  if (p.archived) return null;
  const installed = installedVersion(p._id);
  if (entryUpdates(p)) {
    return el('button', { className: 'btn-primary', id: 'community-install-btn' }, `Update to v${p.version}`);
  }
  if (typeof installed === 'string') {
    return el('button', { className: 'btn-secondary', id: 'community-install-btn', disabled: true }, 'Installed');
  }
  return el('button', { className: 'btn-primary', id: 'community-install-btn' }, 'Install');
}

function modActions(p) {
  if (!isMod()) return null;
  const row = el('div', { id: 'community-detail-mod-actions', className: 'community-mod-actions' },
    el('span', { className: 'community-muted' }, 'Mod:'));
  const add = (label, cls, fn) => {
    const btn = el('button', { className: `${cls} btn-small` }, label);
    btn.addEventListener('click', fn);
    row.appendChild(btn);
  };
  // A change of the entry, then the view drawn again with `message`; a failed write says why.
  const moderate = (label, cls, change, message) => add(label, cls, async () => {
    try {
      await change();
    } catch (err) {
      showDetailStatus(`Error: ${errorText(err)}`, true);
      return;
    }
    showDetail(p._id);
    showDetailStatus(message);
  });
  if (p.archived) moderate('Restore Plugin', 'btn-secondary', () => archivePlugin(p._id, false), 'Plugin restored.');
  else moderate('Remove Plugin', 'btn-danger', () => archivePlugin(p._id, true), 'Plugin removed from public view.');
  if (isAdmin()) {
    if (p.featured) moderate('Unfeature', 'btn-secondary', () => featurePlugin(p._id, false), 'Plugin unfeatured.');
    else moderate('Feature', 'btn-secondary', () => featurePlugin(p._id, true), 'Plugin featured!');
  }
  if (isSuperAdmin()) add('Delete Permanently', 'btn-danger', () => openDeletePluginModal(p._id));
  return row;
}

export function showDetail(docId) {
  const p = entryById(docId);
  if (!p) return;
  showView('community-detail');
  const facts = [
    p.minClientVersion ? `Requires: Korvath v${p.minClientVersion}+` : null,
    timestampDate(p.publishedAt) ? `Published: ${timestampDate(p.publishedAt).toLocaleDateString()}` : null,
    timestampDate(p.updatedAt) ? `Updated: ${timestampDate(p.updatedAt).toLocaleDateString()}` : null,
  ].filter(Boolean);
  let screenshot = null;
  if (p.screenshotUrl) {
    screenshot = el('img', {
      className: 'community-detail-screenshot', src: p.screenshotUrl, alt: 'Screenshot', title: 'Click to enlarge',
    });
    screenshot.addEventListener('click', () => openScreenshot(p.screenshotUrl));
  }
  const like = el('button', { className: 'btn-secondary community-like-btn', id: 'community-like-btn' },
    '\u2665 ', el('span', { id: 'community-like-count' }, String(p.likes || 0)));
  const install = installButton(p);
  const report = currentUser() && currentUser().uid !== p.authorUid
    ? el('button', { className: 'btn-secondary', id: 'community-report-btn', title: 'Report this plugin' }, 'Report')
    : null;
  $('community-detail-content').replaceChildren(...[
    el('div', { className: 'community-detail-header' },
      el('h3', {}, pluginName(p)),
      el('span', { className: 'community-card-version' }, `v${p.version || '?'}`),
      p.featured ? el('span', { className: 'community-badge community-badge-featured' }, 'Featured') : null,
      p.archived ? el('span', { className: 'community-badge community-badge-archived' }, 'Archived') : null),
    el('div', { className: 'community-card-author' }, `by ${p.authorName || 'Unknown'}`),
    screenshot,
    el('div', { className: 'community-detail-desc' }, stripMinVersionPrefix(p.description) || 'No description provided.'),
    el('div', { className: 'community-detail-facts' }, facts.join(' \u00B7 ')),
    el('div', { className: 'community-detail-actions' }, install, like, report),
    modActions(p),
    el('div', { id: 'community-detail-status', className: 'community-status' }),
  ].filter(Boolean));
  if (install) install.addEventListener('click', () => installPlugin(docId, install));
  if (report) report.addEventListener('click', () => openReportModal(docId, pluginName(p, docId)));
  wireLike(docId, like);
}

// The like button counts as liked once the viewer's vote is read; until then a click
// waits for that read, so a quick click never likes twice.
function wireLike(docId, button) {
  if (!currentUser()) {
    button.title = 'Sign in to like';
    button.addEventListener('click', () => showDetailStatus('Sign in to like plugins.', true));
    return;
  }
  const uid = currentUser().uid;
  const voteRead = db().collection('plugins').doc(docId).collection('votes').doc(uid).get()
    .then((snap) => snap.exists)
    .catch(() => false);
  voteRead.then((liked) => button.classList.toggle('community-liked', liked));
  button.addEventListener('click', async () => {
    button.disabled = true;
    const liked = await voteRead;
    await toggleLike(docId, liked);
  });
}

// The vote and the counter change in one batch, so they never disagree.
async function toggleLike(docId, alreadyLiked) {
  const pluginRef = db().collection('plugins').doc(docId);
  const voteRef = pluginRef.collection('votes').doc(currentUser().uid);
  const batch = db().batch();
  if (alreadyLiked) batch.delete(voteRef);
  else batch.set(voteRef, { likedAt: serverTime() });
  batch.update(pluginRef, { likes: firebase.firestore.FieldValue.increment(alreadyLiked ? -1 : 1) });
  try {
    await batch.commit();
  } catch (err) {
    console.error(alreadyLiked ? '[Community] Unlike error:' : '[Community] Like error:', err);
    const button = $('community-like-btn');
    if (button) button.disabled = false;
    showDetailStatus(`Error: ${errorText(err)}`, true);
    return;
  }
  const p = entryById(docId);
  if (p) p.likes = Math.max(0, (p.likes || 0) + (alreadyLiked ? -1 : 1));
  showDetail(docId);
}

async function installPlugin(docId, button) {
  const p = entryById(docId);
  if (!p || !p.zipUrl) {
    showDetailStatus('No download URL available.', true);
    return;
  }
  const label = button.textContent;
  button.disabled = true;
  button.textContent = 'Installing...';
  showDetailStatus('Downloading and installing...');
  try {
    const manifest = await invoke('install_community_plugin', { url: p.zipUrl, pluginId: docId });
    showDetailStatus(`Installed ${manifest.name} v${manifest.version} successfully!`);
    noteInstalled(manifest.id, manifest.version);
    button.textContent = 'Installed';
    loadAllPlugins();
  } catch (err) {
    showDetailStatus(`Install failed: ${errorText(err)}`, true);
    button.textContent = label;
    button.disabled = false;
  }
}

