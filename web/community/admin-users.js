// The administration view's accounts tab: every account with its role and ban state, role
// changes and bans as the viewer's role allows them. The page's single script thread.

import { el } from '../modules/core/dom.js';
import { db, logModAction, serverTime } from './hosted.js';
import { currentUser, isSuperAdmin } from './signed-in-user.js';
import { $, errorText, placeholder, showAdminError, showRoleBadge } from './ui.js';

function roleBadge(role) {
  const badge = el('span');
  showRoleBadge(badge, role);
  badge.textContent = role;
  return badge;
}

export async function loadAdminUsers() {
  placeholder('admin-users-list', 'Loading users...');
  let snap;
  try {
    snap = await db().collection('users').get();
  } catch (err) {
    placeholder('admin-users-list', `Failed to load users: ${errorText(err)}`);
    return;
  }
  if (snap.empty) {
    placeholder('admin-users-list', 'No users.');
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
  if (uid === currentUser()?.uid) return el('span', { className: 'community-muted' }, 'You');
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
    await db().collection('users').doc(uid).update({ role });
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
    await db().collection('users').doc(uid).update({
      banned: true, bannedBy: currentUser().uid, bannedAt: serverTime(), banReason: reason,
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
    await db().collection('users').doc(uid).update({ banned: false, bannedBy: null, bannedAt: null, banReason: null });
  } catch (err) {
    console.error('[Community] Unban error:', err);
    showAdminError(err);
    return;
  }
  await logModAction('unban_user', 'user', uid);
  loadAdminUsers();
}
