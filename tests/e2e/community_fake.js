// An in-memory stand-in for the Firebase compat SDK (app, auth, firestore, storage), served
// to the page in place of firebase-app-compat.js. It keeps accounts, documents and stored
// objects for one page load, seeded from window.__fakeSeed, and checks every read and
// write against a predicate that mirrors firebase/firestore.rules and storage.rules: a
// refused call fails with "permission-denied" and is recorded in __fake.violations, so a
// test shows the page never attempts what its role may not do. Failures and delays can be
// injected per operation and path.
(function fakeFirebase() {
  const seed = window.__fakeSeed || {};
  const MAX_BATCH = 500;

  class Timestamp {
    constructor(seconds, nanoseconds = 0) {
      this.seconds = seconds;
      this.nanoseconds = nanoseconds;
    }

    toDate() { return new Date(this.seconds * 1000); }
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
  const userDoc = (id, state = docs) => state.get(`users/${id}`);
  const roleOf = (id) => userDoc(id)?.role || 'user';
  const isBanned = (id) => userDoc(id)?.banned === true;
  const isMod = (id) => ['moderator', 'admin', 'superadmin'].includes(roleOf(id));
  const isAdmin = (id) => ['admin', 'superadmin'].includes(roleOf(id));
  const isSuper = (id) => roleOf(id) === 'superadmin';
  const signedIn = () => uid() !== null && !isBanned(uid());

  const PUBLISH = ['pluginId', 'name', 'version', 'authorUid', 'authorName', 'description', 'zipUrl', 'updatedAt',
    'minClientVersion', 'screenshotUrl'];
  const ARCHIVE = ['archived', 'archivedBy', 'archivedAt', 'archiveReason'];
  const FEATURE = ['featured', 'featuredBy', 'featuredAt'];
  const MODERATION = ['role', 'banned', 'bannedBy', 'bannedAt', 'banReason'];
  const HANDLING = ['status', 'handledBy', 'handledByName', 'handledAt', 'resolution'];

  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  function changedKeys(before, after) {
    const keys = new Set([...Object.keys(before || {}), ...Object.keys(after || {})]);
    return [...keys].filter((k) => !same(before?.[k], after?.[k]));
  }
  const only = (changed, allowed) => changed.every((k) => allowed.includes(k));

  function readAllowed(path) {
    const [col, id] = path.split('/');
    if (col === 'plugins') return true;
    if (col === 'users') return (id && id === uid()) || (signedIn() && isMod(uid()));
    if (col === 'reports' || col === 'modlog') return signedIn() && isMod(uid());
    return false;
  }

  // One write of a batch, seen with the state before the batch and after all of it; a
  // deletion has no `after` (and, of a missing document, no `before` either).
  function writeAllowed(path, before, after, stateAfter) {
    if (!signedIn()) return false;
    const me = uid();
    const parts = path.split('/');
    const [col, id] = parts;
    const changed = changedKeys(before, after);
    if (col === 'plugins' && parts.length === 2) {
      if (!after) return isSuper(me);
      if (!before) {
        return after.authorUid === me && after.pluginId === id && after.likes === 0
          && after.archived === false && after.featured === false;
      }
      const voteBefore = docs.has(`${path}/votes/${me}`);
      const voteAfter = stateAfter.has(`${path}/votes/${me}`);
      if (only(changed, ['likes'])) {
        const step = (after.likes ?? 0) - (before.likes ?? 0);
        if ((step === 1 && !voteBefore && voteAfter) || (step === -1 && voteBefore && !voteAfter)) return true;
      }
      const owner = before.authorUid === me || (!before.authorUid && after.authorUid === me);
      if (owner && after.authorUid === me && only(changed, PUBLISH)) return true;
      if (owner && only(changed, ARCHIVE) && after.archived === true && after.archiveReason === 'account_deleted') {
        return true;
      }
      if (isMod(me) && only(changed, ARCHIVE)) return true;
      return isAdmin(me) && only(changed, [...ARCHIVE, ...FEATURE, 'authorName']);
    }
    if (col === 'plugins' && parts[2] === 'votes' && parts.length === 4) {
      const plugin = `plugins/${id}`;
      if (!after && isSuper(me)) return true;
      const step = (stateAfter.get(plugin)?.likes ?? 0) - (docs.get(plugin)?.likes ?? 0);
      if (parts[3] !== me) return false;
      if (!before && after) return step === 1 && docs.has(plugin);
      if (before && !after) return step === -1;
      return false;
    }
    if (col === 'users') {
      if (!after) return id === me;
      if (!before) return id === me && after.role === 'user' && after.banned === false;
      if (id === me) return only(changed, ['displayName']);
      if (!isMod(me) || !only(changed, MODERATION) || before.role === 'superadmin') return false;
      if (changed.includes('role')) {
        if (!['user', 'moderator', 'admin'].includes(after.role)) return false;
        if ((after.role === 'admin' || before.role === 'admin') && !isSuper(me)) return false;
      }
      return true;
    }
    if (col === 'reports') {
      if (!after) return isSuper(me);
      if (!before) return after.reporterUid === me && after.status === 'pending' && after.reason?.trim() !== '';
      return isMod(me) && only(changed, HANDLING) && after.handledBy === me;
    }
    if (col === 'modlog') return !before && Boolean(after) && isMod(me) && after.performedBy === me;
    return false;
  }

  function denied(what) {
    violations.push(what);
    const err = new Error('Missing or insufficient permissions.');
    err.code = 'permission-denied';
    return err;
  }

  // ---- Firestore ----

  function applyValue(current, value) {
    if (value === SERVER_TIME) return now();
    if (value && value.fakeOp === 'increment') return (typeof current === 'number' ? current : 0) + value.n;
    return copy(value);
  }

  function applied(before, data, merge) {
    const out = merge ? copy(before || {}) : {};
    for (const [k, v] of Object.entries(data)) out[k] = applyValue(before?.[k], v);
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
    for (const w of writes) {
      const before = state.get(w.path);
      if (w.kind === 'update' && !before) {
        const err = new Error(`No document to update: ${w.path}`);
        err.code = 'not-found';
        throw err;
      }
      if (w.kind === 'delete') state.delete(w.path);
      else state.set(w.path, applied(before, w.data, w.kind === 'update'));
    }
    for (const w of writes) {
      if (!writeAllowed(w.path, docs.get(w.path), state.get(w.path), state)) {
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

  function storageAllowed(op, path) {
    const [top, id] = path.split('/');
    if (top !== 'plugins' || !id) return false;
    if (op === 'listAll') return true;
    if (!signedIn()) return false;
    if (op === 'delete') return isSuper(uid());
    const plugin = docs.get(`plugins/${id}`);
    return !plugin || plugin.authorUid === uid();
  }

  class StorageRef {
    constructor(path) { this.fullPath = path.replace(/\/+$/, ''); }

    async put(data, metadata = {}) {
      await gate('put', this.fullPath);
      if (!storageAllowed('put', this.fullPath)) throw denied({ op: 'put', path: this.fullPath, uid: uid() });
      const size = data?.byteLength ?? data?.size ?? 0;
      objects.set(this.fullPath, { size, contentType: metadata.contentType || data?.type || '' });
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
