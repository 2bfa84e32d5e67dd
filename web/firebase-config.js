// The community catalogue's hosted project: its web configuration comes from
// "community-config.json" in the data folder (the back end's get_community_config), and
// the Firebase compat scripts embedded with the page are loaded only when a project is
// configured. Sets the page globals FIREBASE_CONFIG and firebase. The page's single
// script thread; loadFirebase() works once and answers the same promise afterwards.

import { invoke } from './modules/core/shell.js';

const SDK_PATH = 'firebasejs/10.12.2/';
const SDK_FILES = [
  'firebase-app-compat.js', 'firebase-auth-compat.js', 'firebase-firestore-compat.js', 'firebase-storage-compat.js',
];

// The authentication SDK preloads the vendor's iframe loader for pop-up sign-in; the page
// uses e-mail sign-in only and has one window, so a loader that does nothing is enough.
function installIframeLoaderStub() {
  if (window.gapi) return;
  window.gapi = {
    load(name, callback) {
      if (typeof callback === 'function') callback();
      else if (callback && typeof callback.callback === 'function') callback.callback();
    },
    iframes: { getContext: () => ({ open: () => ({ close() {} }), close() {} }) },
  };
}

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.async = false;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} could not be loaded`));
    document.head.appendChild(script);
  });
}

let loading = null;

// Resolves {ready: true} once FIREBASE_CONFIG and the SDK are in place, else
// {ready: false, reason}: "not-configured" (no configuration file), "invalid-config" (the
// back end's error text in `message`) or "sdk-missing" (the scripts failed to load).
export function loadFirebase() {
  if (!loading) loading = startLoading();
  return loading;
}

async function startLoading() {
  let config;
  try {
    config = await invoke('get_community_config', {});
  } catch (err) {
    console.warn('[Community] Configuration not usable:', err);
    return { ready: false, reason: 'invalid-config', message: String(err) };
  }
  if (!config) return { ready: false, reason: 'not-configured' };
  window.FIREBASE_CONFIG = Object.freeze({ ...config });
  installIframeLoaderStub();
  try {
    for (const file of SDK_FILES) await loadScript(SDK_PATH + file);
  } catch (err) {
    console.warn('[Community] Firebase SDK not loaded:', err.message);
  }
  return window.firebase ? { ready: true } : { ready: false, reason: 'sdk-missing' };
}
