// The community catalogue's pure rules: roles, the browse filter and order, the
// minimum-version prefix of descriptions, names shown for accounts and plugins, the size
// limit of uploads and the split of large batched writes. No DOM, no hosted service.

export const ROLES = ['user', 'moderator', 'admin', 'superadmin'];

export const isSuperAdminRole = (role) => role === 'superadmin';
export const isAdminRole = (role) => role === 'admin' || isSuperAdminRole(role);
export const isModRole = (role) => role === 'moderator' || isAdminRole(role);

// "⚠ Requires Korvath v1.14.0+ — " in front of a description.
function minVersionPrefix(version) {
  return `\u26A0 Requires Korvath v${version}+ \u2014 `;
}

const PREFIX_PATTERN = /^\u26A0 Requires Korvath v[0-9.]+\+ \u2014 /;

// The description without a leading minimum-version prefix.
export function stripMinVersionPrefix(text) {
  return String(text ?? '').replace(PREFIX_PATTERN, '');
}

// The description a publish stores: trimmed, behind the prefix when the manifest names a
// minimum version (unless the text already begins with exactly that prefix).
export function publishedDescription(typed, minClientVersion) {
  const text = String(typed ?? '').trim();
  if (!minClientVersion) return text;
  const prefix = minVersionPrefix(minClientVersion);
  return text.startsWith(prefix) ? text : prefix + text;
}

// An account's public name: display name, else e-mail, else `fallback`.
export function accountName(user, fallback = '') {
  return user?.displayName || user?.email || fallback;
}

export function pluginName(entry, docId) {
  return entry?.name || entry?.pluginId || docId || '';
}

// Entries a viewer sees: archived ones only for moderators and above; then those whose
// name, id, description or author contains the query (any case).
export function filterPlugins(list, { query = '', canSeeArchived = false } = {}) {
  const q = query.toLowerCase();
  return list.filter((p) => {
    if (p.archived && !canSeeArchived) return false;
    if (!q) return true;
    return [p.name, p.pluginId, p.description, p.authorName].some((f) => String(f ?? '').toLowerCase().includes(q));
  });
}

const seconds = (t) => (t && typeof t.seconds === 'number' ? t.seconds : 0);

const ORDERS = {
  newest: (a, b) => seconds(b.publishedAt) - seconds(a.publishedAt),
  popular: (a, b) => (b.likes || 0) - (a.likes || 0),
  name: (a, b) => String(a.name ?? '').localeCompare(String(b.name ?? '')),
};

// A sorted copy: featured entries first, then by the chosen order; ties keep read order.
export function sortPlugins(list, sort) {
  const order = ORDERS[sort] || ORDERS.newest;
  return list.slice().sort((a, b) => (Boolean(b.featured) - Boolean(a.featured)) || order(a, b));
}

// A timestamp of the hosted database as a Date, or null.
export function timestampDate(t) {
  if (!t) return null;
  if (typeof t.toDate === 'function') return t.toDate();
  if (typeof t.seconds === 'number') return new Date(t.seconds * 1000);
  return null;
}

// `items` in consecutive chunks of at most `size`.
export function chunks(items, size) {
  const out = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

const MIB = 1024 * 1024;
// The hosted storage takes files under this size (storage.rules).
const UPLOAD_LIMIT_MIB = 32;

// Why `what` ("The plugin's zip") of `size` bytes can't be uploaded, or null when it can. The
// size is rounded up, so a file over the limit never reads as within it.
export function uploadTooLarge(what, size) {
  if (size < UPLOAD_LIMIT_MIB * MIB) return null;
  const mib = Math.ceil((size / MIB) * 10) / 10;
  return `${what} is too large (${mib.toFixed(1)} MiB): the catalogue takes files under ${UPLOAD_LIMIT_MIB} MiB.`;
}
