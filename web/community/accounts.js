// The Community section's account bar: creating an account, signing in and out, what the page
// shows whenever the signed-in account changes (its user document, role badge, the buttons
// its role may see, the ban notice), the display-name prompt and the deletion of one's own
// account. The page's single script thread.

import { accountName } from '../modules/community-model.js';
import { hideModal, showModal } from '../modules/core/modals.js';
import { renderBrowseView } from './browse.js';
import { auth, db, serverTime } from './hosted.js';
import {
  currentUser, currentUserBanned, currentUserName, currentUserRole, isMod, isSuperAdmin, setCurrentUser,
  setCurrentUserName, setUserRecord,
} from './signed-in-user.js';
import { $, errorText, setStatus, show, showRoleBadge } from './ui.js';
import { returnToBrowse } from './views.js';

let isSignUpMode = false;
// The account creation under way: the sign-in handler waits for its display name.
let signUpStep = null;
// Each sign-in state bumps it; a handler whose state was replaced meanwhile stops.
let authGeneration = 0;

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
    const credential = await auth().createUserWithEmailAndPassword(email, password);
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
    await auth().signInWithEmailAndPassword(email, password);
    error.textContent = '';
  } catch (err) {
    error.textContent = friendlyAuthError(err.code);
  } finally {
    button.disabled = false;
  }
}

export function setupAuth() {
  $('community-sign-up-btn').addEventListener('click', () => (isSignUpMode ? submitSignUp() : setSignUpMode(true)));
  $('community-sign-in-btn').addEventListener('click', () => (isSignUpMode ? setSignUpMode(false) : submitSignIn()));
  $('community-auth-password').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    if (isSignUpMode) submitSignUp();
    else submitSignIn();
  });
  $('community-sign-out-btn').addEventListener('click', () => auth().signOut().catch(() => {}));
  auth().onAuthStateChanged((user) => { onAuthState(user); });
}

async function ensureUserDoc(user) {
  try {
    const ref = db().collection('users').doc(user.uid);
    const snap = await ref.get();
    if (snap.exists) {
      const data = snap.data();
      const name = typeof data.displayName === 'string' ? data.displayName : '';
      setUserRecord(data.role || 'user', data.banned === true, name);
      return;
    }
    setUserRecord('user', false, user.displayName || '');
    await ref.set({
      email: user.email || '', displayName: user.displayName || '', role: 'user', banned: false, createdAt: serverTime(),
    });
  } catch (err) {
    console.error('[Community] ensureUserDoc error:', err);
    $('community-account-status').textContent = `Error: ${errorText(err)}`;
    setUserRecord('user', false, user.displayName || '');
  }
}

async function onAuthState(user) {
  const generation = ++authGeneration;
  setCurrentUser(user);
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
  if (!currentUserBanned() && !currentUserName()) setTimeout(() => promptForDisplayName(user), 100);
  if (currentUserBanned()) {
    show($('community-banned-notice'), true);
    for (const id of ['community-browse', 'community-detail', 'community-publish', 'community-admin',
      'community-publish-btn', 'community-admin-btn', 'community-delete-account-btn']) show($(id), false);
    show(badge, false);
    return;
  }
  show($('community-banned-notice'), false);
  returnToBrowse();
  if (currentUserRole() === 'user') show(badge, false);
  else {
    showRoleBadge(badge, currentUserRole());
    show(badge, true);
  }
  show($('community-admin-btn'), isMod());
  show($('community-publish-btn'), true);
  show($('community-delete-account-btn'), !isSuperAdmin());
  renderBrowseView();
}

// Asks for a display name and spreads it to the account, its user document and its
// listings; a failure is shown on the account bar. Answers whether the name was stored.
export async function promptForDisplayName(user) {
  const answer = window.prompt('Pick a display name for the community.\n\nThis is what other players see when you '
    + 'publish a plugin, leave a comment, or appear in mod logs. Without one, you are shown as Anonymous.');
  const name = (answer ?? '').trim();
  if (!name) return false;
  try {
    await user.updateProfile({ displayName: name });
    await db().collection('users').doc(user.uid).update({ displayName: name });
    if (currentUser() === user) setCurrentUserName(name);
    const owned = await db().collection('plugins').where('authorUid', '==', user.uid).get();
    if (!owned.empty) {
      const batch = db().batch();
      owned.forEach((doc) => batch.update(doc.ref, { authorName: name }));
      await batch.commit();
      console.log(`[Community] Backfilled authorName on ${owned.size} plugin(s).`);
    }
    if (currentUser() === user) $('community-user-info').textContent = name;
    return true;
  } catch (err) {
    console.error('[Community] Failed to set display name:', err);
    if (currentUser() === user) $('community-account-status').textContent = `Failed to set display name: ${errorText(err)}`;
    return false;
  }
}

export function setupDeleteAccountModal() {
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
  const user = currentUser();
  if (!user) return;
  const status = $('delete-account-status');
  const confirm = $('delete-account-confirm-btn');
  confirm.disabled = true;
  try {
    setStatus(status, 'Archiving plugins...');
    const owned = await db().collection('plugins').where('authorUid', '==', user.uid).get();
    const batch = db().batch();
    // A listing a moderator has taken out of view keeps the moderator's record.
    owned.forEach((doc) => {
      if (doc.data().archived === true) return;
      batch.update(doc.ref, {
        archived: true, archivedBy: user.uid, archivedAt: serverTime(), archiveReason: 'account_deleted',
      });
    });
    await batch.commit();
    setStatus(status, 'Deleting account...');
    await db().collection('users').doc(user.uid).delete();
    await user.delete();
    hideModal('community-delete-account-modal');
  } catch (err) {
    setStatus(status, `Error: ${errorText(err)}`, true);
    confirm.disabled = false;
  }
}

