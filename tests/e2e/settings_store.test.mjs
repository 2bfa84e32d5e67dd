// The page's settings store over an in-memory back end whose reads and writes the tests hold
// and release: changes made together, changes made during a write, failures, and copies.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createSettingsStore } from '../../web/settings-store.js';

// Settings kept in memory; with `hold`, each read and write waits for release(), and
// pending() counts those waiting.
function memoryBackEnd(initial, { hold = false } = {}) {
  const held = [];
  const backEnd = {
    settings: structuredClone(initial),
    reads: 0,
    writes: [],
    failNextWrite: false,
    pending: () => held.length,
    release() {
      held.shift()();
    },
    read() {
      backEnd.reads += 1;
      const answer = () => structuredClone(backEnd.settings);
      return hold ? new Promise((resolve) => held.push(() => resolve(answer()))) : Promise.resolve(answer());
    },
    write(settings) {
      const apply = () => {
        if (backEnd.failNextWrite) {
          backEnd.failNextWrite = false;
          throw new Error('disk full');
        }
        backEnd.settings = structuredClone(settings);
        backEnd.writes.push(structuredClone(settings));
      };
      if (!hold) return Promise.resolve().then(apply);
      return new Promise((resolve, reject) => held.push(() => {
        try {
          apply();
          resolve();
        } catch (error) {
          reject(error);
        }
      }));
    },
  };
  return backEnd;
}

const until = async (condition) => {
  while (!condition()) await new Promise((resolve) => setImmediate(resolve));
};

describe('settings store', () => {
  test('changes made in one turn are all stored, in order, with one read and one write', async () => {
    const backEnd = memoryBackEnd({ a: 1, b: 1, c: 1, list: [] });
    const store = createSettingsStore(backEnd);
    const answers = await Promise.all([
      store.update({ a: 2 }),
      store.update((s) => { s.list.push(s.a); }),
      store.update({ b: 3, a: 4 }),
      store.update((s) => ({ ...s, c: s.a + s.b })),
    ]);
    const expected = { a: 4, b: 3, c: 7, list: [2] };
    assert.deepEqual(backEnd.settings, expected);
    assert.deepEqual(answers, [expected, expected, expected, expected]);
    assert.equal(backEnd.reads, 1);
    assert.equal(backEnd.writes.length, 1);
  });

  test('a change made during a write applies after it, on the settings read again', async () => {
    const backEnd = memoryBackEnd({ a: 0, b: 0, other: 0 }, { hold: true });
    const store = createSettingsStore(backEnd);
    const first = store.update({ a: 1 });
    await until(() => backEnd.pending() === 1);
    backEnd.release();
    await until(() => backEnd.pending() === 1);
    const second = store.update({ b: 1 });
    backEnd.release();
    assert.deepEqual(await first, { a: 1, b: 0, other: 0 });
    // Someone else writes between the two changes: the second must keep it.
    await until(() => backEnd.pending() === 1);
    backEnd.settings.other = 5;
    backEnd.release();
    await until(() => backEnd.pending() === 1);
    backEnd.release();
    assert.deepEqual(await second, { a: 1, b: 1, other: 5 });
    assert.deepEqual(backEnd.settings, { a: 1, b: 1, other: 5 });
  });

  test('a change that throws or a write that fails loses only those changes', async () => {
    const backEnd = memoryBackEnd({ a: 0, b: 0 });
    const store = createSettingsStore(backEnd);
    const results = await Promise.allSettled([
      store.update({ a: 1 }),
      store.update(() => { throw new Error('bad change'); }),
      store.update(7),
      store.update({ b: 1 }),
    ]);
    assert.deepEqual(results.map((r) => r.status), ['fulfilled', 'rejected', 'rejected', 'fulfilled']);
    assert.deepEqual(backEnd.settings, { a: 1, b: 1 });

    backEnd.failNextWrite = true;
    const failed = store.update({ a: 2 });
    const reading = store.get();
    await assert.rejects(failed, /disk full/);
    assert.deepEqual(await reading, { a: 1, b: 1 });
    assert.deepEqual(await store.update({ b: 2 }), { a: 1, b: 2 });
  });

  test('get answers a copy of the settings after the changes asked for before it', async () => {
    const backEnd = memoryBackEnd({ a: 0, nested: { x: 1 } });
    const store = createSettingsStore(backEnd);
    store.update({ a: 1 });
    const settings = await store.get();
    assert.deepEqual(settings, { a: 1, nested: { x: 1 } });
    settings.nested.x = 99;
    assert.deepEqual(await store.get(), { a: 1, nested: { x: 1 } });
    assert.equal(backEnd.writes.length, 1);
  });
});
