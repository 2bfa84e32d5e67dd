// The connection bar: the status light, Connect and Disconnect, and the connection a profile
// asks for at start. A connect with automatic login arms it first, so the password is at hand
// before the first line arrives. When the program itself is gone, the bar goes dead and a
// notice says to start it again. The page's single script thread.

import { el } from './core/dom.js';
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

const STOPPED_NOTICE = 'Korvath has stopped. Start it again, then open the address it prints to go on playing. '
  + 'The output below stays for reading.';
let goneNotice = STOPPED_NOTICE;

// What the notice says if the bridge closes while the program restarts itself (a wipe);
// null puts back the plain "stopped" notice.
export function expectProgramRestart(notice) {
  goneNotice = notice ?? STOPPED_NOTICE;
}

// The program ended: nothing in the bar can work any more. The output stays for reading.
export function showProgramGone() {
  showConnectionState(false);
  for (const control of document.querySelectorAll('#connection-bar button, #connection-bar select')) {
    control.disabled = true;
  }
  if (document.getElementById('program-gone-notice')) return;
  document.body.prepend(el('div', { id: 'program-gone-notice', attrs: { role: 'alert' } }, goneNotice));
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
