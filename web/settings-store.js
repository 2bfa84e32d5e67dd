// The page's one way to change the stored settings. Changes are applied one after another, each
// on the settings as the back end holds them at that moment, so no change is lost to another
// made at the same time, by this page or by anyone else between two writes. Changes made in the
// same turn of the event loop share one read and one write. Nothing runs at import time; all of
// it runs on the page's single script thread.

function copy(record) {
  return structuredClone(record);
}

// A change is an object of keys to set, or a function that is given the settings and changes
// them in place or answers new ones.
function applyChange(settings, change) {
  if (typeof change === 'function') {
    const result = change(settings);
    return result === undefined ? settings : result;
  }
  if (change !== null && typeof change === 'object') return { ...settings, ...change };
  throw new TypeError('A settings change is an object of keys or a function');
}

// `backEnd` is {read(): Promise<settings>, write(settings): Promise}. The store answers:
//  - get(): the stored settings once every change asked for before has been applied;
//  - update(change): the stored settings with the change, once written; it fails when the
//    change throws or the settings cannot be read or written, and later changes still apply.
// Both answer copies, so changing an answer changes nothing stored.
export function createSettingsStore(backEnd) {
  let waiting = [];
  let running = false;

  async function applyBatch(batch) {
    let stored;
    try {
      stored = await backEnd.read();
    } catch (error) {
      for (const entry of batch) entry.reject(error);
      return;
    }
    let next = copy(stored);
    const reads = batch.filter((entry) => entry.change === null);
    const applied = [];
    for (const entry of batch) {
      if (entry.change === null) continue;
      try {
        next = applyChange(next, entry.change);
        applied.push(entry);
      } catch (error) {
        entry.reject(error);
      }
    }
    let written = [];
    if (applied.length > 0) {
      try {
        await backEnd.write(next);
        stored = next;
        written = applied;
      } catch (error) {
        for (const entry of applied) entry.reject(error);
      }
    }
    for (const entry of [...reads, ...written]) entry.resolve(copy(stored));
  }

  async function run() {
    while (waiting.length > 0) {
      const batch = waiting;
      waiting = [];
      await applyBatch(batch);
    }
    running = false;
  }

  function enqueue(change) {
    return new Promise((resolve, reject) => {
      waiting.push({ change, resolve, reject });
      if (!running) {
        running = true;
        queueMicrotask(run);
      }
    });
  }

  return {
    get: () => enqueue(null),
    update: (change) => enqueue(change),
  };
}

let pageStore = null;

// The store of this page, over the shell's settings commands; made on first use.
export function settingsStore() {
  if (!pageStore) {
    const { invoke } = window.__SHELL__.core;
    pageStore = createSettingsStore({
      read: () => invoke('get_settings'),
      write: (settings) => invoke('save_settings', { newSettings: settings }),
    });
  }
  return pageStore;
}
