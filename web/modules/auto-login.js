// Automatic login: after a connect with a profile that asks for it, answers the game's name and
// password prompts and its question about a copy already playing. The stored password is sent
// through the secret send path only, once per login, at a password prompt with the game's echo
// off. Replies wait 400 ms; a reset in that time (completion, time-out, Disconnect) drops a
// pending name or password reply. The page's single script thread.

import { invoke } from './core/shell.js';
import { serverEchoActive } from './core/state.js';
import { sendCommand } from './command-line.js';
import { LoginState, loginStep } from './login-prompts.js';
import { appendSystemMessage } from './output-view.js';

const AUTO_LOGIN_TIMEOUT_MS = 15000;
const AUTO_LOGIN_REPLY_DELAY_MS = 400;

let state = LoginState.IDLE;
let characterName = null;
let password = null;
let timeout = null;

// Arms the login for the profile, with its stored password; says why when it can't. That it
// waits is said once the connection stands (announceAutoLogin), never for a refused one.
export async function startAutoLogin(profile) {
  if (!profile?.auto_login || !profile.character_name) return;
  let stored;
  try {
    stored = await invoke('get_password', { profileId: profile.id });
  } catch (err) {
    appendSystemMessage(`Auto-login: Failed to retrieve password: ${err}`);
    return;
  }
  if (!stored) {
    appendSystemMessage('Auto-login: No password stored for this profile.');
    return;
  }
  clearTimeout(timeout);
  characterName = profile.character_name;
  password = stored;
  state = LoginState.WAITING_FOR_NAME;
  timeout = setTimeout(() => {
    timeout = null;
    if (state === LoginState.DONE || state === LoginState.IDLE) return;
    appendSystemMessage('Auto-login: Timed out.');
    resetAutoLogin();
  }, AUTO_LOGIN_TIMEOUT_MS);
}

// Called when a connection is made: an armed login says it waits for the game's prompt.
export function announceAutoLogin() {
  if (state === LoginState.WAITING_FOR_NAME) appendSystemMessage('Auto-login: Waiting for login prompt...');
}

// Sent once, as a secret (whole, exactly as stored), and forgotten at once; only while the echo
// is still off, so a prompt the game took back in the meantime gets nothing.
function sendPassword() {
  const secret = password;
  password = null;
  if (secret && serverEchoActive()) sendCommand(secret, true);
}

const REPLIES = {
  name: () => {
    if (characterName) sendCommand(characterName);
  },
  password: sendPassword,
  yes: () => sendCommand('y'),
};

// Reads a received line (its plain text) while a login is under way.
export function autoLoginLine(plainText) {
  if (state === LoginState.IDLE || state === LoginState.DONE) return;
  const step = loginStep(state, plainText, serverEchoActive());
  state = step.state;
  if (step.reply) setTimeout(REPLIES[step.reply], AUTO_LOGIN_REPLY_DELAY_MS);
  if (step.complete) {
    appendSystemMessage('Auto-login: Complete.');
    resetAutoLogin();
  }
}

export function resetAutoLogin() {
  state = LoginState.DONE;
  characterName = null;
  password = null;
  clearTimeout(timeout);
  timeout = null;
}
