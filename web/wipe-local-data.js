// Wiping everything Korvath stored: first the page's own storage, then the back end's data
// folders, after which the back end restarts the program (so a successful wipe never answers).
// Loaded only when a wipe starts; the page's single script thread.

import { invoke } from './modules/core/shell.js';

// Settles once the database is gone, its deletion failed, or another open connection blocks it.
function deleteDatabase(name) {
  return new Promise((resolve) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = resolve;
    request.onerror = resolve;
    request.onblocked = resolve;
  });
}

// Local storage, session storage, then every named IndexedDB database, one after the other.
// Where the databases cannot be listed they are left.
export async function clearWebViewStorage() {
  try {
    localStorage.clear();
  } catch {
    // Storage the page may not use is left.
  }
  try {
    sessionStorage.clear();
  } catch {
    // As above.
  }
  let databases;
  try {
    databases = await indexedDB.databases();
  } catch {
    return;
  }
  for (const { name } of databases) {
    if (name) await deleteDatabase(name);
  }
}

export async function wipeAllLocalData() {
  await clearWebViewStorage();
  await invoke('wipe_all_local_data');
}
