// Game Setup in the settings window: one click sends the game the options this client is tuned
// for. The commands go straight to the back end, one at a time and paced so the game's input
// handler is not flooded; they are not echoed, kept in the history, logged or shown to
// plugins. The page's single script thread.

import { invoke } from './core/shell.js';
import { isConnected } from './core/state.js';
import { clearSettingsNotice, reportInSettings } from './settings-notice.js';

// The game keeps these per character, so one run is enough and another changes nothing.
export const KORVATH_THRENMOOR_OPTIONS = [
  'cols 999',
  'term xterm256',
  'options mxp enabled=on',
  'options mxp objectmenus=off',
  'options mxp livingmenus=on',
  'options output prompt=default',
  'options output temporal_reality=roundworld',
  'options output usercolour=on',
  'options output combat=verbose',
  'options output map frame=off',
  'options output map glance=off',
  'options output map glancecity=off',
  'options output map look=off',
  'options output map lookcity=off',
  'options output map plain=off',
  'options output map reversecolour=off',
  'options output map written=off',
  'options output map mxp=off',
];

const PACE_MS = 120;

function pause(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Sends the options. A failed command is reported (in the output and in the section) and left
// out of the count; when the connection ends during the run, the rest are not sent (the back
// end would drop them) and the count says how many were.
async function applyOptions(button, status) {
  if (!isConnected()) {
    status.textContent = 'Connect to the game first.';
    return;
  }
  const section = document.getElementById('game-setup-section');
  clearSettingsNotice(section);
  button.disabled = true;
  status.textContent = 'Applying\u2026';
  let sent = 0;
  for (const command of KORVATH_THRENMOOR_OPTIONS) {
    if (!isConnected()) break;
    try {
      await invoke('send_command', { command });
      sent += 1;
    } catch (err) {
      reportInSettings(section, `Game Setup: failed to send "${command}" (${err})`);
    }
    await pause(PACE_MS);
  }
  status.textContent = `Applied ${sent} option${sent === 1 ? '' : 's'}.`;
  button.disabled = false;
}

// Binds the Game Setup button, once at start.
export function wireGameSetup() {
  const button = document.getElementById('game-setup-apply-btn');
  const status = document.getElementById('game-setup-status');
  button.addEventListener('click', () => applyOptions(button, status));
}
