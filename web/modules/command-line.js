// The command line: Enter sends the typed line through the page's one send path, the arrow keys
// browse the history, Tab completes words, PageUp and PageDown scroll the output, and a printable
// key typed outside any field comes here. While the game has its echo off, the line is a secret:
// shown as a password field, never remembered, echoed or logged. Each line the history takes is
// also handed to the program, which keeps it in memory for this run only and gives the history
// back to a reloaded page. The page's single script thread.

import { isModalOpen } from './core/modals.js';
import { isTextField } from './core/dom.js';
import { invoke } from './core/shell.js';
import { serverEchoActive } from './core/state.js';
import { logTypedCommand } from './session-log.js';
import { appendSystemMessage, echoSentCommand, jumpToLatest, scrollOutputByPage } from './output-view.js';
import { runOutgoingInterceptors } from '../plugin-loader.js';
import { handleTab, resetCycle } from '../tab-complete.js';

const MAX_HISTORY = 200;
const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta']);
const DEFAULT_ECHO_COLOR = '#888888';

let commandInput = null;
let commandHistory = [];
let historyIndex = -1;
let keepLastCommand = false;
let commandEcho = false;
let commandEchoColor = DEFAULT_ECHO_COLOR;

// The one send path for typed text. A secret text (automatic login's password, or anything sent
// while the server has echo off) skips the session log and the plugins' outgoing interceptors,
// and the back end sends it whole, without splitting, aliases or a "command-sent" report.
export async function sendCommand(cmd, secret = false) {
  const isSecret = secret || serverEchoActive();
  jumpToLatest();
  let text = cmd;
  if (!isSecret) {
    logTypedCommand(cmd);
    text = runOutgoingInterceptors(cmd);
    if (text === null) return;
  }
  try {
    await invoke('send_command', isSecret ? { command: text, secret: true } : { command: text });
  } catch (err) {
    appendSystemMessage(`Send error: ${err}`);
  }
}

function submitCommandLine() {
  const line = commandInput.value;
  const secret = serverEchoActive();
  const remembered = line !== '' && !secret;
  if (remembered && commandHistory[0] !== line) {
    commandHistory.unshift(line);
    if (commandHistory.length > MAX_HISTORY) commandHistory.pop();
    invoke('shell:remember-command', { line }).catch(() => {});
  }
  if (remembered && commandEcho) echoSentCommand(line, commandEchoColor);
  sendCommand(line, secret);
  if (remembered && keepLastCommand) {
    historyIndex = 0;
    setTimeout(() => commandInput.select(), 0);
  } else {
    historyIndex = -1;
    commandInput.value = '';
  }
}

function showHistoryEntry(index) {
  historyIndex = index;
  commandInput.value = commandHistory[index];
}

function onKeyDown(e) {
  if (e.isComposing) return;
  if (e.key === 'Tab') {
    e.preventDefault();
    handleTab(commandInput, e.shiftKey);
    return;
  }
  if (!MODIFIER_KEYS.has(e.key)) resetCycle();
  if (e.key === 'Enter') {
    e.preventDefault();
    submitCommandLine();
  } else if ((e.key === 'PageUp' || e.key === 'PageDown') && !e.ctrlKey && !e.altKey && !e.metaKey) {
    e.preventDefault();
    scrollOutputByPage(e.key === 'PageUp' ? -1 : 1);
  } else if (e.key === 'ArrowUp') {
    e.preventDefault();
    if (historyIndex < commandHistory.length - 1) {
      showHistoryEntry(historyIndex + 1);
      setTimeout(() => {
        const end = commandInput.value.length;
        commandInput.setSelectionRange(end, end);
      }, 0);
    }
  } else if (e.key === 'ArrowDown') {
    e.preventDefault();
    if (historyIndex > 0) {
      showHistoryEntry(historyIndex - 1);
    } else {
      historyIndex = -1;
      commandInput.value = '';
    }
  }
}

// The history the program kept for this session (newest first), for a page that has just
// attached; anything but a list of texts is ignored.
export function setCommandHistory(lines) {
  if (!Array.isArray(lines)) return;
  commandHistory = lines.filter((line) => typeof line === 'string' && line !== '').slice(0, MAX_HISTORY);
  historyIndex = -1;
}

// The command line's options: keep the sent text (selected) in the line, echo typed commands
// in the output, and the echo's colour ("#888888" when none is given).
export function getKeepLastCommand() {
  return keepLastCommand;
}

export function setKeepLastCommand(value) {
  keepLastCommand = Boolean(value);
}

export function getCommandEcho() {
  return commandEcho;
}

export function setCommandEcho(value) {
  commandEcho = Boolean(value);
}

export function getCommandEchoColor() {
  return commandEchoColor;
}

export function setCommandEchoColor(color) {
  commandEchoColor = typeof color === 'string' && color !== '' ? color : DEFAULT_ECHO_COLOR;
}

// Puts the text in the command line with the caret at its end, ready to be completed.
export function putInCommandLine(text) {
  commandInput.value = text;
  commandInput.focus();
  commandInput.setSelectionRange(text.length, text.length);
}

export function focusCommandLine() {
  commandInput.focus();
}

// Typing is possible only while connected; connecting puts the caret in the command line.
export function enableCommandLine(enabled) {
  commandInput.disabled = !enabled;
  if (enabled) commandInput.focus();
}

// While the game has its echo off, what is typed is shown as a password.
export function showPasswordMode(hidden) {
  commandInput.type = hidden ? 'password' : 'text';
}

export function initCommandLine() {
  commandInput = document.getElementById('command-input');
  commandInput.addEventListener('keydown', onKeyDown);
  // A printable key typed outside any field, with no modal open, goes to the command line.
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.altKey || e.metaKey || [...e.key].length !== 1) return;
    if (isModalOpen()) return;
    if (isTextField(document.activeElement)) return;
    commandInput.focus();
  });
}
