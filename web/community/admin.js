// The Community section's administration view for moderators and above: its tabs (accounts,
// the report queue, the moderation log) and the administrators' refresh of every listing's
// author name. The page's single script thread.

import { chunks } from '../modules/community-model.js';
import { el } from '../modules/core/dom.js';
import { loadAdminReports } from './admin-reports.js';
import { loadAdminUsers } from './admin-users.js';
import { refreshCatalogue } from './browse.js';
import { db, logModAction } from './hosted.js';
import { isAdmin } from './signed-in-user.js';
import { $, errorText, localDateTime, placeholder, setStatus } from './ui.js';
import { showView } from './views.js';

const AUTHOR_NAME_CHUNK = 400;
const MODLOG_LIMIT = 100;

const ACTION_LABELS = {
  ban_user: 'Banned user',
  unban_user: 'Unbanned user',
  assign_role: 'Changed role',
  archive_plugin: 'Removed plugin',
  delete_plugin: 'Permanently deleted plugin',
  restore_plugin: 'Restored plugin',
  feature_plugin: 'Featured plugin',
  unfeature_plugin: 'Unfeatured plugin',
  action_report: 'Actioned report',
  dismiss_report: 'Dismissed report',
};

function formatAction(action) {
  return Object.hasOwn(ACTION_LABELS, action) ? ACTION_LABELS[action] : String(action);
}

export function setupAdminTabs() {
  for (const tab of document.querySelectorAll('[data-admin-tab]')) {
    tab.addEventListener('click', () => {
      for (const t of document.querySelectorAll('[data-admin-tab]')) t.classList.remove('active');
      for (const c of document.querySelectorAll('.community-admin-content')) c.classList.remove('active');
      tab.classList.add('active');
      $(`admin-tab-${tab.dataset.adminTab}`).classList.add('active');
    });
  }
  $('admin-refresh-author-names-btn').addEventListener('click', refreshAllAuthorNames);
}

export function showAdminPanel() {
  showView('community-admin');
  setStatus($('admin-status'), '');
  loadAdminUsers();
  loadAdminReports();
  loadAdminModLog();
}

function detailsText(details) {
  if (details && typeof details === 'object') {
    return Object.entries(details).map(([k, v]) => `${k}: ${v}`).join(', ');
  }
  return String(details ?? '');
}

async function loadAdminModLog() {
  placeholder('admin-modlog-list', 'Loading log...');
  let snap;
  try {
    snap = await db().collection('modlog').orderBy('timestamp', 'desc').limit(MODLOG_LIMIT).get();
  } catch (err) {
    placeholder('admin-modlog-list', `Failed to load log: ${errorText(err)}`);
    return;
  }
  if (snap.empty) {
    placeholder('admin-modlog-list', 'No actions recorded.');
    return;
  }
  $('admin-modlog-list').replaceChildren(...snap.docs.map((doc) => {
    const e = doc.data();
    const details = detailsText(e.details);
    return el('div', { className: 'community-modlog-entry' },
      el('span', { className: 'community-muted' }, localDateTime(e.timestamp)), ' ',
      el('b', { className: 'community-modlog-actor' }, e.performedByName || 'Unknown'), ' ',
      formatAction(e.action),
      e.targetName ? ` ${e.targetName}` : null,
      details ? el('i', { className: 'community-muted' }, ` ${details}`) : null);
  }));
}

async function refreshAllAuthorNames() {
  const status = $('admin-refresh-author-names-status');
  if (!db() || !isAdmin()) {
    status.textContent = 'Admin access required.';
    return;
  }
  const button = $('admin-refresh-author-names-btn');
  button.disabled = true;
  status.textContent = 'Scanning plugins...';
  try {
    const plugins = await db().collection('plugins').get();
    status.textContent = `Found ${plugins.size} plugins. Looking up owners...`;
    const owners = [...new Set(plugins.docs.map((d) => d.data().authorUid).filter(Boolean))];
    const names = new Map();
    await Promise.all(owners.map(async (uid) => {
      try {
        const snap = await db().collection('users').doc(uid).get();
        const name = snap.exists ? snap.data().displayName : '';
        if (name) names.set(uid, name);
      } catch {
        // an owner that cannot be read keeps its plugins' names
      }
    }));
    const stale = plugins.docs.filter((d) => {
      const name = names.get(d.data().authorUid);
      return name && name !== d.data().authorName;
    });
    if (stale.length === 0) {
      status.textContent = 'All plugin author names are already current.';
      return;
    }
    status.textContent = `Updating ${stale.length} plugin(s)...`;
    for (const chunk of chunks(stale, AUTHOR_NAME_CHUNK)) {
      const batch = db().batch();
      for (const d of chunk) batch.update(d.ref, { authorName: names.get(d.data().authorUid) });
      await batch.commit();
    }
    status.textContent = `Updated ${stale.length} plugin(s). Refresh the Browse tab to see the changes.`;
    refreshCatalogue();
    logModAction('refresh_author_names', 'system', 'plugins', '', { updated: stale.length });
  } catch (err) {
    console.error('[Community] Refresh author names failed:', err);
    status.textContent = `Failed: ${errorText(err)}`;
  } finally {
    button.disabled = false;
  }
}

