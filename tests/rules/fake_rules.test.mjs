// The page's in-memory stand-in for the hosted services (tests/e2e/community_fake.js) decides
// every row of the access table as the rules do: each row runs through the fake's compat
// calls, signed in as the row's account, on a fresh copy of the table's catalogue.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';
import { ACCOUNTS, outcomeOf, ROWS, rowName, SEED } from './catalogue_access.mjs';

const FAKE = new vm.Script(readFileSync(new URL('../e2e/community_fake.js', import.meta.url), 'utf8'),
  { filename: 'community_fake.js' });

// The table's times as the fake's seeds write them.
function seedValue(v) {
  if (v && v.token === 'time') return { ts: v.seconds };
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, seedValue(x)]));
  return v;
}

// The fake's compat SDK, signed in as `who` (null: signed out).
function fakeSdk(who) {
  const window = {
    __fakeSeed: {
      accounts: Object.entries(ACCOUNTS).map(([uid, email]) => ({ uid, email, password: 'secret-pw' })),
      signedIn: who,
      docs: seedValue(SEED.docs),
      objects: SEED.objects,
    },
  };
  FAKE.runInContext(vm.createContext({ window, setTimeout, clearTimeout, console }));
  const { firebase } = window;
  const storage = firebase.storage();
  return {
    db: firebase.firestore(),
    FieldValue: firebase.firestore.FieldValue,
    Timestamp: firebase.firestore.Timestamp,
    storage: {
      upload: (path, size, contentType) => storage.ref(path).put({ size }, { contentType }),
      remove: (path) => storage.ref(path).delete(),
      list: (path) => storage.ref(path).listAll(),
    },
  };
}

for (const row of ROWS) {
  test(`fake: ${rowName(row)}`, async () => {
    assert.equal(await outcomeOf(row.op, fakeSdk(row.who)), row.allowed ? 'allowed' : 'refused');
  });
}
