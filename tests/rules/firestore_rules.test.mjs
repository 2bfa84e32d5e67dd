// The catalogue's access rules where they run: the access table in the real Cloud Firestore
// emulator, through the compat SDK the page uses. firestore.rules is loaded as it stands.
// No Storage emulator runs on this machine without a download, so storage.rules runs in the
// same rules engine with only its frame mapped: the service and the object path become a
// Firestore document (plugins/<id>/<file> is stored/<id>/files/<file>, holding the upload's
// size and contentType), and firestore.get/exists become get/exists on the same catalogue.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { initializeTestEnvironment } from '@firebase/rules-unit-testing';
import firebase from 'firebase/compat/app';
import 'firebase/compat/firestore';
import { ACCOUNTS, outcomeOf, ROWS, rowName, SEED } from './catalogue_access.mjs';
import { findEmulator, startEmulator } from './emulator.mjs';

const rulesFile = (name) => readFileSync(new URL(`../../firebase/${name}`, import.meta.url), 'utf8');
const STORAGE_KINDS = new Set(['upload', 'deleteObject', 'list']);
const READ_KINDS = new Set(['get', 'query', 'list']);

// storage.rules as a Firestore ruleset; each mapped piece must be found, so a changed
// storage.rules fails here instead of being tested half.
function storageRulesInFirestore(text) {
  const mappings = [
    ['service firebase.storage {', 'service cloud.firestore {'],
    ['match /b/{bucket}/o {', 'match /databases/{database}/documents {'],
    ['match /plugins/{pluginId}/{fileName} {', 'match /stored/{pluginId}/files/{fileName} {'],
    ['firestore.exists(', 'exists('],
    ['firestore.get(', 'get('],
    ['request.resource.size', 'request.resource.data.size'],
    ['request.resource.contentType', 'request.resource.data.contentType'],
  ];
  let out = text;
  for (const [from, to] of mappings) {
    assert.ok(out.includes(from), `storage.rules no longer holds "${from}"`);
    out = out.split(from).join(to);
  }
  return out;
}

const objectRef = (db, objectPath) => {
  const [, id, file] = objectPath.split('/');
  return file === undefined ? db.collection('stored').doc(id).collection('files') : db.collection('stored').doc(id).collection('files').doc(file);
};

// The table's times and the seed's documents, written past the rules.
function seedValue(v) {
  if (v && v.token === 'time') return firebase.firestore.Timestamp.fromMillis(v.seconds * 1000);
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, seedValue(x)]));
  return v;
}

async function seed(env) {
  await env.clearFirestore();
  await env.withSecurityRulesDisabled(async (context) => {
    const db = context.firestore();
    const batch = db.batch();
    for (const [docPath, data] of Object.entries(SEED.docs)) batch.set(db.doc(docPath), seedValue(data));
    for (const [objectPath, object] of Object.entries(SEED.objects)) batch.set(objectRef(db, objectPath), object);
    await batch.commit();
  });
}

// The runner's SDK for `who` (null: signed out) in `env`, one per account and environment.
const sdks = new Map();
function sdkFor(env, who) {
  const key = `${env.projectId}/${who}`;
  if (!sdks.has(key)) sdks.set(key, newSdk(env, who));
  return sdks.get(key);
}

function newSdk(env, who) {
  const context = who === null ? env.unauthenticatedContext() : env.authenticatedContext(who, { email: ACCOUNTS[who] });
  const db = context.firestore();
  return {
    db,
    FieldValue: firebase.firestore.FieldValue,
    Timestamp: firebase.firestore.Timestamp,
    storage: {
      upload: (objectPath, size, contentType) => objectRef(db, objectPath).set({ size, contentType }),
      remove: (objectPath) => objectRef(db, objectPath).delete(),
      list: (objectPath) => objectRef(db, objectPath).get(),
    },
  };
}

describe('the access rules in the Cloud Firestore emulator', () => {
  let emulator = null;
  const envs = {};
  // Environments whose catalogue an allowed write has changed since it was seeded.
  const changed = new Set();

  // Why the emulator could not be started: every row then fails with it.
  let startFailure = null;

  before(async () => {
    try {
      await start();
    } catch (err) {
      startFailure = err;
    }
  });

  async function start() {
    const launcher = findEmulator();
    if (!launcher) {
      throw new Error('The Cloud Firestore emulator is missing: these tests need the launcher cloud_firestore_emulator '
        + '(Debian package google-cloud-cli-firestore-emulator, with Java) or its path in KORVATH_FIRESTORE_EMULATOR');
    }
    emulator = await startEmulator(launcher);
    firebase.firestore.setLogLevel('silent');
    const { host, port } = emulator;
    envs.firestore = await initializeTestEnvironment({
      projectId: 'korvath-rules', firestore: { host, port, rules: rulesFile('firestore.rules') },
    });
    envs.storage = await initializeTestEnvironment({
      projectId: 'korvath-storage-rules', firestore: { host, port, rules: storageRulesInFirestore(rulesFile('storage.rules')) },
    });
    await seed(envs.firestore);
    await seed(envs.storage);
  }

  after(async () => {
    for (const env of Object.values(envs)) await env.cleanup();
    await emulator?.stop();
  });

  for (const row of ROWS) {
    test(`emulator: ${rowName(row)}`, async () => {
      if (startFailure) throw startFailure;
      const env = STORAGE_KINDS.has(row.op.kind) ? envs.storage : envs.firestore;
      if (changed.has(env)) {
        await seed(env);
        changed.delete(env);
      }
      const outcome = await outcomeOf(row.op, sdkFor(env, row.who));
      if (outcome === 'allowed' && !READ_KINDS.has(row.op.kind)) changed.add(env);
      assert.equal(outcome, row.allowed ? 'allowed' : 'refused');
    });
  }
});
