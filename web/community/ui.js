// Small helpers the Community section's views share: finding and showing its elements, status
// lines and placeholders, links that open in the system's browser, error texts, dates and
// role badges. The page's single script thread.

import { ROLES, timestampDate } from '../modules/community-model.js';
import { el } from '../modules/core/dom.js';
import { invoke } from '../modules/core/shell.js';

export const $ = (id) => document.getElementById(id);
export const show = (node, visible = true) => node?.classList.toggle('hidden', !visible);
export const errorText = (err) => (err && err.message) || String(err);

export function setStatus(node, text, isError = false) {
  node.textContent = text;
  node.classList.add('community-status');
  node.classList.toggle('community-status-error', Boolean(isError));
}

// Calls `fn` on click without the link navigating the page.
export function onClickNoNav(node, fn) {
  node.addEventListener('click', (e) => {
    e.preventDefault();
    fn(e);
  });
}

export function openExternal(url) {
  if (url) invoke('open_external_url', { url }).catch(() => {});
}

export function showRoleBadge(node, role) {
  node.textContent = role.charAt(0).toUpperCase() + role.slice(1);
  node.className = `community-role-badge community-role-${ROLES.includes(role) ? role : 'user'}`;
}

// A timestamp as a local date and time, "—" when missing.
export const localDateTime = (t) => timestampDate(t)?.toLocaleString() ?? '\u2014';

// A list's or the grid's only content: a line of text.
export function placeholder(id, text) {
  $(id).replaceChildren(el('div', { className: 'community-placeholder' }, text));
}

// A refused or failed write of the administration view, shown to the moderator.
export function showAdminError(err) {
  setStatus($('admin-status'), `Error: ${errorText(err)}`, true);
}
