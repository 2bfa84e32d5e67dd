// The session log writer: the Logging settings and their controls, opening and closing the log
// file (by hand, and with the connection), and appending shown lines and sent commands in the
// chosen form. The back end only writes what this formats. The page's single script thread.

import { invoke } from './core/shell.js';
import { settingsStore, storeSetting } from './core/settings-store.js';
import { activeProfile, serverEchoActive } from './core/state.js';
import { formatLogLine, formatSentCommand, logFileName, logTimestamp } from './log-format.js';
import { appendSystemMessage } from './output-view.js';
import { clearSettingsNotice, reportInSettings } from './settings-notice.js';

let logActive = false;
let logFilePath = null;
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

function stamp() {
  return logTimestamps ? logTimestamp() : '';
}

// A line as shown, while a log is open and logging is on.
export function logShownLine(segments) {
  if (!logActive || !logEnabled) return;
  appendToLog(formatLogLine(segments, logFormat, stamp()));
}

// A typed command, when sent commands are logged. Nothing typed while the game has its echo off
// reaches the log.
export function logTypedCommand(command) {
  if (!logActive || !logEnabled || !logSentCommands || serverEchoActive()) return;
  appendToLog(formatSentCommand(command, logFormat, stamp()));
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
    return;
  }
  const character = activeProfile()?.character_name || 'session';
  try {
    logFilePath = await invoke('log_start', {
      filename: logFileName(character, logFormat), format: logFormat, folder: logFolder, character,
    });
  } catch (err) {
    reportInSettings(loggingSection(), `Logging error: ${err}`);
    return;
  }
  clearSettingsNotice(loggingSection());
  logActive = true;
  updateLogStatusUI();
  appendSystemMessage(`Logging started: ${logFilePath}`);
}

// A connection opens a log when logging is on and set to start by itself.
export function startLoggingOnConnect() {
  if (logEnabled && logAutoStart && !logActive) startLogging();
}

// The log counts as closed at once, so no line is added after the stop; the lines already
// appended reach the file before it is closed, since the stop is called after them.
export async function stopLogging() {
  if (!logActive) return;
  logActive = false;
  try {
    await invoke('log_stop');
  } catch (err) {
    reportInSettings(loggingSection(), `Logging stop error: ${err}`);
  }
  logFilePath = null;
  updateLogStatusUI();
  appendSystemMessage('Logging stopped.');
}

function updateLogStatusUI() {
  const dot = document.getElementById('log-status-dot');
  const text = document.getElementById('log-status-text');
  const button = document.getElementById('log-toggle-btn');
  if (!dot || !text || !button) return;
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
  document.getElementById('log-toggle-btn').addEventListener('click', () => {
    if (logActive) stopLogging();
    else startLogging();
  });
}
