// The start-up's plugin-update check: when the catalogue holds a newer version of an installed
// user plugin, a banner across the top of the window names it and opens the Community
// section. It reads the catalogue whether or not anyone is signed in. The page's single
// script thread.

import { loadFirebase } from '../firebase-config.js';
import { pluginName } from '../modules/community-model.js';
import { el } from '../modules/core/dom.js';
import { hasUpdate } from '../modules/semver.js';
import { openSettingsWindow } from '../modules/settings-window.js';
import { communityRefresh, installedUserVersions } from './browse.js';
import { ensureApp } from './hosted.js';
import { $, onClickNoNav } from './ui.js';

// The start-up waits this long at most for the check (offline reads can stall).
const UPDATE_CHECK_TIMEOUT_MS = 5000;

function withDeadline(promise, ms) {
  let timer;
  const deadline = new Promise((resolve) => { timer = setTimeout(() => resolve(null), ms); });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// The settings window opens built as from its button, on the Community section.
function openCommunityFromBanner(banner) {
  openSettingsWindow('community-section');
  communityRefresh();
  banner.remove();
}

function showUpdateBanner(names) {
  const message = names.length === 1 ? `Plugin update available: ${names[0]}` : `${names.length} plugin updates available`;
  const link = el('a', { href: '#', id: 'plugin-update-browse-link' }, 'Open Community');
  const dismiss = el('button', { id: 'plugin-update-dismiss-btn', title: 'Dismiss' }, '\u00D7');
  const banner = el('div', { id: 'plugin-update-banner' }, el('span', {}, message), link, dismiss);
  onClickNoNav(link, () => openCommunityFromBanner(banner));
  dismiss.addEventListener('click', () => banner.remove());
  const appBanner = $('update-banner');
  if (appBanner && !appBanner.classList.contains('hidden')) appBanner.after(banner);
  else document.body.prepend(banner);
}

async function findPluginUpdates() {
  const sdk = await loadFirebase();
  if (!sdk.ready || !ensureApp()) return;
  const [installed, snap] = await Promise.all([
    installedUserVersions(),
    firebase.firestore().collection('plugins').get(),
  ]);
  const names = snap.docs
    .filter((d) => d.data().pluginId && d.data().version && hasUpdate(installed, d.id, d.data().version))
    .map((d) => pluginName(d.data(), d.id));
  if (names.length > 0) showUpdateBanner(names);
}

// Resolves once the check is done, has failed, or has taken too long; never rejects.
export function checkPluginUpdates() {
  const check = findPluginUpdates().catch((err) => console.warn('[Community] Plugin update check failed:', err));
  return withDeadline(check, UPDATE_CHECK_TIMEOUT_MS);
}

