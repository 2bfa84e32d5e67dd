// An in-memory stand-in for the Firebase compat SDK (app, auth, firestore, storage), served
// to the page in place of firebase-app-compat.js. It keeps accounts, documents and stored
// objects for one page load, seeded from window.__fakeSeed, and checks every read and
// write against a predicate that mirrors firebase/firestore.rules and storage.rules (the
// access table of tests/rules runs through both, so they agree): a refused call fails with
// "permission-denied" and is recorded in __fake.violations, so a test shows the page never
// attempts what its role may not do. Failures and delays can be injected per operation and
// path.
(function fakeFirebase() {
  const seed = window.__fakeSeed || {};
  const MAX_BATCH = 500;

  class Timestamp {
    constructor(seconds, nanoseconds = 0) {
      this.seconds = seconds;
      this.nanoseconds = nanoseconds;
    }

    toDate() { return new Date(this.seconds * 1000); }

    static fromMillis(ms) { return new Timestamp(Math.floor(ms / 1000), (ms % 1000) * 1e6); }
  }

  let clock = 1_750_000_000;
  const now = () => new Timestamp(clock++);
  const SERVER_TIME = { fakeOp: 'serverTimestamp' };
  const increment = (n) => ({ fakeOp: 'increment', n });

  // Seeds write timestamps as {ts: seconds}.
  function revive(value) {
    if (Array.isArray(value)) return value.map(revive);
    if (value && typeof value === 'object') {
      if (typeof value.ts === 'number' && Object.keys(value).length === 1) return new Timestamp(value.ts);
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, revive(v)]));
    }
    return value;
  }
  const copy = (value) => {
    if (value instanceof Timestamp) return new Timestamp(value.seconds, value.nanoseconds);
    if (Array.isArray(value)) return value.map(copy);
    if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, copy(v)]));
    return value;
  };

  const docs = new Map(Object.entries(seed.docs || {}).map(([path, data]) => [path, revive(data)]));
  const accounts = (seed.accounts || []).map((a) => ({ displayName: null, ...a }));
  const objects = new Map(Object.entries(seed.objects || {}));
  const failures = [...(seed.failures || [])];
  const delays = [...(seed.delays || [])];
  const violations = [];
  const batchSizes = []; // of batched writes, in commit order
  const calls = [];
  let autoId = 0;
  let uidCounter = 0;

  const matches = (rule, op, path) => rule.op === op && (!rule.path || path === rule.path || path.startsWith(`${rule.path}/`));

  // Every hosted call passes here first: recorded, then delayed or failed as injected.
  async function gate(op, path) {
    calls.push({ op, path });
    const delay = delays.find((d) => matches(d, op, path));
    if (delay) await new Promise((resolve) => { if (delay.ms !== 'forever') setTimeout(resolve, delay.ms); });
    const index = failures.findIndex((f) => matches(f, op, path));
    if (index >= 0) {
      const failure = failures[index];
      if (failure.once) failures.splice(index, 1);
      const err = new Error(failure.message || `injected ${op} failure`);
      err.code = failure.code || 'unavailable';
      throw err;
    }
  }

  // ---- the rule predicate (mirrors firestore.rules and storage.rules) ----

  let currentUser = null;
  const uid = () => currentUser?.uid ?? null;
  const userDoc = (id) => docs.get(`users/${id}`);
  const roleOf = (id) => userDoc(id)?.role ?? 'user';
  const active = () => uid() !== null && userDoc(uid())?.banned !== true;
  const isMod = () => active() && ['moderator', 'admin', 'superadmin'].includes(roleOf(uid()));
  const isAdmin = () => active() && ['admin', 'superadmin'].includes(roleOf(uid()));
  const isSuper = () => active() && roleOf(uid()) === 'superadmin';
  // The writer's name where everyone reads it, and where only moderators do.
  const publicName = () => userDoc(uid())?.displayName || 'Anonymous';
  const privateName = () => userDoc(uid())?.displayName || currentUser?.email || '';

  const PUBLISH = ['pluginId', 'name', 'version', 'authorUid', 'authorName', 'description', 'zipUrl', 'updatedAt',
    'minClientVersion', 'screenshotUrl'];
  const ARCHIVE = ['archived', 'archivedBy', 'archivedAt', 'archiveReason'];
  const FEATURE = ['featured', 'featuredBy', 'featuredAt'];
  const BAN = ['banned', 'bannedBy', 'bannedAt', 'banReason'];
  const USER_KEYS = ['email', 'displayName', 'role', 'banned', 'createdAt'];
  const REPORT_KEYS = ['pluginId', 'pluginName', 'reporterUid', 'reporterName', 'reason', 'status', 'createdAt'];
  const HANDLING = ['status', 'handledBy', 'handledByName', 'handledAt', 'resolution'];
  const LOG_KEYS = ['action', 'targetType', 'targetId', 'targetName', 'performedBy', 'performedByName', 'details',
    'timestamp'];
  const LOG_ACTIONS = ['ban_user', 'unban_user', 'assign_role', 'archive_plugin', 'delete_plugin', 'restore_plugin',
    'feature_plugin', 'unfeature_plugin', 'action_report', 'dismiss_report', 'refresh_author_names'];

  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  function changedKeys(before, after) {
    const keys = new Set([...Object.keys(before || {}), ...Object.keys(after || {})]);
    return [...keys].filter((k) => !same(before?.[k], after?.[k]));
  }
  const only = (keys, allowed) => keys.every((k) => allowed.includes(k));
  const isText = (v) => typeof v === 'string';
  const optionalText = (data, key) => !(key in data) || isText(data[key]);

  function readAllowed(path) {
    const [col, id] = path.split('/');
    if (col === 'plugins') return true;
    if (col === 'users') return (uid() !== null && id === uid()) || isMod();
    if (col === 'reports' || col === 'modlog') return isMod();
    return false;
  }

  function pluginWriteAllowed(id, before, after, { stateAfter, isNow }) {
    const me = uid();
    if (!after) return isSuper();
    if (!active()) return false;
    const listing = () => after.pluginId === id && !id.startsWith('builtin-')
      && ['name', 'version', 'description', 'zipUrl'].every((k) => isText(after[k]))
      && optionalText(after, 'minClientVersion') && optionalText(after, 'screenshotUrl')
      && after.authorUid === me && after.authorName === publicName() && isNow(after.updatedAt);
    if (!before) {
      return listing() && only(Object.keys(after), [...PUBLISH, 'publishedAt', 'likes', 'archived', 'featured'])
        && after.likes === 0 && after.archived === false && after.featured === false && isNow(after.publishedAt);
    }
    const changed = changedKeys(before, after);
    const owner = before.authorUid ?? null;
    const vote = `plugins/${id}/votes/${me}`;
    const step = (after.likes ?? 0) - (before.likes ?? 0);
    const likeStep = only(changed, ['likes']) && ((step === 1 && !docs.has(vote) && stateAfter.has(vote))
      || (step === -1 && docs.has(vote) && !stateAfter.has(vote)));
    const archiving = (reason) => before.archived !== true && only(changed, ARCHIVE) && after.archived === true
      && after.archivedBy === me && isNow(after.archivedAt)
      && (!changed.includes('archiveReason') || after.archiveReason === reason);
    const restoring = only(changed, ARCHIVE) && !changed.includes('archiveReason')
      && after.archived === false && after.archivedBy === null && after.archivedAt === null;
    const featuring = only(changed, FEATURE) && (
      (after.featured === true && after.featuredBy === me && isNow(after.featuredAt))
      || (after.featured === false && after.featuredBy === null && after.featuredAt === null));
    return likeStep
      || ((owner === me || owner === null) && only(changed, PUBLISH) && listing())
      || (owner === me && only(changed, ['authorName']) && after.authorName === publicName())
      || (owner === me && archiving('account_deleted') && after.archiveReason === 'account_deleted')
      || (isMod() && (archiving('report_actioned') || restoring))
      || (isAdmin() && featuring)
      || (isAdmin() && only(changed, ['authorName']) && isText(after.authorName));
  }

  function voteWriteAllowed(id, voter, before, after, { stateAfter, isNow }) {
    const plugin = `plugins/${id}`;
    if (!after && isSuper()) return true;
    if (!active() || voter !== uid() || !docs.has(plugin)) return false;
    const step = (stateAfter.get(plugin)?.likes ?? 0) - (docs.get(plugin).likes ?? 0);
    if (!before && after) return only(Object.keys(after), ['likedAt']) && isNow(after.likedAt) && step === 1;
    return !after && step === -1;
  }

  function userWriteAllowed(id, before, after, { isNow }) {
    const me = uid();
    if (!after) return active() && id === me;
    if (!before) {
      return id === me && only(Object.keys(after), USER_KEYS) && after.email === (currentUser.email ?? '')
        && isText(after.displayName) && after.role === 'user' && after.banned === false && isNow(after.createdAt);
    }
    if (!active()) return false;
    const changed = changedKeys(before, after);
    if (id === me) return only(changed, ['displayName']) && isText(after.displayName);
    const oldRole = before.role ?? 'user';
    const newRole = after.role ?? 'user';
    if (!isMod() || oldRole === 'superadmin' || !only(changed, ['role', ...BAN])) return false;
    if (!['user', 'moderator', 'admin'].includes(newRole)) return false;
    const banning = after.banned === true && after.bannedBy === me && isNow(after.bannedAt) && isText(after.banReason);
    const unbanning = after.banned === false && after.bannedBy === null && after.bannedAt === null && after.banReason === null;
    if (changed.some((k) => BAN.includes(k)) && !banning && !unbanning) return false;
    return isSuper() || (newRole !== 'admin' && oldRole !== 'admin');
  }

  function reportWriteAllowed(before, after, { isNow }) {
    if (!after) return isSuper();
    if (!before) {
      return active() && only(Object.keys(after), REPORT_KEYS) && isText(after.pluginId) && isText(after.pluginName)
        && after.reporterUid === uid() && after.reporterName === privateName() && after.status === 'pending'
        && isText(after.reason) && after.reason.trim() !== '' && isNow(after.createdAt);
    }
    return isMod() && before.status === 'pending' && only(changedKeys(before, after), HANDLING)
      && ['actioned', 'dismissed'].includes(after.status)
      && after.handledBy === uid() && after.handledByName === privateName() && isNow(after.handledAt)
      && isText(after.resolution);
  }

  function logWriteAllowed(before, after, { isNow }) {
    const details = isText(after?.details)
      || (after?.action === 'refresh_author_names' && after.details !== null && typeof after.details === 'object');
    return !before && Boolean(after) && isMod() && only(Object.keys(after), LOG_KEYS)
      && LOG_ACTIONS.includes(after.action) && ['plugin', 'user', 'report', 'system'].includes(after.targetType)
      && isText(after.targetId) && isText(after.targetName) && details
      && after.performedBy === uid() && after.performedByName === privateName() && isNow(after.timestamp);
  }

  // One write of a commit, seen with the state before the commit and after all of it; a
  // deletion has no `after` (and, of a missing document, no `before` either). `request` holds
  // the state after the commit and `isNow`, whether a value is the commit's server time.
  function writeAllowed(path, before, after, request) {
    if (uid() === null) return false;
    const parts = path.split('/');
    const [col, id] = parts;
    if (col === 'plugins' && parts.length === 2) return pluginWriteAllowed(id, before, after, request);
    if (col === 'plugins' && parts[2] === 'votes' && parts.length === 4) {
      return voteWriteAllowed(id, parts[3], before, after, request);
    }
    if (col === 'users' && parts.length === 2) return userWriteAllowed(id, before, after, request);
    if (col === 'reports' && parts.length === 2) return reportWriteAllowed(before, after, request);
    if (col === 'modlog' && parts.length === 2) return logWriteAllowed(before, after, request);
    return false;
  }

  // Stored files: anyone reads; the owner of the id, or anyone while no account owns it,
  // uploads (never under a built-in id); a superadmin deletes.
  function storageAllowed(op, path, object = {}) {
    const [top, id, file] = path.split('/');
    if (top !== 'plugins' || !id) return false;
    if (op === 'listAll') return true;
    if (op === 'delete') return isSuper();
    if (!active() || id.startsWith('builtin-')) return false;
    const owner = docs.get(`plugins/${id}`)?.authorUid ?? null;
    if (owner !== null && owner !== uid()) return false;
    if (!(object.size < 32 * 1024 * 1024)) return false;
    return file.endsWith('.zip') ? object.contentType === 'application/zip' : /^image\/.*$/.test(object.contentType);
  }

  function denied(what) {
    violations.push(what);
    const err = new Error('Missing or insufficient permissions.');
    err.code = 'permission-denied';
    return err;
  }

  // ---- Firestore ----

  // `time` is the commit's server time.
  function applyValue(current, value, time) {
    if (value === SERVER_TIME) return copy(time);
    if (value && value.fakeOp === 'increment') return (typeof current === 'number' ? current : 0) + value.n;
    return copy(value);
  }

  function applied(before, data, merge, time) {
    const out = merge ? copy(before || {}) : {};
    for (const [k, v] of Object.entries(data)) out[k] = applyValue(before?.[k], v, time);
    return out;
  }

  // Applies writes [{kind, path, data}] at once, or none of them. Batches record their size.
  async function commit(writes, { batch = false } = {}) {
    if (batch) batchSizes.push(writes.length);
    if (writes.length > MAX_BATCH) {
      const err = new Error(`maximum ${MAX_BATCH} writes allowed per request`);
      err.code = 'invalid-argument';
      throw err;
    }
    await gate('commit', writes[0]?.path ?? '');
    const state = new Map(docs);
    const time = now();
    const isNow = (v) => v instanceof Timestamp && v.seconds === time.seconds && v.nanoseconds === time.nanoseconds;
    for (const w of writes) {
      const before = state.get(w.path);
      if (w.kind === 'update' && !before) {
        const err = new Error(`No document to update: ${w.path}`);
        err.code = 'not-found';
        throw err;
      }
      if (w.kind === 'delete') state.delete(w.path);
      else state.set(w.path, applied(before, w.data, w.kind === 'update', time));
    }
    for (const w of writes) {
      if (!writeAllowed(w.path, docs.get(w.path), state.get(w.path), { stateAfter: state, isNow })) {
        throw denied({ op: w.kind, path: w.path, uid: uid(), data: w.data });
      }
    }
    docs.clear();
    for (const [k, v] of state) docs.set(k, v);
  }

  const snapshot = (path, ref) => ({
    id: path.split('/').pop(),
    ref,
    exists: docs.has(path),
    data: () => (docs.has(path) ? copy(docs.get(path)) : undefined),
  });

  class DocRef {
    constructor(path) {
      this.path = path;
      this.id = path.split('/').pop();
    }

    collection(name) { return new Query(`${this.path}/${name}`); }

    async get() {
      await gate('get', this.path);
      if (!readAllowed(this.path)) throw denied({ op: 'get', path: this.path, uid: uid() });
      return snapshot(this.path, this);
    }

    set(data) { return commit([{ kind: 'set', path: this.path, data }]); }

    update(data) { return commit([{ kind: 'update', path: this.path, data }]); }

    delete() { return commit([{ kind: 'delete', path: this.path }]); }
  }

  class Query {
    constructor(path, filters = [], order = null, max = null) {
      Object.assign(this, { path, filters, order, max });
    }

    doc(id) { return new DocRef(`${this.path}/${id}`); }

    where(field, op, value) {
      if (op !== '==') throw new Error(`the fake supports == only, not ${op}`);
      return new Query(this.path, [...this.filters, { field, value }], this.order, this.max);
    }

    orderBy(field, direction = 'asc') { return new Query(this.path, this.filters, { field, direction }, this.max); }

    limit(n) { return new Query(this.path, this.filters, this.order, n); }

    async add(data) {
      autoId += 1;
      const ref = this.doc(`auto${String(autoId).padStart(16, '0')}`);
      await commit([{ kind: 'set', path: ref.path, data }]);
      return ref;
    }

    async get() {
      await gate('query', this.path);
      if (!readAllowed(this.path)) throw denied({ op: 'query', path: this.path, uid: uid() });
      const depth = this.path.split('/').length + 1;
      let paths = [...docs.keys()].filter((p) => p.startsWith(`${this.path}/`) && p.split('/').length === depth).sort();
      for (const { field, value } of this.filters) paths = paths.filter((p) => same(docs.get(p)[field], value));
      if (this.order) {
        const { field, direction } = this.order;
        const key = (p) => docs.get(p)[field]?.seconds ?? docs.get(p)[field];
        paths = paths.filter((p) => docs.get(p)[field] !== undefined);
        paths.sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0) * (direction === 'desc' ? -1 : 1));
      }
      if (this.max !== null) paths = paths.slice(0, this.max);
      const list = paths.map((p) => snapshot(p, new DocRef(p)));
      return { docs: list, size: list.length, empty: list.length === 0, forEach: (fn) => list.forEach(fn) };
    }
  }

  class Batch {
    constructor() { this.writes = []; }

    set(ref, data) { this.writes.push({ kind: 'set', path: ref.path, data }); return this; }

    update(ref, data) { this.writes.push({ kind: 'update', path: ref.path, data }); return this; }

    delete(ref) { this.writes.push({ kind: 'delete', path: ref.path }); return this; }

    commit() { return commit(this.writes, { batch: true }); }
  }

  const firestoreInstance = { collection: (name) => new Query(name), batch: () => new Batch() };
  function firestore() { return firestoreInstance; }
  firestore.FieldValue = { serverTimestamp: () => SERVER_TIME, increment };
  firestore.Timestamp = Timestamp;

  // ---- Auth ----

  const listeners = [];
  const notify = () => {
    const user = currentUser;
    setTimeout(() => listeners.forEach((fn) => fn(user)), 0);
  };

  function userOf(account) {
    return {
      uid: account.uid,
      email: account.email ?? null,
      displayName: account.displayName ?? null,
      async updateProfile({ displayName }) {
        await gate('updateProfile', account.uid);
        account.displayName = displayName;
        this.displayName = displayName;
      },
      async delete() {
        await gate('deleteUser', account.uid);
        accounts.splice(accounts.indexOf(account), 1);
        currentUser = null;
        notify();
      },
    };
  }

  function authError(code) {
    const err = new Error(`Firebase: Error (${code}).`);
    err.code = code;
    return err;
  }

  const authInstance = {
    get currentUser() { return currentUser; },
    onAuthStateChanged(fn) {
      listeners.push(fn);
      const user = currentUser;
      setTimeout(() => fn(user), 0);
      return () => listeners.splice(listeners.indexOf(fn), 1);
    },
    async createUserWithEmailAndPassword(email, password) {
      await gate('signUp', email);
      if (!/^[^@\s]+@[^@\s]+$/.test(email)) throw authError('auth/invalid-email');
      if (accounts.some((a) => a.email === email)) throw authError('auth/email-already-in-use');
      if (password.length < 6) throw authError('auth/weak-password');
      uidCounter += 1;
      const account = { uid: `new-user-${uidCounter}`, email, password, displayName: null };
      accounts.push(account);
      currentUser = userOf(account);
      notify();
      return { user: currentUser };
    },
    async signInWithEmailAndPassword(email, password) {
      await gate('signIn', email);
      const account = accounts.find((a) => a.email === email);
      if (!account || account.password !== password) throw authError('auth/invalid-credential');
      currentUser = userOf(account);
      notify();
      return { user: currentUser };
    },
    async signOut() {
      currentUser = null;
      notify();
    },
  };

  if (seed.signedIn) currentUser = userOf(accounts.find((a) => a.uid === seed.signedIn));

  // ---- Storage ----

  class StorageRef {
    constructor(path) { this.fullPath = path.replace(/\/+$/, ''); }

    async put(data, metadata = {}) {
      await gate('put', this.fullPath);
      const object = { size: data?.byteLength ?? data?.size ?? 0, contentType: metadata.contentType || data?.type || '' };
      if (!storageAllowed('put', this.fullPath, object)) throw denied({ op: 'put', path: this.fullPath, uid: uid() });
      objects.set(this.fullPath, object);
      return { ref: this };
    }

    async getDownloadURL() {
      await gate('url', this.fullPath);
      return `https://storage.fake.invalid/${encodeURI(this.fullPath)}`;
    }

    async listAll() {
      await gate('listAll', this.fullPath);
      if (!storageAllowed('listAll', this.fullPath)) throw denied({ op: 'listAll', path: this.fullPath, uid: uid() });
      const depth = this.fullPath.split('/').length + 1;
      const items = [...objects.keys()]
        .filter((p) => p.startsWith(`${this.fullPath}/`) && p.split('/').length === depth)
        .map((p) => new StorageRef(p));
      return { items, prefixes: [] };
    }

    async delete() {
      await gate('storageDelete', this.fullPath);
      if (!storageAllowed('delete', this.fullPath)) throw denied({ op: 'storageDelete', path: this.fullPath, uid: uid() });
      objects.delete(this.fullPath);
    }
  }

  const storageInstance = { ref: (path) => new StorageRef(path) };

  // ---- the namespace ----

  const apps = [];
  window.firebase = {
    apps,
    initializeApp(config) {
      const app = { name: '[DEFAULT]', options: config };
      apps.push(app);
      return app;
    },
    firestore,
    auth: () => authInstance,
    storage: () => storageInstance,
  };

  // What tests read and change.
  window.__fake = {
    docs,
    objects,
    accounts,
    violations,
    batchSizes,
    calls,
    failures,
    doc: (path) => (docs.has(path) ? copy(docs.get(path)) : null),
  };
}());
