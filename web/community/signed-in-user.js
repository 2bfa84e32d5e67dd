// The catalogue account signed in now and what its user document says of it: its role, its
// ban and its display name. Each value is read and changed through its accessors only. The
// page's single script thread.

import { isAdminRole, isModRole, isSuperAdminRole } from '../modules/community-model.js';

let user = null;
let role = 'user';
let banned = false;
// Its display name as its user document holds it: the name the access rules accept.
let name = '';

// The hosted-auth user, or null when signed out.
export const currentUser = () => user;
export const currentUserRole = () => role;
export const currentUserBanned = () => banned;
export const currentUserName = () => name;

// A new sign-in state (an account or null), as a plain, unbanned user without a name until
// its user document has been read.
export function setCurrentUser(account) {
  user = account || null;
  setUserRecord('user', false, '');
}

// What the account's user document says of it.
export function setUserRecord(newRole, isBanned, displayName) {
  role = newRole;
  banned = isBanned;
  name = displayName;
}

export function setCurrentUserName(displayName) {
  name = displayName;
}

export const isMod = () => isModRole(role);
export const isAdmin = () => isAdminRole(role);
export const isSuperAdmin = () => isSuperAdminRole(role);

// The account's name where everyone reads it (listings): never its e-mail. Where only
// moderators read it (reports, the log): its e-mail when it has no display name.
export const publicName = () => name || 'Anonymous';
export const privateName = () => name || user?.email || '';
