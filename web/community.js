// The community catalogue in the settings window's Community section: the policy gate,
// accounts, browsing, install and likes, publishing, reports, moderation and the
// administration view, all against the hosted project of firebase-config.js; and the
// start-up's plugin-update banner. Catalogue text only ever becomes DOM text. Access
// control is the hosted security rules' (firebase/): the page only offers what a role may
// do. Private state below; the page's single script thread, with every hosted call
// finishing in its own order.

import { loadFirebase } from './firebase-config.js';
import {
  accountName, chunks, filterPlugins, isAdminRole, isModRole, isSuperAdminRole, pluginName, publishedDescription,
  ROLES, sortPlugins, stripMinVersionPrefix, timestampDate,
} from './modules/community-model.js';
import { el } from './modules/core/dom.js';
import { hideModal, showModal } from './modules/core/modals.js';
import { invoke } from './modules/core/shell.js';
import { renderDeveloperGuide } from './modules/developer-guide.js';
import { openSettingsWindow } from './modules/settings-window.js';
import { hasUpdate } from './modules/semver.js';
import { loadAllPlugins } from './plugin-loader.js';

const POLICY_KEY = 'korvath-community-policy-accepted';
// The start-up waits this long at most for the update check (offline reads can stall).
const UPDATE_CHECK_TIMEOUT_MS = 5000;
const AUTHOR_NAME_CHUNK = 400;
const MODLOG_LIMIT = 100;

let currentUser = null;
let currentUserRole = 'user';
let currentUserBanned = false;
// Its display name as its user document holds it: the name the access rules accept.
let currentUserName = '';
let installedVersions = Object.create(null);
let allPlugins = [];
let currentSort = 'newest';
let searchQuery = '';
let isSignUpMode = false;
let reportTargetDocId = null;
let deletePluginDocId = null;
let db = null;
let auth = null;
let storage = null;
let started = false;
// The grid is drawn only once the catalogue has been read (until then it says it is loading).
let catalogueRead = false;
// The account creation under way: the sign-in handler waits for its display name.
let signUpStep = null;
// Each sign-in state bumps it; a handler whose state was replaced meanwhile stops.
let authGeneration = 0;

const $ = (id) => document.getElementById(id);
const show = (node, visible = true) => node?.classList.toggle('hidden', !visible);
const isMod = () => isModRole(currentUserRole);
const isAdmin = () => isAdminRole(currentUserRole);
const isSuperAdmin = () => isSuperAdminRole(currentUserRole);
// The account's name where everyone reads it (listings): never its e-mail. Where only
// moderators read it (reports, the log): its e-mail when it has no display name.
const publicName = () => currentUserName || 'Anonymous';
const privateName = () => currentUserName || currentUser?.email || '';
const serverTime = () => firebase.firestore.FieldValue.serverTimestamp();
const errorText = (err) => (err && err.message) || String(err);
const entryById = (docId) => allPlugins.find((p) => p._id === docId);
const localDateTime = (t) => timestampDate(t)?.toLocaleString() ?? '\u2014';

function setStatus(node, text, isError = false) {
  node.textContent = text;
  node.classList.add('community-status');
  node.classList.toggle('community-status-error', Boolean(isError));
}

// Calls `fn` on click without the link navigating the page.
function onClickNoNav(node, fn) {
  node.addEventListener('click', (e) => {
    e.preventDefault();
    fn(e);
  });
}

function openExternal(url) {
  if (url) invoke('open_external_url', { url }).catch(() => {});
}

// ---- hosted services ----

// The default hosted app, started once; false without the SDK or a configuration.
function ensureApp() {
  if (!window.firebase || !window.FIREBASE_CONFIG) return false;
  if (!firebase.apps.length) firebase.initializeApp(window.FIREBASE_CONFIG);
  return true;
}

function initFirebase() {
  if (!ensureApp()) {
    console.warn('[Community] Firebase SDK not loaded');
    return false;
  }
  db = firebase.firestore();
  auth = firebase.auth();
  storage = firebase.storage();
  return true;
}

// Appends a moderation-log entry; never fails, never stops its caller.
async function logModAction(action, targetType, targetId, targetName = '', details = '') {
  if (!db || !currentUser) return;
  try {
    await db.collection('modlog').add({
      action, targetType, targetId, targetName, details,
      performedBy: currentUser.uid,
      performedByName: privateName(),
      timestamp: serverTime(),
    });
  } catch (err) {
    console.error('[Community] Mod log error:', err);
  }
}

// ---- policy gate ----

function checkPolicyAccepted() {
  return localStorage.getItem(POLICY_KEY) === '1';
}

function showCommunityView() {
  show($('community-policy-gate'), false);
  show($('community-view'), true);
}

async function loadPolicyText(box) {
  try {
    const response = await fetch('community-policy.html');
    if (!response.ok) throw new Error(`status ${response.status}`);
    const doc = new DOMParser().parseFromString(await response.text(), 'text/html');
    box.replaceChildren(...[...doc.body.childNodes].map((n) => document.adoptNode(n)));
    for (const link of box.querySelectorAll('a[href]')) {
      onClickNoNav(link, () => openExternal(link.getAttribute('href')));
    }
  } catch (err) {
    box.textContent = 'Failed to load policy.';
  }
}

// True when the policy was accepted before; otherwise the gate shows and false.
function setupPolicyGate() {
  if (checkPolicyAccepted()) {
    showCommunityView();
    return true;
  }
  const box = $('community-policy-text');
  const checkbox = $('community-policy-checkbox');
  const button = $('community-policy-continue');
  box.textContent = 'Loading policy...';
  loadPolicyText(box);
  checkbox.addEventListener('change', () => { button.disabled = !checkbox.checked; });
  button.addEventListener('click', () => {
    localStorage.setItem(POLICY_KEY, '1');
    showCommunityView();
    initCommunity();
  });
  return false;
}

// ---- start ----

const UNAVAILABLE_TEXT = {
  'not-configured': 'The community catalogue is not configured. Place community-config.json in the data folder to use it.',
  'invalid-config': 'The community catalogue is not configured: ',
  'sdk-missing': 'Community features are not available: the Firebase scripts could not be loaded.',
};

function gridMessage(text) {
  $('community-grid').replaceChildren(el('div', { className: 'community-placeholder' }, text));
}

async function initCommunity() {
  if (started) return;
  started = true;
  // The tabs need no catalogue: the guidelines and the developers' guide are for everyone.
  setupSubnav();
  const sdk = await loadFirebase();
  if (!sdk.ready || !initFirebase()) {
    show($('community-auth-bar'), false);
    gridMessage(UNAVAILABLE_TEXT[sdk.reason] + (sdk.reason === 'invalid-config' ? sdk.message : ''));
    return;
  }
  setupAuth();
  setupAdminTabs();
  $('community-detail-back').addEventListener('click', () => {
    returnToBrowse();
    renderBrowseView();
  });
  $('community-publish-back').addEventListener('click', returnToBrowse);
  $('community-admin-back').addEventListener('click', returnToBrowse);
  $('community-admin-btn').addEventListener('click', showAdminPanel);
  $('community-search').addEventListener('input', (e) => {
    searchQuery = e.target.value.trim();
    renderBrowseView();
  });
  $('community-sort').addEventListener('change', (e) => {
    currentSort = e.target.value;
    renderBrowseView();
  });
  $('community-publish-btn').addEventListener('click', showPublishView);
  $('publish-submit-btn').addEventListener('click', publishPlugin);
  $('publish-plugin-select').addEventListener('change', () => updatePublishDescription());
  setupReportModal();
  setupDeleteAccountModal();
  setupDeletePluginModal();
  await refreshCatalogue();
}

// ---- accounts ----

const AUTH_ERRORS = {
  'auth/email-already-in-use': 'An account with this email already exists.',
  'auth/invalid-email': 'Invalid email address.',
  'auth/user-not-found': 'No account found with this email.',
  'auth/wrong-password': 'Incorrect password.',
  'auth/weak-password': 'Password must be at least 6 characters.',
  'auth/too-many-requests': 'Too many attempts. Try again later.',
  'auth/invalid-credential': 'Invalid email or password.',
};

function friendlyAuthError(code) {
  return AUTH_ERRORS[code] || `Authentication error: ${code}`;
}

function setSignUpMode(on) {
  isSignUpMode = on;
  show($('community-auth-display-name'), on);
  $('community-sign-up-btn').textContent = on ? 'Submit' : 'Create Account';
  $('community-sign-in-btn').textContent = on ? 'Back to Sign In' : 'Sign In';
  $('community-auth-error').textContent = '';
}

async function submitSignUp() {
  const error = $('community-auth-error');
  const button = $('community-sign-up-btn');
  const email = $('community-auth-email').value.trim();
  const password = $('community-auth-password').value;
  const displayName = $('community-auth-display-name').value.trim();
  if (!email || !password) { error.textContent = 'Email and password required.'; return; }
  if (password.length < 6) { error.textContent = 'Password must be at least 6 characters.'; return; }
  if (!displayName) { error.textContent = 'Display name required.'; return; }
  error.textContent = '';
  button.disabled = true;
  signUpStep = (async () => {
    const credential = await auth.createUserWithEmailAndPassword(email, password);
    await credential.user.updateProfile({ displayName });
  })();
  try {
    await signUpStep;
    error.textContent = '';
    setSignUpMode(false);
  } catch (err) {
    error.textContent = friendlyAuthError(err.code);
  } finally {
    signUpStep = null;
    button.disabled = false;
  }
}

async function submitSignIn() {
  const error = $('community-auth-error');
  const button = $('community-sign-in-btn');
  const email = $('community-auth-email').value.trim();
  const password = $('community-auth-password').value;
  if (!email || !password) { error.textContent = 'Email and password required.'; return; }
  error.textContent = '';
  button.disabled = true;
  try {
    await auth.signInWithEmailAndPassword(email, password);
    error.textContent = '';
  } catch (err) {
    error.textContent = friendlyAuthError(err.code);
  } finally {
    button.disabled = false;
  }
}

function setupAuth() {
  $('community-sign-up-btn').addEventListener('click', () => (isSignUpMode ? submitSignUp() : setSignUpMode(true)));
  $('community-sign-in-btn').addEventListener('click', () => (isSignUpMode ? setSignUpMode(false) : submitSignIn()));
  $('community-auth-password').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    if (isSignUpMode) submitSignUp();
    else submitSignIn();
  });
  $('community-sign-out-btn').addEventListener('click', () => auth.signOut().catch(() => {}));
  auth.onAuthStateChanged((user) => { onAuthState(user); });
}

async function ensureUserDoc(user) {
  try {
    const ref = db.collection('users').doc(user.uid);
    const snap = await ref.get();
    if (snap.exists) {
      const data = snap.data();
      currentUserRole = data.role || 'user';
      currentUserBanned = data.banned === true;
      currentUserName = typeof data.displayName === 'string' ? data.displayName : '';
      return;
    }
    currentUserRole = 'user';
    currentUserBanned = false;
    currentUserName = user.displayName || '';
    await ref.set({
      email: user.email || '', displayName: user.displayName || '', role: 'user', banned: false, createdAt: serverTime(),
    });
  } catch (err) {
    console.error('[Community] ensureUserDoc error:', err);
    $('community-account-status').textContent = `Error: ${errorText(err)}`;
    currentUserRole = 'user';
    currentUserBanned = false;
    currentUserName = user.displayName || '';
  }
}

function showRoleBadge(node, role) {
  node.textContent = role.charAt(0).toUpperCase() + role.slice(1);
  node.className = `community-role-badge community-role-${ROLES.includes(role) ? role : 'user'}`;
}

async function onAuthState(user) {
  const generation = ++authGeneration;
  currentUser = user || null;
  currentUserRole = 'user';
  currentUserBanned = false;
  currentUserName = '';
  $('community-account-status').textContent = '';
  const badge = $('community-user-role-badge');
  if (!user) {
    show($('community-auth-logged-out'), true);
    show($('community-auth-logged-in'), false);
    $('community-user-info').textContent = '';
    for (const id of ['community-admin-btn', 'community-publish-btn', 'community-delete-account-btn',
      'community-banned-notice']) show($(id), false);
    show(badge, false);
    returnToBrowse();
    renderBrowseView();
    return;
  }
  if (signUpStep) await signUpStep.catch(() => {});
  await ensureUserDoc(user);
  if (generation !== authGeneration) return;
  show($('community-auth-logged-out'), false);
  show($('community-auth-logged-in'), true);
  $('community-user-info').textContent = accountName(user, 'Signed In');
  if (!currentUserBanned && !currentUserName) setTimeout(() => promptForDisplayName(user), 100);
  if (currentUserBanned) {
    show($('community-banned-notice'), true);
    for (const id of ['community-browse', 'community-detail', 'community-publish', 'community-admin',
      'community-publish-btn', 'community-admin-btn', 'community-delete-account-btn']) show($(id), false);
    show(badge, false);
    return;
  }
  show($('community-banned-notice'), false);
  returnToBrowse();
  if (currentUserRole === 'user') show(badge, false);
  else {
    showRoleBadge(badge, currentUserRole);
    show(badge, true);
  }
  show($('community-admin-btn'), isMod());
  show($('community-publish-btn'), true);
  show($('community-delete-account-btn'), !isSuperAdmin());
  renderBrowseView();
}

// Asks for a display name and spreads it to the account, its user document and its
// listings; a failure is shown on the account bar. Answers whether the name was stored.
async function promptForDisplayName(user) {
  const answer = window.prompt('Pick a display name for the community.\n\nThis is what other players see when you '
    + 'publish a plugin, leave a comment, or appear in mod logs. Without one, you are shown as Anonymous.');
  const name = (answer ?? '').trim();
  if (!name) return false;
  try {
    await user.updateProfile({ displayName: name });
    await db.collection('users').doc(user.uid).update({ displayName: name });
    if (currentUser === user) currentUserName = name;
    const owned = await db.collection('plugins').where('authorUid', '==', user.uid).get();
    if (!owned.empty) {
      const batch = db.batch();
      owned.forEach((doc) => batch.update(doc.ref, { authorName: name }));
      await batch.commit();
      console.log(`[Community] Backfilled authorName on ${owned.size} plugin(s).`);
    }
    if (currentUser === user) $('community-user-info').textContent = name;
    return true;
  } catch (err) {
    console.error('[Community] Failed to set display name:', err);
    if (currentUser === user) $('community-account-status').textContent = `Failed to set display name: ${errorText(err)}`;
    return false;
  }
}

function setupDeleteAccountModal() {
  const field = $('delete-account-confirm');
  const confirm = $('delete-account-confirm-btn');
  const close = () => hideModal('community-delete-account-modal');
  field.addEventListener('input', () => { confirm.disabled = field.value.trim() !== 'DELETE'; });
  $('delete-account-modal-close').addEventListener('click', close);
  $('delete-account-cancel-btn').addEventListener('click', close);
  $('community-delete-account-btn').addEventListener('click', () => {
    field.value = '';
    setStatus($('delete-account-status'), '');
    confirm.disabled = true;
    showModal('community-delete-account-modal');
  });
  confirm.addEventListener('click', executeDeleteAccount);
}

async function executeDeleteAccount() {
  const user = currentUser;
  if (!user) return;
  const status = $('delete-account-status');
  const confirm = $('delete-account-confirm-btn');
  confirm.disabled = true;
  try {
    setStatus(status, 'Archiving plugins...');
    const owned = await db.collection('plugins').where('authorUid', '==', user.uid).get();
    const batch = db.batch();
    // A listing a moderator has taken out of view keeps the moderator's record.
    owned.forEach((doc) => {
      if (doc.data().archived === true) return;
      batch.update(doc.ref, {
        archived: true, archivedBy: user.uid, archivedAt: serverTime(), archiveReason: 'account_deleted',
      });
    });
    await batch.commit();
    setStatus(status, 'Deleting account...');
    await db.collection('users').doc(user.uid).delete();
    await user.delete();
    hideModal('community-delete-account-modal');
  } catch (err) {
    setStatus(status, `Error: ${errorText(err)}`, true);
    confirm.disabled = false;
  }
}

// ---- views and tabs ----

const VIEWS = ['community-detail', 'community-publish', 'community-admin'];

function switchCommunityTab(tab) {
  for (const btn of document.querySelectorAll('#community-subnav [data-community-tab]')) {
    btn.classList.toggle('active', btn.dataset.communityTab === tab);
  }
  for (const content of document.querySelectorAll('[data-community-tab-content]')) {
    const visible = content.dataset.communityTabContent === tab && (tab !== 'browse' || !currentUserBanned);
    show(content, visible);
  }
  for (const id of VIEWS) show($(id), false);
  show($('community-subnav'), true);
}

function returnToBrowse() {
  switchCommunityTab('browse');
}

// One view in place of the tabs (detail, publish, administration).
function showView(id) {
  for (const content of document.querySelectorAll('[data-community-tab-content]')) show(content, false);
  for (const view of VIEWS) show($(view), view === id);
  show($('community-subnav'), false);
}

function setupSubnav() {
  for (const btn of document.querySelectorAll('#community-subnav [data-community-tab]')) {
    btn.addEventListener('click', () => switchCommunityTab(btn.dataset.communityTab));
  }
  for (const link of document.querySelectorAll('.community-ext-link')) {
    if (link.dataset.wired) continue;
    link.dataset.wired = '1';
    onClickNoNav(link, () => openExternal(link.dataset.url));
  }
  onClickNoNav($('guidelines-full-policy-link'), () => {
    if ($('community-guidelines-policy')) return;
    const box = el('div', { id: 'community-guidelines-policy', className: 'community-policy-text' }, 'Loading policy...');
    $('community-guidelines').appendChild(box);
    loadPolicyText(box);
  });
}

// ---- browsing ----

// The installed plugins a catalogue entry may install or update, by id: built-in plugins are
// the program's, never the catalogue's.
async function installedUserVersions() {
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
    const snap = await db.collection('plugins').get();
    allPlugins = snap.docs.map((doc) => ({ ...doc.data(), _id: doc.id }));
    catalogueRead = true;
    return true;
  } catch (err) {
    console.error('[Community] Failed to load plugins:', err);
    gridMessage('Failed to load plugins. Check your connection.');
    return false;
  }
}

async function refreshCatalogue() {
  await loadInstalledVersions();
  if (await loadPlugins()) renderBrowseView();
}

function visiblePlugins() {
  return sortPlugins(filterPlugins(allPlugins, { query: searchQuery, canSeeArchived: isMod() }), currentSort);
}

// A catalogue entry is the plugin of its document id, whatever its fields say.
const entryUpdates = (p) => hasUpdate(installedVersions, p._id, p.version);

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
  card.addEventListener('click', () => showDetail(p._id));
  return card;
}

function renderBrowseView() {
  if (!db || !catalogueRead) return;
  const list = visiblePlugins();
  if (list.length === 0) {
    gridMessage(allPlugins.length === 0 ? 'No plugins published yet. Be the first!' : 'No plugins match your search.');
    return;
  }
  $('community-grid').replaceChildren(...list.map(pluginCard));
}

// ---- detail view ----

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
  const installed = installedVersions[p._id];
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
  if (p.archived) add('Restore Plugin', 'btn-secondary', () => archivePlugin(p._id, false));
  else add('Remove Plugin', 'btn-danger', () => archivePlugin(p._id, true));
  if (isAdmin()) {
    if (p.featured) add('Unfeature', 'btn-secondary', () => featurePlugin(p._id, false));
    else add('Feature', 'btn-secondary', () => featurePlugin(p._id, true));
  }
  if (isSuperAdmin()) add('Delete Permanently', 'btn-danger', () => openDeletePluginModal(p._id));
  return row;
}

function showDetail(docId) {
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
  const report = currentUser && currentUser.uid !== p.authorUid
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
  if (!currentUser) {
    button.title = 'Sign in to like';
    button.addEventListener('click', () => showDetailStatus('Sign in to like plugins.', true));
    return;
  }
  const uid = currentUser.uid;
  const voteRead = db.collection('plugins').doc(docId).collection('votes').doc(uid).get()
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
  const pluginRef = db.collection('plugins').doc(docId);
  const voteRef = pluginRef.collection('votes').doc(currentUser.uid);
  const batch = db.batch();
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
    installedVersions[manifest.id] = manifest.version;
    button.textContent = 'Installed';
    loadAllPlugins();
  } catch (err) {
    showDetailStatus(`Install failed: ${errorText(err)}`, true);
    button.textContent = label;
    button.disabled = false;
  }
}

// ---- publishing ----

function showPublishStatus(text, isError = false) {
  setStatus($('publish-status'), text, isError);
}

async function showPublishView() {
  showView('community-publish');
  $('publish-description').value = '';
  $('publish-screenshot').value = '';
  showPublishStatus('');
  await populatePublishSelect();
}

async function userPlugins() {
  const manifests = await invoke('get_plugins', {});
  return manifests.filter((m) => !m.builtin);
}

async function populatePublishSelect() {
  const select = $('publish-plugin-select');
  let plugins;
  try {
    plugins = await userPlugins();
  } catch {
    return;
  }
  const options = plugins.map((m) => el('option', { value: m.id }, `${m.name} v${m.version}`));
  if (options.length === 0) options.push(el('option', { value: '', disabled: true }, 'No user plugins installed'));
  select.replaceChildren(...options);
  if (plugins.length === 0) select.value = '';
  await updatePublishDescription(plugins);
}

// Fills the description from `known` (the list just read), else from a fresh read.
async function updatePublishDescription(known = null) {
  const id = $('publish-plugin-select').value;
  let plugins = known;
  if (!plugins) {
    try {
      plugins = await userPlugins();
    } catch {
      return;
    }
  }
  $('publish-description').value = plugins.find((m) => m.id === id)?.description || '';
}

function uploadedUrl(path, data, metadata) {
  return storage.ref(path).put(data, metadata).then((snap) => snap.ref.getDownloadURL());
}

async function publishPlugin() {
  const id = $('publish-plugin-select').value;
  const typed = $('publish-description').value;
  if (!currentUser) return showPublishStatus('Please sign in first.', true);
  if (currentUserBanned) return showPublishStatus('Your account has been suspended.', true);
  if (!id) return showPublishStatus('Select a plugin to publish.', true);
  if (!typed.trim()) return showPublishStatus('Please provide a description.', true);
  const button = $('publish-submit-btn');
  const user = currentUser;
  // A listing shows its author's display name, never an e-mail: without one, ask first.
  if (!currentUserName) await promptForDisplayName(user);
  button.disabled = true;
  showPublishStatus('Zipping plugin...');
  try {
    const manifest = (await invoke('get_plugins', {})).find((m) => m.id === id);
    if (!manifest) throw new Error('Plugin not found');
    const ref = db.collection('plugins').doc(manifest.id);
    const existing = await ref.get();
    const owner = existing.exists ? existing.data().authorUid : undefined;
    if (owner && owner !== user.uid) {
      throw new Error('A plugin with this ID has already been published by another user. Please use a unique plugin ID.');
    }
    const bytes = await invoke('zip_plugin', { pluginId: manifest.id });
    showPublishStatus('Uploading zip...');
    const folder = `plugins/${manifest.id}/`;
    const zipUrl = await uploadedUrl(`${folder}${manifest.id}-v${manifest.version}.zip`, new Uint8Array(bytes),
      { contentType: 'application/zip' });
    let screenshotUrl = null;
    const file = $('publish-screenshot').files[0];
    if (file) {
      showPublishStatus('Uploading screenshot...');
      const extension = file.name.includes('.') ? file.name.slice(file.name.lastIndexOf('.') + 1) : file.name;
      screenshotUrl = await uploadedUrl(`${folder}screenshot.${extension}`, file);
    }
    showPublishStatus('Publishing to community...');
    const data = {
      pluginId: manifest.id,
      name: manifest.name,
      version: manifest.version,
      authorUid: user.uid,
      authorName: publicName(),
      description: publishedDescription(typed, manifest.minClientVersion),
      zipUrl,
      updatedAt: serverTime(),
    };
    if (manifest.minClientVersion) data.minClientVersion = manifest.minClientVersion;
    if (screenshotUrl) data.screenshotUrl = screenshotUrl;
    if (existing.exists) await ref.update(data);
    else await ref.set({ ...data, publishedAt: serverTime(), likes: 0, archived: false, featured: false });
    showPublishStatus('Published successfully!');
    refreshCatalogue();
  } catch (err) {
    showPublishStatus(`Publish failed: ${errorText(err)}`, true);
  } finally {
    button.disabled = false;
  }
}

// ---- reports and moderation ----

function setupReportModal() {
  $('report-modal-close').addEventListener('click', closeReportModal);
  $('report-cancel-btn').addEventListener('click', closeReportModal);
  $('report-submit-btn').addEventListener('click', submitReport);
}

function openReportModal(docId, name) {
  reportTargetDocId = docId;
  $('report-plugin-name').textContent = `Plugin: ${name}`;
  $('report-reason').value = '';
  setStatus($('report-status'), '');
  showModal('community-report-modal');
}

function closeReportModal() {
  hideModal('community-report-modal');
  reportTargetDocId = null;
}

async function submitReport() {
  const docId = reportTargetDocId;
  if (!currentUser || !docId) return;
  const status = $('report-status');
  const reason = $('report-reason').value.trim();
  if (!reason) {
    setStatus(status, 'Please describe the issue.', true);
    return;
  }
  const button = $('report-submit-btn');
  button.disabled = true;
  setStatus(status, 'Submitting...');
  try {
    await db.collection('reports').add({
      pluginId: docId,
      pluginName: pluginName(entryById(docId), docId),
      reporterUid: currentUser.uid,
      reporterName: privateName(),
      reason,
      status: 'pending',
      createdAt: serverTime(),
    });
    setStatus(status, 'Report submitted. Thank you.');
    setTimeout(closeReportModal, 1500);
  } catch (err) {
    setStatus(status, `Error: ${errorText(err)}`, true);
  } finally {
    button.disabled = false;
  }
}

// A moderation change of one plugin's fields, logged, then shown in the detail view.
async function moderatePlugin(docId, fields, action, local, message) {
  const p = entryById(docId);
  try {
    await db.collection('plugins').doc(docId).update(fields);
  } catch (err) {
    showDetailStatus(`Error: ${errorText(err)}`, true);
    return;
  }
  await logModAction(action, 'plugin', docId, pluginName(p, docId));
  if (p) Object.assign(p, local);
  showDetail(docId);
  showDetailStatus(message);
}

function archivePlugin(docId, archive) {
  const uid = currentUser.uid;
  return archive
    ? moderatePlugin(docId, { archived: true, archivedBy: uid, archivedAt: serverTime() }, 'archive_plugin',
      { archived: true }, 'Plugin removed from public view.')
    : moderatePlugin(docId, { archived: false, archivedBy: null, archivedAt: null }, 'restore_plugin',
      { archived: false }, 'Plugin restored.');
}

function featurePlugin(docId, feature) {
  const uid = currentUser.uid;
  return feature
    ? moderatePlugin(docId, { featured: true, featuredBy: uid, featuredAt: serverTime() }, 'feature_plugin',
      { featured: true }, 'Plugin featured!')
    : moderatePlugin(docId, { featured: false, featuredBy: null, featuredAt: null }, 'unfeature_plugin',
      { featured: false }, 'Plugin unfeatured.');
}

function setupDeletePluginModal() {
  const field = $('delete-plugin-confirm');
  field.addEventListener('input', () => { $('delete-plugin-confirm-btn').disabled = field.value.trim() !== 'DELETE'; });
  $('delete-plugin-modal-close').addEventListener('click', closeDeletePluginModal);
  $('delete-plugin-cancel-btn').addEventListener('click', closeDeletePluginModal);
  $('delete-plugin-confirm-btn').addEventListener('click', executeDeletePlugin);
}

function openDeletePluginModal(docId) {
  deletePluginDocId = docId;
  $('delete-plugin-name').textContent = pluginName(entryById(docId), docId);
  $('delete-plugin-confirm').value = '';
  setStatus($('delete-plugin-status'), '');
  $('delete-plugin-confirm-btn').disabled = true;
  showModal('community-delete-plugin-modal');
}

function closeDeletePluginModal() {
  hideModal('community-delete-plugin-modal');
  deletePluginDocId = null;
}

async function deleteAll(query) {
  const snap = await query.get();
  const batch = db.batch();
  snap.forEach((doc) => batch.delete(doc.ref));
  await batch.commit();
}

async function executeDeletePlugin() {
  const docId = deletePluginDocId;
  if (!currentUser || !isSuperAdmin() || !docId) return;
  const status = $('delete-plugin-status');
  const button = $('delete-plugin-confirm-btn');
  const p = entryById(docId);
  const folderId = p?.pluginId || docId;
  const ref = db.collection('plugins').doc(docId);
  button.disabled = true;
  try {
    setStatus(status, 'Removing votes...');
    await deleteAll(ref.collection('votes'));
    setStatus(status, 'Removing reports...');
    await deleteAll(db.collection('reports').where('pluginId', '==', docId));
    setStatus(status, 'Removing files...');
    try {
      const listing = await storage.ref(`plugins/${folderId}`).listAll();
      await Promise.all(listing.items.map((item) => item.delete()));
    } catch (err) {
      console.warn('[Community] Removing files failed:', err);
    }
    setStatus(status, 'Removing plugin document...');
    await ref.delete();
  } catch (err) {
    setStatus(status, `Error: ${errorText(err)}`, true);
    button.disabled = false;
    return;
  }
  await logModAction('delete_plugin', 'plugin', docId, pluginName(p, docId));
  allPlugins = allPlugins.filter((x) => x._id !== docId);
  closeDeletePluginModal();
  returnToBrowse();
  renderBrowseView();
}

// ---- administration ----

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

function setupAdminTabs() {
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

// A refused or failed write of the administration view, shown to the moderator.
function showAdminError(err) {
  setStatus($('admin-status'), `Error: ${errorText(err)}`, true);
}

function showAdminPanel() {
  showView('community-admin');
  setStatus($('admin-status'), '');
  loadAdminUsers();
  loadAdminReports();
  loadAdminModLog();
}

function listMessage(id, text) {
  $(id).replaceChildren(el('div', { className: 'community-placeholder' }, text));
}

function roleBadge(role) {
  const badge = el('span');
  showRoleBadge(badge, role);
  badge.textContent = role;
  return badge;
}

async function loadAdminUsers() {
  listMessage('admin-users-list', 'Loading users...');
  let snap;
  try {
    snap = await db.collection('users').get();
  } catch (err) {
    listMessage('admin-users-list', `Failed to load users: ${errorText(err)}`);
    return;
  }
  if (snap.empty) {
    listMessage('admin-users-list', 'No users.');
    return;
  }
  const rows = snap.docs.map((doc) => {
    const u = doc.data();
    const role = u.role || 'user';
    return el('tr', { dataset: { uid: doc.id } },
      el('td', {}, u.displayName || '\u2014'),
      el('td', {}, u.email || '\u2014'),
      el('td', {}, roleBadge(role)),
      el('td', {}, u.banned === true ? el('span', { className: 'community-badge community-badge-banned' }, 'Banned') : 'Active'),
      el('td', {}, userActions(doc.id, u, role)));
  });
  $('admin-users-list').replaceChildren(el('table', { className: 'community-admin-table' },
    el('thead', {}, el('tr', {}, ...['Display Name', 'Email', 'Role', 'Status', 'Actions'].map((h) => el('th', {}, h)))),
    el('tbody', {}, ...rows)));
}

function userActions(uid, u, role) {
  if (uid === currentUser?.uid) return el('span', { className: 'community-muted' }, 'You');
  if (role === 'superadmin') return el('span', { className: 'community-muted' }, 'Super Admin');
  // Below superadmin "Admin" is not offered; an administrator's row still shows its role.
  const option = (value, label, disabled = false) => el('option', { value, disabled, selected: value === role }, label);
  const select = el('select', { className: 'community-role-select' },
    option('user', 'User'),
    option('moderator', 'Moderator'),
    isSuperAdmin() || role === 'admin' ? option('admin', 'Admin', !isSuperAdmin()) : null);
  select.dataset.stored = role;
  select.addEventListener('change', () => changeRole(uid, select));
  // Administrators are banned by a superadmin only.
  if (role === 'admin' && !isSuperAdmin()) return el('span', { className: 'community-user-actions' }, select);
  const banned = u.banned === true;
  const ban = el('button', { className: `${banned ? 'btn-secondary' : 'btn-danger'} btn-small` }, banned ? 'Unban' : 'Ban');
  ban.addEventListener('click', () => (banned ? unbanUser(uid) : banUser(uid)));
  return el('span', { className: 'community-user-actions' }, select, ban);
}

// By index: an administrator's disabled "Admin" option must show again too.
function restoreRole(select, role) {
  select.selectedIndex = [...select.options].findIndex((o) => o.value === role);
}

async function changeRole(uid, select) {
  const old = select.dataset.stored;
  const role = select.value;
  if (role === old) return;
  if (!isSuperAdmin() && (role === 'admin' || old === 'admin')) {
    restoreRole(select, old);
    return;
  }
  try {
    await db.collection('users').doc(uid).update({ role });
  } catch (err) {
    restoreRole(select, old);
    console.error('[Community] Role update error:', err);
    showAdminError(err);
    return;
  }
  select.dataset.stored = role;
  await logModAction('assign_role', 'user', uid, '', `Changed role from ${old} to ${role}`);
  loadAdminUsers();
}

async function banUser(uid) {
  const reason = window.prompt('Reason for ban:');
  if (reason === null) return;
  try {
    await db.collection('users').doc(uid).update({
      banned: true, bannedBy: currentUser.uid, bannedAt: serverTime(), banReason: reason,
    });
  } catch (err) {
    console.error('[Community] Ban error:', err);
    showAdminError(err);
    return;
  }
  await logModAction('ban_user', 'user', uid, '', reason);
  loadAdminUsers();
}

async function unbanUser(uid) {
  try {
    await db.collection('users').doc(uid).update({ banned: false, bannedBy: null, bannedAt: null, banReason: null });
  } catch (err) {
    console.error('[Community] Unban error:', err);
    showAdminError(err);
    return;
  }
  await logModAction('unban_user', 'user', uid);
  loadAdminUsers();
}

async function loadAdminReports() {
  listMessage('admin-reports-list', 'Loading reports...');
  let snap;
  try {
    snap = await db.collection('reports').orderBy('createdAt', 'desc').get();
  } catch (err) {
    listMessage('admin-reports-list', `Failed to load reports: ${errorText(err)}`);
    return;
  }
  const pending = snap.docs.filter((d) => d.data().status === 'pending').length;
  const count = $('admin-report-count');
  count.textContent = String(pending);
  show(count, pending > 0);
  if (snap.empty) {
    listMessage('admin-reports-list', 'No reports.');
    return;
  }
  $('admin-reports-list').replaceChildren(...snap.docs.map((doc) => reportCard(doc.id, doc.data())));
}

function reportCard(id, r) {
  const status = String(r.status || '');
  const kind = status === 'pending' || status === 'actioned' ? status : 'dismissed';
  const card = el('div', { className: `community-report-card community-report-${kind}`, dataset: { reportId: id } },
    el('div', {}, el('b', {}, r.pluginName || r.pluginId || ''), ' ',
      el('span', { className: 'community-report-status' }, status.charAt(0).toUpperCase() + status.slice(1))),
    el('div', { className: 'community-muted' },
      `Reported by ${r.reporterName || 'Unknown'} on ${localDateTime(r.createdAt)}`),
    el('div', { className: 'community-report-reason' }, r.reason || ''),
    r.handledByName ? el('div', { className: 'community-muted' },
      `Handled by ${r.handledByName}${r.resolution ? `: ${r.resolution}` : ''}`) : null);
  if (status === 'pending') {
    const action = el('button', { className: 'btn-danger btn-small' }, 'Action (Remove Plugin)');
    const dismiss = el('button', { className: 'btn-secondary btn-small' }, 'Dismiss');
    action.addEventListener('click', () => handleReport(id, 'actioned'));
    dismiss.addEventListener('click', () => handleReport(id, 'dismissed'));
    card.appendChild(el('div', { className: 'community-report-actions' }, action, dismiss));
  }
  return card;
}

async function handleReport(reportId, newStatus) {
  const resolution = newStatus === 'dismissed' ? (window.prompt('Reason for dismissal (optional):') ?? '') : '';
  try {
    const ref = db.collection('reports').doc(reportId);
    const report = (await ref.get()).data() || {};
    await ref.update({
      status: newStatus,
      handledBy: currentUser.uid,
      handledByName: privateName(),
      handledAt: serverTime(),
      resolution,
    });
    if (newStatus === 'actioned' && report.pluginId) {
      await db.collection('plugins').doc(report.pluginId).update({
        archived: true, archivedBy: currentUser.uid, archivedAt: serverTime(), archiveReason: 'report_actioned',
      });
      await logModAction('archive_plugin', 'plugin', report.pluginId, report.pluginName || '',
        `Via report: ${report.reason || ''}`);
    } else {
      await logModAction(newStatus === 'actioned' ? 'action_report' : 'dismiss_report', 'report', reportId,
        report.pluginName || '', resolution);
    }
    loadAdminReports();
    refreshCatalogue();
  } catch (err) {
    console.error('[Community] Handle report error:', err);
    showAdminError(err);
  }
}

function detailsText(details) {
  if (details && typeof details === 'object') {
    return Object.entries(details).map(([k, v]) => `${k}: ${v}`).join(', ');
  }
  return String(details ?? '');
}

async function loadAdminModLog() {
  listMessage('admin-modlog-list', 'Loading log...');
  let snap;
  try {
    snap = await db.collection('modlog').orderBy('timestamp', 'desc').limit(MODLOG_LIMIT).get();
  } catch (err) {
    listMessage('admin-modlog-list', `Failed to load log: ${errorText(err)}`);
    return;
  }
  if (snap.empty) {
    listMessage('admin-modlog-list', 'No actions recorded.');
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
  if (!db || !isAdmin()) {
    status.textContent = 'Admin access required.';
    return;
  }
  const button = $('admin-refresh-author-names-btn');
  button.disabled = true;
  status.textContent = 'Scanning plugins...';
  try {
    const plugins = await db.collection('plugins').get();
    status.textContent = `Found ${plugins.size} plugins. Looking up owners...`;
    const owners = [...new Set(plugins.docs.map((d) => d.data().authorUid).filter(Boolean))];
    const names = new Map();
    await Promise.all(owners.map(async (uid) => {
      try {
        const snap = await db.collection('users').doc(uid).get();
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
      const batch = db.batch();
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

// ---- the section's entry points ----

// Returns to the browse view and reloads; before the catalogue starts it changes nothing.
function communityRefresh() {
  if (!db) return;
  returnToBrowse();
  refreshCatalogue();
}

// Wires the Community section: the refresh and publish hooks the settings window and the
// update banner call, and the policy gate (which starts the catalogue once accepted).
export function initCommunitySection() {
  renderDeveloperGuide($('community-developers'));
  window.__communityRefresh = communityRefresh;
  window.__communityShowPublish = () => {
    if (db && !currentUserBanned) showPublishView();
  };
  if (setupPolicyGate()) initCommunity();
}

// ---- plugin-update check (a start-up step) ----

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
