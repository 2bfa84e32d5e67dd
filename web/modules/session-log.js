// The session log writer: the Logging settings and their controls, opening and closing the log
// file (by hand, and with the connection), and appending shown lines and sent commands in the
// chosen form. The back end only writes what this formats, and keeps the log open across page
// loads: a page that starts asks it whether a log is open and carries that log on. The page's
// single script thread.

import { invoke } from './core/shell.js';
import { settingsStore, storeSetting } from './core/settings-store.js';
import { activeProfile, serverEchoActive } from './core/state.js';
import { formatLogLine, formatSentCommand, logFileName, logTimestamp } from './log-format.js';
import { appendSystemMessage } from './output-view.js';
import { clearSettingsNotice, reportInSettings } from './settings-notice.js';

// "unknown" until the start-up has asked the back end whether a log is open, "starting" while
// log_start is under way, else "open" or "closed".
let logState = 'unknown';
let logFilePath = null;
// The back end's answer to whether a log is open, asked as the page starts. It comes after the
// session replay that an attaching page is sent first, so the lines before it are the replay
// (written when they first came, if at all) and are not written again.
let openLogAnswer = null;
let replayOver = false;
// A connection made, or ended, while the state was unknown or the log starting: acted on once
// the state is known.
let connectWantsLog = false;
let stopWanted = false;
// What was shown or typed while the state was unknown or the log starting, with its time: written
// when the log opens (the game's first lines come at once on connecting), dropped when it doesn't.
const held = [];
const MAX_HELD = 5000;
let logEnabled = false;
let logAutoStart = false;
let logFormat = 'html';
let logTimestamps = false;
let logSentCommands = false;
let logFolder = '';

let logEnabledBox = null;
let logAutoStartBox = null;
let logFormatSelect = null;
let logTimestampsBox = null;
let logSentCommandsBox = null;
let logFolderDisplay = null;

// One append per line, none waiting for the last: the back end takes log commands in the order
// they are called. A failed append is skipped.
function appendToLog(text) {
  invoke('log_append', { text }).catch(() => {});
}

function writeEntry({ segments, command, at }) {
  if (!logEnabled) return;
  const stamp = logTimestamps ? logTimestamp(at) : '';
  if (segments) appendToLog(formatLogLine(segments, logFormat, stamp));
  else if (logSentCommands) appendToLog(formatSentCommand(command, logFormat, stamp));
}

// A held entry keeps the time it was shown, for its timestamp when written later.
function writeOrHold(entry) {
  if (logState === 'open') writeEntry(entry);
  else if (held.length < MAX_HELD) held.push({ ...entry, at: new Date() });
}

// The log's state is known: what was held is written to an open log, or dropped.
function settle(state) {
  logState = state;
  const entries = held.splice(0);
  if (state === 'open') entries.forEach(writeEntry);
  updateLogStatusUI();
}

// Whether a line shown or typed now can reach a log: one is open with logging on, one is
// starting, or whether one is open is not known yet (lines of the replay never reach it). Checked
// first, as every line of the output asks.
function mayReachLog() {
  if (logState === 'open') return logEnabled;
  return logState === 'starting' || (logState === 'unknown' && replayOver);
}

// A line as shown, while a log is open and logging is on.
export function logShownLine(segments) {
  if (mayReachLog()) writeOrHold({ segments });
}

// A typed command, when sent commands are logged. Nothing typed while the game has its echo off
// reaches the log.
export function logTypedCommand(command) {
  if (serverEchoActive() || !mayReachLog()) return;
  writeOrHold({ command });
}

// Errors of starting, stopping and choosing the folder are shown in the Logging section too,
// where the player acts on them.
function loggingSection() {
  return document.getElementById('logging-section');
}

export async function startLogging() {
  if (!logFolder) {
    reportInSettings(loggingSection(), 'Logging: No log folder configured. Set one in Settings > Logging.',
      'No log folder configured: choose one with Browse, then Start.');
    settle('closed');
    return;
  }
  const character = activeProfile()?.character_name || 'session';
  logState = 'starting';
  stopWanted = false;
  try {
    logFilePath = await invoke('log_start', {
      filename: logFileName(character, logFormat), format: logFormat, folder: logFolder, character,
    });
  } catch (err) {
    reportInSettings(loggingSection(), `Logging error: ${err}`);
    settle('closed');
    return;
  }
  clearSettingsNotice(loggingSection());
  settle('open');
  appendSystemMessage(`Logging started: ${logFilePath}`);
  stopIfWanted();
}

// The connection ended while the log's state was unknown or the log starting.
function stopIfWanted() {
  if (!stopWanted) return;
  stopWanted = false;
  stopLogging();
}

// A connection opens a log when logging is on and set to start by itself.
export function startLoggingOnConnect() {
  if (logState === 'unknown') connectWantsLog = true;
  else if (logState === 'closed' && logEnabled && logAutoStart) startLogging();
}

// The log counts as closed at once, so no line is added after the stop; the lines already
// appended reach the file before it is closed, since the stop is called after them.
export async function stopLogging() {
  if (logState === 'unknown' || logState === 'starting') {
    connectWantsLog = false;
    stopWanted = true;
    return;
  }
  if (logState !== 'open') return;
  logState = 'closed';
  try {
    await invoke('log_stop');
  } catch (err) {
    reportInSettings(loggingSection(), `Logging stop error: ${err}`);
  }
  logFilePath = null;
  updateLogStatusUI();
  appendSystemMessage('Logging stopped.');
}

// At start-up: the settings, then the log the back end has open (a reload or another tab of
// the running program), which this page goes on writing.
export async function restoreSessionLog() {
  await loadLogSettings();
  const openPath = await openLogAnswer;
  if (openPath) {
    logFilePath = openPath;
    settle('open');
    stopIfWanted();
  } else if (connectWantsLog && logEnabled && logAutoStart) {
    startLogging();
  } else {
    settle('closed');
  }
  connectWantsLog = false;
}

function updateLogStatusUI() {
  const dot = document.getElementById('log-status-dot');
  const text = document.getElementById('log-status-text');
  const button = document.getElementById('log-toggle-btn');
  if (!dot || !text || !button) return;
  const logActive = logState === 'open';
  dot.classList.toggle('active', logActive);
  const fileName = logFilePath ? logFilePath.split(/[/\\]/).pop() : 'active';
  text.textContent = logActive ? `Logging to ${fileName}` : 'Not logging';
  button.textContent = logActive ? 'Stop' : 'Start';
}

function showLogFolder() {
  logFolderDisplay.textContent = logFolder || 'Not set';
  logFolderDisplay.title = logFolder;
}

// Takes the Logging settings and shows them in the controls.
export async function loadLogSettings() {
  let stored;
  try {
    stored = await settingsStore().get();
  } catch {
    return;
  }
  logEnabled = stored.log_enabled ?? false;
  logAutoStart = stored.log_auto_start ?? false;
  logFormat = stored.log_format ?? 'html';
  logTimestamps = stored.log_timestamps ?? false;
  logSentCommands = stored.log_sent_commands ?? false;
  logFolder = stored.log_folder ?? '';
  logEnabledBox.checked = logEnabled;
  logAutoStartBox.checked = logAutoStart;
  logFormatSelect.value = logFormat;
  logTimestampsBox.checked = logTimestamps;
  logSentCommandsBox.checked = logSentCommands;
  showLogFolder();
  updateLogStatusUI();
}

async function browseLogFolder() {
  let folder;
  try {
    folder = await invoke('pick_log_folder');
  } catch (err) {
    reportInSettings(loggingSection(), `Browse error: ${err}`);
    return;
  }
  if (folder === null || folder === undefined) return;
  clearSettingsNotice(loggingSection());
  logFolder = folder;
  storeSetting('log_folder', folder);
  showLogFolder();
}

export function initSessionLog() {
  openLogAnswer = invoke('get_open_log').catch(() => null).then((path) => {
    replayOver = true;
    return path;
  });
  logEnabledBox = document.getElementById('log-enabled');
  logAutoStartBox = document.getElementById('log-auto-start');
  logFormatSelect = document.getElementById('log-format');
  logTimestampsBox = document.getElementById('log-timestamps');
  logSentCommandsBox = document.getElementById('log-sent-commands');
  logFolderDisplay = document.getElementById('log-folder-display');

  logEnabledBox.addEventListener('change', () => {
    logEnabled = logEnabledBox.checked;
    storeSetting('log_enabled', logEnabled);
  });
  logAutoStartBox.addEventListener('change', () => {
    logAutoStart = logAutoStartBox.checked;
    storeSetting('log_auto_start', logAutoStart);
  });
  logFormatSelect.addEventListener('change', () => {
    logFormat = logFormatSelect.value;
    storeSetting('log_format', logFormat);
  });
  logTimestampsBox.addEventListener('change', () => {
    logTimestamps = logTimestampsBox.checked;
    storeSetting('log_timestamps', logTimestamps);
  });
  logSentCommandsBox.addEventListener('change', () => {
    logSentCommands = logSentCommandsBox.checked;
    storeSetting('log_sent_commands', logSentCommands);
  });
  document.getElementById('log-browse-btn').addEventListener('click', browseLogFolder);
  // While the log's state is not yet known, or it is starting, a click does nothing.
  document.getElementById('log-toggle-btn').addEventListener('click', () => {
    if (logState === 'open') stopLogging();
    else if (logState === 'closed') startLogging();
  });
}
