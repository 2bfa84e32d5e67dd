// The connection bar: the status light, Connect and Disconnect, and the connection a profile
// asks for at start. A connect with automatic login arms it first, so the password is at hand
// before the first line arrives. The page's single script thread.

import { invoke } from './core/shell.js';
import { activeProfile, isConnected } from './core/state.js';
import { resetAutoLogin, startAutoLogin } from './auto-login.js';
import { appendSystemMessage } from './output-view.js';
import { applyProfileLayout } from './profiles.js';

let statusIndicator = null;
let connectBtn = null;
let disconnectBtn = null;

// Connects to the profile's game. `announce` and `failure` are the two texts shown.
async function connectProfile(profile, announce, failure) {
  if (profile.auto_login && profile.character_name) await startAutoLogin(profile);
  appendSystemMessage(`${announce} ${profile.host}:${profile.port}...`);
  try {
    await invoke('connect', { host: profile.host, port: profile.port });
  } catch (err) {
    appendSystemMessage(`${failure} ${err}`);
    resetAutoLogin();
    return;
  }
  applyProfileLayout(profile);
}

// The connection made at start for a profile that asks for it.
// A page that attached to a session already connected (a reload) carries it on instead.
export async function autoConnect() {
  const profile = activeProfile();
  if (profile?.auto_connect && !isConnected()) await connectProfile(profile, 'Auto-connecting to', 'Auto-connect failed:');
}

// The status light and which of Connect and Disconnect can be pressed.
export function showConnectionState(connected) {
  statusIndicator.className = connected ? 'connected' : 'disconnected';
  connectBtn.disabled = connected;
  disconnectBtn.disabled = !connected;
}

export function initConnectionBar() {
  statusIndicator = document.getElementById('status-indicator');
  connectBtn = document.getElementById('connect-btn');
  disconnectBtn = document.getElementById('disconnect-btn');
  connectBtn.addEventListener('click', () => {
    const profile = activeProfile();
    if (!profile) {
      appendSystemMessage('Please select or create a profile first.');
      return;
    }
    connectProfile(profile, 'Connecting to', 'Connection failed:');
  });
  disconnectBtn.addEventListener('click', async () => {
    resetAutoLogin();
    try {
      await invoke('disconnect');
    } catch (err) {
      appendSystemMessage(`Disconnect error: ${err}`);
    }
  });
}
