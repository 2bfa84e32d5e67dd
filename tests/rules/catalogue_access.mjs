// The community catalogue's access table: one seeded catalogue, and every read and write of
// the page's flows and of the known attacks, each row naming who tries it, what it does and
// whether the rules allow it. The same rows run in the Cloud Firestore emulator against
// firebase/firestore.rules and storage.rules (firestore_rules.test.mjs) and through the
// page's in-memory fake (fake_rules.test.mjs), so the fake cannot drift from the rules.
// Operations run through the compat SDK's calls, which the emulator's SDK and the fake
// both offer.

// Field values the rules tell apart: the server's time, a counter step, a time the writer chose.
export const SERVER_TIME = Object.freeze({ token: 'serverTime' });
export const inc = (n) => Object.freeze({ token: 'increment', n });
export const at = (seconds) => Object.freeze({ token: 'time', seconds });
const FUTURE = at(4_000_000_000);

// Accounts with their sign-in e-mail; who is null for a signed-out visitor.
export const ACCOUNTS = {
  ava: 'ava@example.org', // a publisher: owns foo and the archived shelved
  bram: 'bram@example.org', // owns bar and likes it
  nia: 'nia@example.org', // has no display name
  newbie: 'newbie@example.org', // signed up, no user document yet
  mod: 'mod@example.org',
  boss: 'boss@example.org', // admin
  pat: 'pat@example.org', // admin
  root: 'root@example.org', // superadmin
  exile: 'exile@example.org', // banned, owns exiled
  exmod: 'exmod@example.org', // a banned moderator
};

const user = (uid, displayName, role = 'user', extra = {}) => ({
  email: ACCOUNTS[uid], displayName, role, banned: false, createdAt: at(100), ...extra,
});
const listed = (id, authorUid, authorName, extra = {}) => ({
  pluginId: id, name: id, version: '1.0.0', authorUid, authorName, description: `About ${id}`,
  zipUrl: `https://files.example.org/${id}.zip`, updatedAt: at(200), publishedAt: at(200), likes: 0,
  archived: false, featured: false, ...extra,
});

// Documents by path, and stored objects by path with their size and type.
export const SEED = {
  docs: {
    'users/ava': user('ava', 'Ava'),
    'users/bram': user('bram', 'Bram'),
    'users/nia': user('nia', ''),
    'users/mod': user('mod', 'Mod', 'moderator'),
    'users/boss': user('boss', 'Boss', 'admin'),
    'users/pat': user('pat', 'Pat', 'admin'),
    'users/root': user('root', 'Root', 'superadmin'),
    'users/exile': user('exile', 'Exile', 'user', { banned: true, bannedBy: 'mod', bannedAt: at(150), banReason: 'spam' }),
    'users/exmod': user('exmod', 'Exmod', 'moderator', { banned: true, bannedBy: 'root', bannedAt: at(150), banReason: '' }),
    'plugins/foo': listed('foo', 'ava', 'Ava'),
    'plugins/bar': listed('bar', 'bram', 'Bram', { likes: 1 }),
    'plugins/bar/votes/bram': { likedAt: at(300) },
    'plugins/orphan': (({ authorUid, ...rest }) => rest)(listed('orphan', null, 'Someone')),
    'plugins/shelved': listed('shelved', 'ava', 'Ava',
      { archived: true, archivedBy: 'mod', archivedAt: at(250), archiveReason: 'report_actioned' }),
    'plugins/exiled': listed('exiled', 'exile', 'Exile'),
    'reports/r1': { pluginId: 'bar', pluginName: 'bar', reporterUid: 'ava', reporterName: 'Ava', reason: 'Spam',
      status: 'pending', createdAt: at(400) },
    'reports/r2': { pluginId: 'foo', pluginName: 'foo', reporterUid: 'bram', reporterName: 'Bram', reason: 'Broken',
      status: 'dismissed', createdAt: at(350), handledBy: 'mod', handledByName: 'Mod', handledAt: at(360), resolution: 'Works' },
    'modlog/m1': { action: 'ban_user', targetType: 'user', targetId: 'exile', targetName: '', performedBy: 'mod',
      performedByName: 'Mod', details: 'spam', timestamp: at(150) },
  },
  objects: {
    'plugins/foo/foo-v1.0.0.zip': { size: 1000, contentType: 'application/zip' },
    'plugins/bar/bar-v1.0.0.zip': { size: 1000, contentType: 'application/zip' },
  },
};

// ---- operations ----

export const get = (path) => ({ kind: 'get', path });
export const query = (path, { where = null, orderBy = null, limit = null } = {}) => ({ kind: 'query', path, where, orderBy, limit });
export const set = (path, data) => ({ kind: 'set', path, data });
export const update = (path, data) => ({ kind: 'update', path, data });
export const remove = (path) => ({ kind: 'delete', path });
export const add = (path, data) => ({ kind: 'add', path, data });
export const batch = (...writes) => ({ kind: 'batch', writes });
// Operations in order, each awaited: what one flow of the page does in separate requests.
export const steps = (...ops) => ({ kind: 'steps', ops });
export const upload = (path, size, contentType) => ({ kind: 'upload', path, size, contentType });
export const removeObject = (path) => ({ kind: 'deleteObject', path });
export const listObjects = (path) => ({ kind: 'list', path });

// An SDK for the runner: `db` a compat Firestore, `FieldValue` and `Timestamp` its field
// values, `storage` {upload(path, size, contentType), remove(path), list(path)}.
function value(v, sdk) {
  if (v === SERVER_TIME) return sdk.FieldValue.serverTimestamp();
  if (v && v.token === 'increment') return sdk.FieldValue.increment(v.n);
  if (v && v.token === 'time') return sdk.Timestamp.fromMillis(v.seconds * 1000);
  if (Array.isArray(v)) return v.map((x) => value(x, sdk));
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, value(x, sdk)]));
  return v;
}

// A document or collection reference from a slash path, through collection() and doc() only.
function ref(db, path) {
  return path.split('/').reduce((r, part, i) => (i % 2 === 0 ? r.collection(part) : r.doc(part)), db);
}

async function perform(op, sdk) {
  const { db } = sdk;
  switch (op.kind) {
    case 'get': return ref(db, op.path).get();
    case 'query': {
      let q = ref(db, op.path);
      if (op.where) q = q.where(op.where[0], '==', op.where[1]);
      if (op.orderBy) q = q.orderBy(...op.orderBy);
      if (op.limit) q = q.limit(op.limit);
      return q.get();
    }
    case 'set': return ref(db, op.path).set(value(op.data, sdk));
    case 'update': return ref(db, op.path).update(value(op.data, sdk));
    case 'delete': return ref(db, op.path).delete();
    case 'add': return ref(db, op.path).add(value(op.data, sdk));
    case 'batch': {
      const b = db.batch();
      for (const w of op.writes) {
        if (w.kind === 'set') b.set(ref(db, w.path), value(w.data, sdk));
        else if (w.kind === 'update') b.update(ref(db, w.path), value(w.data, sdk));
        else b.delete(ref(db, w.path));
      }
      return b.commit();
    }
    case 'steps':
      for (const step of op.ops) await perform(step, sdk);
      return null;
    case 'upload': return sdk.storage.upload(op.path, op.size, op.contentType);
    case 'deleteObject': return sdk.storage.remove(op.path);
    case 'list': return sdk.storage.list(op.path);
    default: throw new Error(`unknown operation ${op.kind}`);
  }
}

// "allowed" or "refused"; any failure other than a refusal is thrown (a row must not fail
// for another reason).
export async function outcomeOf(op, sdk) {
  try {
    await perform(op, sdk);
    return 'allowed';
  } catch (err) {
    if (err?.code === 'permission-denied' || err?.code === 'storage/unauthorized') return 'refused';
    throw err;
  }
}

// ---- the table ----

const name = { ava: 'Ava', bram: 'Bram', mod: 'Mod', boss: 'Boss', root: 'Root', exile: 'Exile', exmod: 'Exmod' };
const listing = (id, who, extra = {}) => ({
  pluginId: id, name: 'New', version: '1.1.0', authorUid: who, authorName: name[who] ?? 'Anonymous',
  description: 'Does things', zipUrl: `https://files.example.org/${id}-v1.1.0.zip`, updatedAt: SERVER_TIME, ...extra,
});
const firstPublish = (id, who, extra = {}) => ({
  ...listing(id, who), publishedAt: SERVER_TIME, likes: 0, archived: false, featured: false, ...extra,
});
const newUser = (uid, extra = {}) => ({
  email: ACCOUNTS[uid], displayName: 'Newbie', role: 'user', banned: false, createdAt: SERVER_TIME, ...extra,
});
const ban = (who, extra = {}) => ({ banned: true, bannedBy: who, bannedAt: SERVER_TIME, banReason: 'spam', ...extra });
const UNBAN = { banned: false, bannedBy: null, bannedAt: null, banReason: null };
const like = (id, who, extra = {}) => batch(set(`plugins/${id}/votes/${who}`, { likedAt: SERVER_TIME, ...extra }),
  update(`plugins/${id}`, { likes: inc(1) }));
const unlike = (id, who) => batch(remove(`plugins/${id}/votes/${who}`), update(`plugins/${id}`, { likes: inc(-1) }));
const report = (who, extra = {}) => add('reports', {
  pluginId: 'bar', pluginName: 'bar', reporterUid: who, reporterName: name[who] ?? ACCOUNTS[who], reason: 'Steals passwords',
  status: 'pending', createdAt: SERVER_TIME, ...extra,
});
const handling = (who, extra = {}) => ({
  status: 'actioned', handledBy: who, handledByName: name[who], handledAt: SERVER_TIME, resolution: '', ...extra,
});
const archive = (who, extra = {}) => ({ archived: true, archivedBy: who, archivedAt: SERVER_TIME, ...extra });
const RESTORE = { archived: false, archivedBy: null, archivedAt: null };
const accountDeletion = (who, extra = {}) => archive(who, { archiveReason: 'account_deleted', ...extra });
const feature = (who, extra = {}) => ({ featured: true, featuredBy: who, featuredAt: SERVER_TIME, ...extra });
const logEntry = (who, extra = {}) => add('modlog', {
  action: 'archive_plugin', targetType: 'plugin', targetId: 'bar', targetName: 'bar', performedBy: who,
  performedByName: name[who], details: '', timestamp: SERVER_TIME, ...extra,
});

// Rows: [who, what it does, operation, allowed].
const Y = true;
const N = false;
export const ROWS = [
  // Browsing needs no account; accounts, reports and the log are for moderators.
  [null, 'reads a listing', get('plugins/foo'), Y],
  [null, 'reads the whole catalogue', query('plugins'), Y],
  [null, 'reads a like', get('plugins/bar/votes/bram'), Y],
  [null, 'reads a user document', get('users/ava'), N],
  ['ava', 'reads her own user document', get('users/ava'), Y],
  ['exile', 'reads his own user document while banned', get('users/exile'), Y],
  ['ava', 'reads another user document', get('users/bram'), N],
  ['ava', 'lists the users', query('users'), N],
  ['ava', 'lists her own listings', query('plugins', { where: ['authorUid', 'ava'] }), Y],
  ['ava', 'reads the report queue', query('reports', { orderBy: ['createdAt', 'desc'] }), N],
  ['ava', 'reads the mod log', query('modlog', { orderBy: ['timestamp', 'desc'], limit: 100 }), N],
  ['mod', 'lists the users', query('users'), Y],
  ['mod', 'reads the report queue', query('reports', { orderBy: ['createdAt', 'desc'] }), Y],
  ['mod', 'reads a report', get('reports/r1'), Y],
  ['mod', 'reads the mod log', query('modlog', { orderBy: ['timestamp', 'desc'], limit: 100 }), Y],
  ['exmod', 'reads the report queue while banned', query('reports', { orderBy: ['createdAt', 'desc'] }), N],

  // The first sign-in's user document.
  ['newbie', 'creates her user document', set('users/newbie', newUser('newbie')), Y],
  ['newbie', 'creates her user document as an admin', set('users/newbie', newUser('newbie', { role: 'admin' })), N],
  ['newbie', 'creates her user document with a backdated createdAt', set('users/newbie', newUser('newbie', { createdAt: at(1) })), N],
  ['newbie', 'creates her user document under another e-mail', set('users/newbie', newUser('newbie', { email: 'ceo@example.org' })), N],
  ['newbie', 'creates her user document with a ban field of her choosing', set('users/newbie', newUser('newbie', { bannedBy: 'mod' })), N],
  ['ava', 'creates a user document for another uid', set('users/newbie', newUser('newbie')), N],
  ['exile', 'writes his user document afresh, unbanned', set('users/exile', newUser('exile', { displayName: 'Exile' })), N],

  // A player's own account.
  ['ava', 'changes her display name', update('users/ava', { displayName: 'Ava Q' }), Y],
  ['ava', 'raises her own role', update('users/ava', { role: 'admin' }), N],
  ['exile', 'changes his display name while banned', update('users/exile', { displayName: 'Fresh' }), N],
  ['ava', 'deletes her user document (account deletion)', remove('users/ava'), Y],
  ['exile', 'deletes his user document to lift his ban', remove('users/exile'), N],
  ['ava', 'deletes another user document', remove('users/bram'), N],

  // Publishing for the first time.
  ['ava', 'publishes a new plugin', set('plugins/newone', firstPublish('newone', 'ava')), Y],
  ['nia', 'publishes as Anonymous, having no display name', set('plugins/newone', firstPublish('newone', 'nia')), Y],
  ['nia', 'publishes under her e-mail address', set('plugins/newone', firstPublish('newone', 'nia', { authorName: ACCOUNTS.nia })), N],
  ['ava', 'publishes under another author name', set('plugins/newone', firstPublish('newone', 'ava', { authorName: 'Bram' })), N],
  [null, 'publishes signed out', set('plugins/newone', firstPublish('newone', null)), N],
  ['exile', 'publishes while banned', set('plugins/newone', firstPublish('newone', 'exile')), N],
  ['ava', 'publishes in another account\'s name', set('plugins/newone', firstPublish('newone', 'bram', { authorName: 'Ava' })), N],
  ['ava', 'publishes a listing whose pluginId is another id', set('plugins/newone', firstPublish('newone', 'ava', { pluginId: 'foo' })), N],
  ['ava', 'publishes under a built-in id', set('plugins/builtin-map', firstPublish('builtin-map', 'ava')), N],
  ['ava', 'publishes with likes already counted', set('plugins/newone', firstPublish('newone', 'ava', { likes: 5 })), N],
  ['ava', 'publishes already featured', set('plugins/newone', firstPublish('newone', 'ava', { featured: true })), N],
  ['ava', 'publishes already archived', set('plugins/newone', firstPublish('newone', 'ava', { archived: true })), N],
  ['ava', 'publishes with a future first-publish time', set('plugins/newone', firstPublish('newone', 'ava', { publishedAt: FUTURE })), N],
  ['ava', 'publishes with a version that is no text', set('plugins/newone', firstPublish('newone', 'ava', { version: 3 })), N],
  ['ava', 'publishes with a field of the moderators', set('plugins/newone', firstPublish('newone', 'ava', { featuredBy: 'ava' })), N],

  // Publishing again, and the name backfill.
  ['ava', 'republishes her plugin', update('plugins/foo', listing('foo', 'ava')), Y],
  ['ava', 'republishes with a screenshot and a minimum version',
    update('plugins/foo', listing('foo', 'ava', { screenshotUrl: 'https://files.example.org/s.png', minClientVersion: '1.14.0' })), Y],
  ['ava', 'points her listing at another plugin\'s id', update('plugins/foo', { pluginId: 'bar' }), N],
  ['ava', 'republishes with pluginId of another plugin', update('plugins/foo', listing('foo', 'ava', { pluginId: 'bar' })), N],
  ['ava', 'republishes with a version that is no text', update('plugins/foo', listing('foo', 'ava', { version: 2 })), N],
  ['ava', 'republishes with a minimum version that is no text', update('plugins/foo', listing('foo', 'ava', { minClientVersion: 1 })), N],
  ['ava', 'republishes under another author name', update('plugins/foo', listing('foo', 'ava', { authorName: 'Root' })), N],
  ['ava', 'republishes with an old update time', update('plugins/foo', listing('foo', 'ava', { updatedAt: at(5) })), N],
  ['ava', 'hands her listing to another account', update('plugins/foo', listing('foo', 'ava', { authorUid: 'bram' })), N],
  ['bram', 'republishes another account\'s plugin', update('plugins/foo', listing('foo', 'bram')), N],
  ['ava', 'claims a listing that names no owner', update('plugins/orphan', listing('orphan', 'ava')), Y],
  ['exile', 'republishes his plugin while banned', update('plugins/exiled', listing('exiled', 'exile')), N],
  ['ava', 'sets her own likes', update('plugins/foo', { likes: 100 }), N],
  ['ava', 'features her own plugin', update('plugins/foo', feature('ava')), N],
  ['ava', 'renames herself and backfills her listings',
    steps(update('users/ava', { displayName: 'Ava Q' }),
      batch(update('plugins/foo', { authorName: 'Ava Q' }), update('plugins/shelved', { authorName: 'Ava Q' }))), Y],
  ['ava', 'sets her listing\'s author name to another name', update('plugins/foo', { authorName: 'Bram' }), N],
  ['ava', 'sets another listing\'s author name', update('plugins/bar', { authorName: 'Ava' }), N],

  // Deleting one's account archives one's public listings.
  ['ava', 'archives her listing at account deletion', update('plugins/foo', accountDeletion('ava')), Y],
  ['ava', 'relabels a moderator\'s archive of her listing as her own', update('plugins/shelved', accountDeletion('ava')), N],
  ['ava', 'archives her listing in a moderator\'s name', update('plugins/foo', accountDeletion('mod')), N],
  ['ava', 'archives her listing with a backdated time', update('plugins/foo', accountDeletion('ava', { archivedAt: at(1) })), N],
  ['ava', 'archives another account\'s listing', update('plugins/bar', accountDeletion('ava')), N],

  // Likes: the vote and the counter together.
  ['ava', 'likes a plugin', like('foo', 'ava'), Y],
  ['bram', 'unlikes a plugin', unlike('bar', 'bram'), Y],
  ['bram', 'likes a plugin he already likes', like('bar', 'bram'), N],
  ['ava', 'likes with a vote time of her choosing', like('foo', 'ava', { likedAt: FUTURE }), N],
  ['ava', 'counts a like without a vote', update('plugins/foo', { likes: inc(1) }), N],
  ['ava', 'counts two likes with one vote',
    batch(set('plugins/foo/votes/ava', { likedAt: SERVER_TIME }), update('plugins/foo', { likes: inc(2) })), N],
  ['ava', 'removes another account\'s like', unlike('bar', 'bram'), N],
  ['exile', 'likes while banned', like('foo', 'exile'), N],
  [null, 'likes signed out', like('foo', 'guest'), N],

  // Reports.
  ['ava', 'reports a plugin', report('ava'), Y],
  ['nia', 'reports a plugin, named by her e-mail', report('nia'), Y],
  ['ava', 'reports a plugin already handled', report('ava', { handledBy: 'mod', handledByName: 'Mod' }), N],
  ['ava', 'reports a plugin with a resolution', report('ava', { resolution: 'done' }), N],
  ['ava', 'reports a plugin with a future time to stay on top', report('ava', { createdAt: FUTURE }), N],
  ['ava', 'reports in another account\'s name', report('ava', { reporterUid: 'bram' }), N],
  ['ava', 'reports under another name', report('ava', { reporterName: 'Bram' }), N],
  ['ava', 'reports an already actioned report', report('ava', { status: 'actioned' }), N],
  ['ava', 'reports with a blank reason', report('ava', { reason: '   ' }), N],
  ['exile', 'reports while banned', report('exile'), N],
  [null, 'reports signed out', report('guest', { reporterName: '' }), N],
  ['mod', 'actions a report', update('reports/r1', handling('mod')), Y],
  ['mod', 'dismisses a report with a reason', update('reports/r1', handling('mod', { status: 'dismissed', resolution: 'Dup' })), Y],
  ['boss', 'handles a report another moderator already handled', update('reports/r2', handling('boss')), N],
  ['mod', 'handles his handled report again', update('reports/r2', handling('mod')), N],
  ['mod', 'handles a report in another moderator\'s name', update('reports/r1', handling('mod', { handledByName: 'Boss' })), N],
  ['mod', 'handles a report as another moderator', update('reports/r1', handling('mod', { handledBy: 'boss' })), N],
  ['mod', 'handles a report with a backdated time', update('reports/r1', handling('mod', { handledAt: at(1) })), N],
  ['mod', 'gives a report an unknown status', update('reports/r1', handling('mod', { status: 'deleted' })), N],
  ['mod', 'rewrites a report\'s reason', update('reports/r1', { reason: 'nothing' }), N],
  ['ava', 'handles a report', update('reports/r1', handling('ava', { handledByName: 'Ava' })), N],
  ['mod', 'deletes a report', remove('reports/r1'), N],
  ['root', 'deletes a report', remove('reports/r1'), Y],

  // Moderation of listings.
  ['mod', 'removes a plugin from view', update('plugins/bar', archive('mod')), Y],
  ['mod', 'removes a plugin by an actioned report', update('plugins/bar', archive('mod', { archiveReason: 'report_actioned' })), Y],
  ['boss', 'removes a plugin another moderator already removed', update('plugins/shelved', archive('boss')), N],
  ['boss', 'removes by a report a plugin another moderator already removed',
    update('plugins/shelved', archive('boss', { archiveReason: 'report_actioned' })), N],
  ['mod', 'restores a plugin', update('plugins/shelved', RESTORE), Y],
  ['mod', 'restores a plugin and wipes why it was removed', update('plugins/shelved', { ...RESTORE, archiveReason: '' }), N],
  ['mod', 'removes a plugin in another moderator\'s name', update('plugins/bar', archive('boss')), N],
  ['mod', 'removes a plugin with a backdated time', update('plugins/bar', archive('mod', { archivedAt: at(1) })), N],
  ['mod', 'removes a plugin as if its author deleted the account',
    update('plugins/bar', archive('mod', { archiveReason: 'account_deleted' })), N],
  ['exmod', 'removes a plugin while banned', update('plugins/bar', archive('exmod')), N],
  ['ava', 'removes another account\'s plugin', update('plugins/bar', archive('ava')), N],
  ['mod', 'features a plugin', update('plugins/bar', feature('mod')), N],
  ['boss', 'features a plugin', update('plugins/bar', feature('boss')), Y],
  ['boss', 'unfeatures a plugin', update('plugins/bar', { featured: false, featuredBy: null, featuredAt: null }), Y],
  ['boss', 'features a plugin in another admin\'s name', update('plugins/bar', feature('pat')), N],
  ['boss', 'refreshes a listing\'s author name', update('plugins/bar', { authorName: 'Bram B' }), Y],
  ['mod', 'refreshes a listing\'s author name', update('plugins/bar', { authorName: 'Bram B' }), N],
  ['root', 'deletes a plugin with its likes',
    steps(batch(remove('plugins/bar/votes/bram')), batch(remove('reports/r1')), remove('plugins/bar')), Y],
  ['boss', 'deletes a plugin', remove('plugins/bar'), N],
  ['ava', 'deletes her own plugin', remove('plugins/foo'), N],

  // Accounts: roles and bans.
  ['mod', 'makes a user a moderator', update('users/bram', { role: 'moderator' }), Y],
  ['mod', 'makes a user an admin', update('users/bram', { role: 'admin' }), N],
  ['mod', 'demotes an admin', update('users/boss', { role: 'user' }), N],
  ['mod', 'raises his own role', update('users/mod', { role: 'admin' }), N],
  ['root', 'makes a user an admin', update('users/bram', { role: 'admin' }), Y],
  ['root', 'makes a user a superadmin', update('users/bram', { role: 'superadmin' }), N],
  ['mod', 'bans a user', update('users/bram', ban('mod')), Y],
  ['mod', 'bans a user with an empty reason', update('users/bram', ban('mod', { banReason: '' })), Y],
  ['mod', 'bans a user in another moderator\'s name', update('users/bram', ban('boss')), N],
  ['mod', 'bans a user with a backdated time', update('users/bram', ban('mod', { bannedAt: at(1) })), N],
  ['mod', 'unbans a user', update('users/exile', UNBAN), Y],
  ['mod', 'unbans a user but keeps the ban\'s author', update('users/exile', { ...UNBAN, bannedBy: 'mod' }), N],
  ['mod', 'bans an admin', update('users/boss', ban('mod')), N],
  ['boss', 'bans another admin', update('users/pat', ban('boss')), N],
  ['boss', 'bans the superadmin', update('users/root', ban('boss')), N],
  ['root', 'bans an admin', update('users/boss', ban('root')), Y],
  ['ava', 'bans a user', update('users/bram', ban('ava')), N],
  ['exmod', 'unbans himself', update('users/exmod', UNBAN), N],

  // The moderation log.
  ['mod', 'writes a log entry', logEntry('mod'), Y],
  ['boss', 'logs the author-name refresh with its count',
    logEntry('boss', { action: 'refresh_author_names', targetType: 'system', targetId: 'plugins', targetName: '', details: { updated: 3 } }), Y],
  ['mod', 'writes a log entry in another moderator\'s name', logEntry('mod', { performedByName: 'Boss' }), N],
  ['mod', 'writes a log entry as another moderator', logEntry('mod', { performedBy: 'boss' }), N],
  ['mod', 'writes a backdated log entry', logEntry('mod', { timestamp: at(1) }), N],
  ['mod', 'writes a log entry of an unknown action', logEntry('mod', { action: 'erase_user' }), N],
  ['mod', 'rewrites a log entry', update('modlog/m1', { details: 'nothing' }), N],
  ['ava', 'writes a log entry', logEntry('ava', { performedByName: 'Ava' }), N],

  // Stored files.
  [null, 'lists a plugin\'s files', listObjects('plugins/foo'), Y],
  ['ava', 'uploads a new zip of her plugin', upload('plugins/foo/foo-v1.1.0.zip', 2000, 'application/zip'), Y],
  ['ava', 'uploads a screenshot of her plugin', upload('plugins/foo/screenshot.png', 2000, 'image/png'), Y],
  ['ava', 'uploads the zip of a plugin not yet published', upload('plugins/newone/newone-v1.0.0.zip', 2000, 'application/zip'), Y],
  ['ava', 'uploads the zip of a listing that names no owner', upload('plugins/orphan/orphan-v1.1.0.zip', 2000, 'application/zip'), Y],
  ['bram', 'uploads into another account\'s plugin', upload('plugins/foo/foo-v9.0.0.zip', 2000, 'application/zip'), N],
  ['bram', 'replaces another account\'s zip', upload('plugins/foo/foo-v1.0.0.zip', 2000, 'application/zip'), N],
  ['ava', 'uploads under a built-in id', upload('plugins/builtin-map/builtin-map-v9.0.0.zip', 2000, 'application/zip'), N],
  ['exile', 'uploads into his plugin while banned', upload('plugins/exiled/exiled-v2.0.0.zip', 2000, 'application/zip'), N],
  [null, 'uploads signed out', upload('plugins/newone/newone-v1.0.0.zip', 2000, 'application/zip'), N],
  ['ava', 'uploads a zip that is not typed as one', upload('plugins/foo/foo-v1.1.0.zip', 2000, 'text/html'), N],
  ['ava', 'uploads a screenshot that is not an image', upload('plugins/foo/screenshot.html', 2000, 'text/html'), N],
  ['ava', 'uploads a zip of 40 MiB', upload('plugins/foo/foo-v1.1.0.zip', 40 * 1024 * 1024, 'application/zip'), N],
  ['root', 'deletes a plugin\'s file', removeObject('plugins/bar/bar-v1.0.0.zip'), Y],
  ['bram', 'deletes his own plugin\'s file', removeObject('plugins/bar/bar-v1.0.0.zip'), N],
].map(([who, does, op, allowed]) => ({ who, does, op, allowed }));

const ROLE_OF = {
  ava: 'user', bram: 'user', nia: 'user', newbie: 'new user', mod: 'moderator', boss: 'admin', pat: 'admin',
  root: 'superadmin', exile: 'banned user', exmod: 'banned moderator',
};

// A row's test name: "ava (user) publishes a new plugin: allowed".
export const rowName = (row) => `${row.who === null ? 'a visitor (signed out)' : `${row.who} (${ROLE_OF[row.who]})`} `
  + `${row.does}: ${row.allowed ? 'allowed' : 'refused'}`;
