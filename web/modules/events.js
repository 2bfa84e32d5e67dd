// The back end's events and what the page does with each: received lines and GMCP messages,
// connection status, the game's echo mode, local text, speedwalk progress, timer warnings,
// trigger highlights, sounds and speech; and, from the session replay of a page that attaches
// (a reload), the command history and the lines the page had shown itself. The shell adds "bridge-closed" when the program is gone.
// The page's single script thread.

import { listen } from './core/shell.js';
import { setConnected, setServerEchoActive } from './core/state.js';
import { announceAutoLogin, autoLoginLine } from './auto-login.js';
import { enableCommandLine, setCommandHistory, showPasswordMode } from './command-line.js';
import { showConnectionState, showProgramGone } from './connection.js';
import { showTriggerMatches } from './highlights.js';
import {
  appendLine, appendSystemMessage, connectionStarted, showSentCommand, showSystemMessage,
} from './output-view.js';
import { logShownLine, startLoggingOnConnect, stopLogging } from './session-log.js';
import { playSound, speakText } from './sound.js';
import { showSpeedwalkProgress } from './speedwalk-bar.js';
import { dispatchGmcpEvent, dispatchLineEvent, forgetGmcp, runIncomingInterceptors } from '../plugin-loader.js';
import { feedLine } from '../tab-complete.js';

function plainText(segments) {
  return segments.map((seg) => seg.text).join('');
}

// Tab completion and automatic login read every received line; the plugins' interceptors may
// drop or change it before it is shown, logged and handed to their line handlers.
function handleLine(event) {
  const received = Array.isArray(event.segments) ? event.segments : [];
  const text = plainText(received);
  feedLine(text);
  autoLoginLine(text);
  const result = runIncomingInterceptors({ text, segments: received });
  if (result === null) return;
  const segments = typeof result === 'object' && Array.isArray(result.segments) ? result.segments : received;
  const shown = segments === received ? text : plainText(segments);
  appendLine(segments, event.line_id, shown);
  logShownLine(segments);
  dispatchLineEvent(shown, segments);
}

function handleGmcp(module, text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    value = text;
  }
  console.log(`GMCP [${module}]:`, value);
  dispatchGmcpEvent(module, value);
}

// A replayed "connected" is the state a reloaded page attaches to: nothing new to announce, and
// no log to start (the page carries on the log the back end has open).
function handleStatus(status, replayed) {
  if (status === 'connected') {
    setConnected(true);
    showConnectionState(true);
    enableCommandLine(true);
    if (!replayed) {
      connectionStarted();
      appendSystemMessage('Connected.');
      announceAutoLogin();
      startLoggingOnConnect();
    }
  } else if (status === 'disconnected' || status === 'connection-lost') {
    setConnected(false);
    setServerEchoActive(false);
    forgetGmcp();
    showPasswordMode(false);
    showConnectionState(false);
    enableCommandLine(false);
    appendSystemMessage(status === 'connection-lost' ? 'Connection to the MUD was lost.' : 'Disconnected.');
    stopLogging();
  }
}

function handleEchoMode(active) {
  setServerEchoActive(Boolean(active));
  showPasswordMode(Boolean(active));
}

// Listens to every event; the shell holds back what arrives until the page's scripts have run.
export function initEvents() {
  listen('mud-output', ({ payload }) => {
    if (payload?.type === 'line') handleLine(payload);
    else if (payload?.type === 'gmcp') handleGmcp(payload.module, payload.data);
  });
  listen('mud-status', ({ payload, replayed }) => handleStatus(payload, replayed));
  listen('echo-mode', ({ payload }) => handleEchoMode(payload));
  listen('local-echo', ({ payload }) => {
    const text = payload ?? '';
    showSystemMessage(text);
    dispatchLineEvent(String(text), []);
  });
  listen('local-message', ({ payload }) => showSystemMessage(payload ?? ''));
  // A line the page showed itself before a reload, from the session replay.
  listen('shown-line', ({ payload }) => {
    if (payload?.kind === 'echo') showSentCommand(String(payload.text ?? ''), payload.color);
    else showSystemMessage(payload?.text ?? '');
  });
  listen('speedwalk-progress', ({ payload }) => showSpeedwalkProgress(payload));
  listen('timer-event', ({ payload }) => {
    if (payload?.type === 'timer-warning') appendSystemMessage(`[Timer Warning: ${payload.name}]`);
  });
  listen('trigger-matches', ({ payload }) => showTriggerMatches(payload));
  listen('play-sound', ({ payload }) => playSound(payload));
  listen('speak-text', ({ payload }) => speakText(payload));
  listen('vitals-update', ({ payload }) => console.log('Vitals update:', payload));
  listen('command-history', ({ payload }) => setCommandHistory(payload));
  listen('bridge-closed', () => {
    setConnected(false);
    enableCommandLine(false);
    showProgramGone();
  });
}
