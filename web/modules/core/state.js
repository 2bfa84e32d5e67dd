// The page state that several areas share: the active profile, the connection, the game's echo
// mode and the program's version. Each value is read and changed through its accessors only.
// The page's single script thread, so nothing here needs locking.

let profile = null;
let connectedNow = false;
let echoOff = false;
let version = '';

// The profile chosen in the connection bar as the back end loaded it, or null.
export function activeProfile() {
  return profile;
}

export function setActiveProfile(value) {
  profile = value;
}

// Whether the game is connected, as the last "mud-status" event said.
export function isConnected() {
  return connectedNow;
}

export function setConnected(value) {
  connectedNow = value;
}

// Whether the game has switched its echo off (it asks for a password): what is typed then is
// secret.
export function serverEchoActive() {
  return echoOff;
}

export function setServerEchoActive(value) {
  echoOff = value;
}

// The program's version as the back end reported it at start; empty until then.
export function appVersion() {
  return version;
}

export function setAppVersion(value) {
  version = value;
}
