// The catalogue's hosted services: the default hosted app with its database, auth and storage
// handles (unset until the catalogue starts), the server's time and the moderation-log writer.
// The page's single script thread.

import { currentUser, privateName } from './signed-in-user.js';

let database = null;
let authService = null;
let storageService = null;

export const db = () => database;
export const auth = () => authService;
export const storage = () => storageService;
export const serverTime = () => firebase.firestore.FieldValue.serverTimestamp();

// The default hosted app, started once; false without the SDK or a configuration.
export function ensureApp() {
  if (!window.firebase || !window.FIREBASE_CONFIG) return false;
  if (!firebase.apps.length) firebase.initializeApp(window.FIREBASE_CONFIG);
  return true;
}

export function initFirebase() {
  if (!ensureApp()) {
    console.warn('[Community] Firebase SDK not loaded');
    return false;
  }
  database = firebase.firestore();
  authService = firebase.auth();
  storageService = firebase.storage();
  return true;
}

// Appends a moderation-log entry; never fails, never stops its caller.
export async function logModAction(action, targetType, targetId, targetName = '', details = '') {
  if (!db() || !currentUser()) return;
  try {
    await db().collection('modlog').add({
      action, targetType, targetId, targetName, details,
      performedBy: currentUser().uid,
      performedByName: privateName(),
      timestamp: serverTime(),
    });
  } catch (err) {
    console.error('[Community] Mod log error:', err);
  }
}
