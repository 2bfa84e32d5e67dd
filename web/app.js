// Main module of the Korvath page: element references, the page state shared by every part of
// this module, the modal system, the output view with its links, the command line, the handling
// of the back end's events and start-up. Runs once after the document is parsed, on the page's
// single script thread, so the state below needs no locking.

import {
  runIncomingInterceptors, runOutgoingInterceptors, dispatchLineEvent, dispatchGmcpEvent,
} from './plugin-loader.js';
import { settingsStore } from './settings-store.js';

const { invoke } = window.__SHELL__.core;
const { listen } = window.__SHELL__.event;

const MAX_OUTPUT_LINES = 5000;
// Every settings change of the page goes through this store, one after another.
const settings = settingsStore();

// Stores one settings key; a failure is ignored, as the page's own value has changed already.
function storeSetting(key, value) {
  settings.update({ [key]: value }).catch(() => {});
}

const gameOutput = document.getElementById('game-output');
const commandInput = document.getElementById('command-input');
const connectBtn = document.getElementById('connect-btn');
const disconnectBtn = document.getElementById('disconnect-btn');
const statusIndicator = document.getElementById('status-indicator');
const scrollToBottomBtn = document.getElementById('scroll-to-bottom');
const profileSelect = document.getElementById('profile-select');
const editProfileBtn = document.getElementById('edit-profile-btn');
const newProfileBtn = document.getElementById('new-profile-btn');
const automationBtn = document.getElementById('automation-btn');

let connected = false;
let userPausedScroll = false;
let commandHistory = [];
let historyIndex = -1;
let keepLastCommand = false;
let commandEcho = false;
let commandEchoColor = '#888888';
let serverEchoActive = false;
let activeProfile = null;

let logActive = false;
let logFilePath = null;
let logEnabled = false;
let logAutoStart = false;
let logFormat = 'html';
let logTimestamps = false;
let logSentCommands = false;
let logFolder = '';

let appVersion = '';

// A version 4 UUID in its 36-character text form.
function uuidv4() {
  const nibbles = crypto.getRandomValues(new Uint8Array(31));
  let next = 0;
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const n = nibbles[next++] & 0xf;
    return (c === 'x' ? n : (n & 0x3) | 0x8).toString(16);
  });
}

// A modal is open exactly while its element lacks the class "hidden".
function showModal(id) {
  document.getElementById(id).classList.remove('hidden');
}

function hideModal(id) {
  document.getElementById(id).classList.add('hidden');
}

// Close buttons naming their modal in data-modal, and backdrop clicks. The disclaimer stays
// open on a backdrop click: only its agree button may close it.
function wireModals() {
  for (const btn of document.querySelectorAll('.modal-close')) {
    btn.addEventListener('click', () => {
      const id = btn.dataset.modal;
      if (id) hideModal(id);
    });
  }
  for (const modal of document.querySelectorAll('.modal')) {
    if (modal.id === 'disclaimer-modal') continue;
    modal.addEventListener('click', (e) => {
      if (e.target === modal) hideModal(modal.id);
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Output view: game lines, system messages and echoed commands in `game-output`, the line cap,
// following the newest line, and the context menus of clickable parts.
// ---------------------------------------------------------------------------------------------

let showAnsiDebug = false;
let playerMenu = null;
let adverbSubmenu = null;
let menuPressListener = null;
let menuPressTimer = null;

// Lines reach the page faster than it can draw them, so each line is queued as a record and the
// next frame appends and trims all queued lines at once. Lines sit in blocks of
// OUTPUT_BLOCK_LINES records. While the view follows the newest line, a frame builds the elements
// of the blocks that hold the lines the view can show; the blocks above stay records with the
// height their lines would have unwrapped, and are built when the page is idle, when the player
// scrolls away from the end, or when output search needs them. A line the cap removes before
// that is never built. A built full block out of view skips layout and paint. Every kind of line
// counts towards the cap and trims it, so the output never holds more.
const OUTPUT_BLOCK_LINES = 50;
// During a flood (a frame that drew this many lines) frames draw at most this often.
const FLOOD_DRAW_LINES = 100;
const FLOOD_DRAW_INTERVAL_MS = 33;
let outputLineCount = 0;
let queuedLines = [];
let queuedHead = 0;
let drawFrame = null;
let lastDrawTime = 0;
let lastDrawLines = 0;
let idleBuild = null;
let unbuiltBlocks = 0;
// The newest line record for each line number, so a highlight finds its line in constant time.
const linesById = new Map();
// What rendering a game line depends on besides its segments, as it was when the line arrived.
let renderContext = { connected: false, showAnsiDebug: false, exits: undefined };

// Blocks change height after the frame that appended them (a skipped or estimated block gets
// its real height later), so the output stays at its end whenever a block resizes.
const blockResizes = new ResizeObserver(() => {
  if (!userPausedScroll) scheduleDraw();
});
blockResizes.observe(gameOutput);

function isOutputAtEnd() {
  return gameOutput.scrollTop + gameOutput.clientHeight >= gameOutput.scrollHeight - 20;
}

function scrollToBottom() {
  gameOutput.scrollTop = gameOutput.scrollHeight;
}

// While following, the output keeps no scroll anchor, so trimming old lines leaves the scroll
// position at the end; while paused, the anchor keeps the lines the player is reading in place,
// and every line is built, since the player may scroll to any of them.
function setScrollPaused(paused) {
  userPausedScroll = paused;
  scrollToBottomBtn.classList.toggle('hidden', !paused);
  gameOutput.classList.toggle('scroll-paused', paused);
  if (paused) buildAllBlocks();
}

// Clears a paused scroll position and shows the newest line.
function jumpToLatest() {
  setScrollPaused(false);
  scrollToBottom();
}

function scheduleDraw() {
  if (drawFrame === null) drawFrame = requestAnimationFrame(drawOutput);
}

function currentRenderContext() {
  const exits = window.__korvathCurrentExits;
  const c = renderContext;
  if (c.connected !== connected || c.showAnsiDebug !== showAnsiDebug || c.exits !== exits) {
    renderContext = { connected, showAnsiDebug, exits };
  }
  return renderContext;
}

// A record is {segments, lineId, text, context} for a game line, or {className, text, color}
// for a line of plain text; `element` once it is built, `whenBuilt` for work waiting on that.
function queueLine(record) {
  if (record.lineId) linesById.set(record.lineId, record);
  queuedLines.push(record);
  if (queuedLines.length - queuedHead > MAX_OUTPUT_LINES) {
    forgetRecord(queuedLines[queuedHead]);
    queuedLines[queuedHead++] = undefined;
    if (queuedHead > MAX_OUTPUT_LINES) {
      queuedLines = queuedLines.slice(queuedHead);
      queuedHead = 0;
    }
  }
  scheduleDraw();
}

function forgetRecord(record) {
  if (record.lineId && linesById.get(record.lineId) === record) linesById.delete(record.lineId);
}

// Calls `apply(element)` with the newest line bearing the number, now or once it is built;
// nothing when that line has left the output.
function withLineById(lineId, apply) {
  const record = linesById.get(lineId);
  if (!record) return;
  if (record.element) apply(record.element);
  else (record.whenBuilt ??= []).push(apply);
}

function buildLine(record) {
  const line = document.createElement('div');
  if (record.segments) {
    line.className = 'game-line';
    if (record.lineId) line.setAttribute('data-line-id', String(record.lineId));
    line.__segments = record.segments;
    if (record.segments.length === 0) line.textContent = '\u00a0';
    else renderSegments(line, record.segments, record.text, record.context);
  } else {
    line.className = record.className;
    line.textContent = record.text;
    if (record.color) line.style.color = record.color;
  }
  record.element = line;
  if (record.whenBuilt) {
    for (const apply of record.whenBuilt) apply(line);
    record.whenBuilt = null;
  }
  return line;
}

// A block holds its records in `__records`; a built block also holds their elements, in the
// same order, and a block not built yet stands in with the height its lines would have unwrapped.
function newBlock() {
  const block = document.createElement('div');
  block.className = 'output-block unbuilt';
  block.__records = [];
  block.__built = false;
  unbuiltBlocks += 1;
  blockResizes.observe(block);
  return block;
}

function setEstimatedHeight(block) {
  block.style.height = `${block.__records.length * 1.4}em`;
}

function markFull(block) {
  if (block.__records.length >= OUTPUT_BLOCK_LINES) block.classList.add('full');
}

function buildBlock(block) {
  const lines = document.createDocumentFragment();
  for (const record of block.__records) lines.appendChild(buildLine(record));
  block.appendChild(lines);
  block.__built = true;
  unbuiltBlocks -= 1;
  block.classList.remove('unbuilt');
  block.style.height = '';
  markFull(block);
}

function buildAllBlocks() {
  if (unbuiltBlocks === 0) return;
  for (let block = gameOutput.lastElementChild; block; block = block.previousElementSibling) {
    if (!block.__built) buildBlock(block);
  }
}

// Builds the blocks the page has not built yet, newest first, while it has nothing else to do.
function buildWhenIdle(deadline) {
  idleBuild = null;
  for (let block = gameOutput.lastElementChild; block; block = block.previousElementSibling) {
    if (block.__built) continue;
    if (deadline.timeRemaining() < 2) {
      scheduleIdleBuild();
      return;
    }
    buildBlock(block);
  }
}

function scheduleIdleBuild() {
  if (idleBuild !== null) return;
  idleBuild = typeof window.requestIdleCallback === 'function'
    ? window.requestIdleCallback(buildWhenIdle, { timeout: 1000 })
    : setTimeout(() => buildWhenIdle({ timeRemaining: () => 8 }), 50);
}

// Removes the oldest `count` lines, whole blocks at once where it can.
function removeOldestLines(count) {
  let left = count;
  while (left > 0) {
    const block = gameOutput.firstElementChild;
    const records = block.__records;
    const taken = Math.min(left, records.length);
    for (let i = 0; i < taken; i++) forgetRecord(records[i]);
    if (taken === records.length) {
      if (!block.__built) unbuiltBlocks -= 1;
      blockResizes.unobserve(block);
      block.remove();
    } else {
      if (block.__built) {
        for (let i = 0; i < taken; i++) records[i].element.remove();
      }
      records.splice(0, taken);
      if (!block.__built) setEstimatedHeight(block);
    }
    left -= taken;
  }
  outputLineCount -= count;
}

// Adds the records to the last block and new blocks after it; lines for a built block are built
// at once, the new blocks start unbuilt.
function appendRecords(records) {
  let block = gameOutput.lastElementChild;
  const added = [];
  let next = 0;
  while (next < records.length) {
    if (!block || block.__records.length >= OUTPUT_BLOCK_LINES) {
      block = newBlock();
      added.push(block);
    }
    const take = records.slice(next, next + OUTPUT_BLOCK_LINES - block.__records.length);
    next += take.length;
    block.__records.push(...take);
    if (block.__built) {
      const lines = document.createDocumentFragment();
      for (const record of take) lines.appendChild(buildLine(record));
      block.appendChild(lines);
      markFull(block);
    } else {
      setEstimatedHeight(block);
    }
  }
  gameOutput.append(...added);
  outputLineCount += records.length;
}

// Builds the newest blocks until they hold `lines` lines.
function buildNewestBlocks(lines) {
  let covered = 0;
  for (let block = gameOutput.lastElementChild; block && covered < lines; block = block.previousElementSibling) {
    if (!block.__built) buildBlock(block);
    covered += block.__records.length;
  }
}

function drawOutput(now) {
  drawFrame = null;
  if (lastDrawLines >= FLOOD_DRAW_LINES && now - lastDrawTime < FLOOD_DRAW_INTERVAL_MS) {
    scheduleDraw();
    return;
  }
  lastDrawTime = now;
  lastDrawLines = queuedLines.length - queuedHead;
  if (lastDrawLines > 0) {
    // Read before the output changes, so that reading costs no layout of the new lines.
    const viewLines = Math.ceil(gameOutput.clientHeight / (parseFloat(getComputedStyle(gameOutput).lineHeight) || 1));
    const records = queuedLines.slice(queuedHead);
    queuedLines = [];
    queuedHead = 0;
    const excess = outputLineCount + records.length - MAX_OUTPUT_LINES;
    if (excess > 0) removeOldestLines(excess);
    appendRecords(records);
    if (userPausedScroll) buildAllBlocks();
    else buildNewestBlocks(viewLines + 10);
    if (unbuiltBlocks > 0) scheduleIdleBuild();
  }
  if (!userPausedScroll) scrollToBottom();
}

// Output search walks the line elements and scrolls to the one it finds: it asks for every line
// to be built and laid out first, so that it scrolls by the lines' real positions. A block out
// of view keeps the height it had when it was last laid out, so one layout of all of them, held
// until the next frame has recorded their heights, is enough.
gameOutput.addEventListener('build-lines', () => {
  buildAllBlocks();
  gameOutput.classList.add('laid-out');
  requestAnimationFrame(() => requestAnimationFrame(() => gameOutput.classList.remove('laid-out')));
});

// Input elements of any type, lists and text areas: where keys are the element's own.
function isTextField(element) {
  return Boolean(element) && ['INPUT', 'SELECT', 'TEXTAREA'].includes(element.tagName);
}

function isSafeColor(value) {
  return typeof value === 'string' && /^(#[0-9a-fA-F]{3,8}|[a-zA-Z]+)$/.test(value);
}

function applySegStyle(span, seg) {
  const styles = [];
  if (seg.fg && isSafeColor(seg.fg)) styles.push(`color: ${seg.fg}`);
  if (seg.bg && isSafeColor(seg.bg)) styles.push(`background-color: ${seg.bg}`);
  if (styles.length > 0) span.setAttribute('style', styles.join('; '));
  if (seg.bold) span.classList.add('bold');
  if (seg.italic) span.classList.add('italic');
  if (seg.underline) span.classList.add('underline');
}

function makeSegSpan(text, seg) {
  const span = document.createElement('span');
  span.textContent = text;
  applySegStyle(span, seg);
  return span;
}

function isStyledSegment(seg) {
  return Boolean(seg.fg || seg.bg || seg.bold || seg.italic || seg.underline);
}

function makeDebugMarker(text) {
  const span = document.createElement('span');
  span.className = 'ansi-debug';
  span.textContent = text;
  return span;
}

function sendDirect(command) {
  if (!connected) return;
  invoke('send_command', { command }).catch((err) => console.error('send_command failed:', err));
}

function menuCommands(it) {
  return Array.isArray(it.menu) ? it.menu : [];
}

function makeInteractableSpan(seg) {
  const it = seg.interactable;
  const span = document.createElement('span');
  span.textContent = seg.text;
  span.className = `mxp-link mxp-${it.kind}`;
  applySegStyle(span, seg);
  span.__interactable = it;
  const menu = menuCommands(it);
  if (it.kind === 'exit') span.title = menu.length > 0 ? menu[0].command : it.name;
  else if (it.kind !== 'player' && menu.length > 0) span.title = menu.map((e) => e.command).join('\n');
  return span;
}

function onInteractableClick(it, e) {
  if (it.kind === 'exit') {
    const menu = menuCommands(it);
    sendDirect(menu.length > 0 ? menu[0].command : it.name);
  } else if (it.kind === 'player') {
    showPlayerMenu(it.name, e.clientX, e.clientY);
  } else {
    showMxpMenu(it, e.clientX, e.clientY);
  }
}

// The nodes that stand for one segment: the first kind of link that applies, else a plain span.
function renderSegment(seg, exitNames, context) {
  if (seg.interactable) return [makeInteractableSpan(seg)];
  if (exitNames.length > 0) {
    const exitNodes = renderExitSpan(seg.text, exitNames, seg);
    if (exitNodes) return exitNodes;
  }
  if (context.connected && seg.text.trim() !== '' && isPlayerColor(seg)) return [makePlayerLink(seg)];
  return renderLocationSpan(seg.text, seg) ?? renderUrlSpan(seg.text, seg) ?? [makeSegSpan(seg.text, seg)];
}

// `context` is what rendering depends on as it was when the line arrived: exit and player links
// only while connected, the debug markers only while switched on.
function renderSegments(line, segments, text, context) {
  const parsedExits = context.connected ? parseExitsFromLine(text) : null;
  const exitNames = parsedExits ? enrichExits(parsedExits, context.exits) : [];
  let previousStyled = false;
  for (const seg of segments) {
    if (context.showAnsiDebug) {
      const styled = isStyledSegment(seg);
      if (styled) {
        const sgr = reconstructSgr(seg);
        if (sgr) line.appendChild(makeDebugMarker(sgr));
      } else if (previousStyled) {
        line.appendChild(makeDebugMarker('\\e[0m'));
      }
      previousStyled = styled;
    }
    for (const node of renderSegment(seg, exitNames, context)) line.appendChild(node);
  }
}

// `text` is the segments' texts joined. The line is built in the next frame (see queueLine).
function appendLine(segments, lineId, text) {
  queueLine({ segments, lineId, text, context: currentRenderContext() });
}

function appendSystemMessage(text) {
  queueLine({ className: 'game-line system-message', text: String(text) });
}

function echoSentCommand(cmd) {
  queueLine({ className: 'game-line command-echo', text: cmd, color: commandEchoColor });
}

window.__korvathEcho = appendSystemMessage;

// Clicks on links of every kind, also on the copies a trigger highlight makes of them.
gameOutput.addEventListener('click', (e) => {
  const span = e.target.closest('span');
  if (!span || !gameOutput.contains(span)) return;
  if (span.__interactable) onInteractableClick(span.__interactable, e);
  else if (span.dataset.exit !== undefined) sendDirect(span.dataset.exit);
  else if (span.dataset.player !== undefined) showPlayerMenu(span.dataset.player, e.clientX, e.clientY);
  else if (span.dataset.roomPrefix !== undefined) showRoomOnMap(span.dataset.roomPrefix);
  else if (span.dataset.url !== undefined) openUrl(span.dataset.url);
});

// Only a scroll the player makes pauses following; the browser moves the scroll position by
// itself too (a skipped block taking its real height, old lines trimmed), and that must not
// stop the view from following. The player's scrolls: the wheel, a pointer held on the output
// (dragging the bar or a selection), keys that scroll up, PageUp in the command line and output
// search jumping to a match. A scroll that ends at the end, whoever made it, resumes following.
const PLAYER_SCROLL_KEYS = new Set(['ArrowUp', 'PageUp', 'Home']);
const PLAYER_RETURN_KEYS = new Set(['ArrowDown', 'PageDown', 'End']);
const PLAYER_SCROLL_MS = 600;
let pointerOnOutput = false;
let playerScrollUntil = 0;

function playerIsScrolling() {
  return pointerOnOutput || performance.now() < playerScrollUntil;
}

// Pauses at once when the player's scroll leads away from the end, so the next frame does not
// take the view back to the end before the scroll has happened.
function playerScrolls(leavesEnd) {
  playerScrollUntil = performance.now() + PLAYER_SCROLL_MS;
  if (leavesEnd) setScrollPaused(true);
}

// The player heads back towards the end: a scroll away from it after this is not the player's.
function playerReturns() {
  playerScrollUntil = 0;
}

// A scroll that leaves the end while following and is not the player's (an animation that was
// still running towards an older end, a block taking its real height) is followed by a draw that
// returns to the end.
gameOutput.addEventListener('scroll', () => {
  if (isOutputAtEnd()) {
    if (userPausedScroll) setScrollPaused(false);
  } else if (!userPausedScroll) {
    if (playerIsScrolling()) setScrollPaused(true);
    else scheduleDraw();
  }
});

gameOutput.addEventListener('wheel', (e) => {
  if (e.ctrlKey) return;
  if (e.deltaY < 0) playerScrolls(gameOutput.scrollTop > 0);
  else if (e.deltaY > 0) playerReturns();
}, { passive: true });
gameOutput.addEventListener('pointerdown', () => { pointerOnOutput = true; });
window.addEventListener('pointerup', () => { pointerOnOutput = false; });
// A touch scroll cancels the pointer and may glide on.
window.addEventListener('pointercancel', () => {
  if (pointerOnOutput) playerScrolls(false);
  pointerOnOutput = false;
});
document.addEventListener('keydown', (e) => {
  if (isTextField(document.activeElement)) return;
  if (PLAYER_SCROLL_KEYS.has(e.key)) playerScrolls(false);
  else if (PLAYER_RETURN_KEYS.has(e.key)) playerReturns();
});
// Output search scrolls a match into view; `detail.top` is where it scrolls to.
gameOutput.addEventListener('player-scroll', (e) => {
  const top = Number(e.detail?.top);
  playerScrolls(top + gameOutput.clientHeight < gameOutput.scrollHeight - 20);
});

// PageUp and PageDown in the command line scroll the output by most of its height, over lines
// that are all built, so that a page is a page.
function scrollOutputByPage(direction) {
  if (direction > 0) playerReturns();
  buildAllBlocks();
  gameOutput.scrollTop += direction * Math.max(1, Math.round(gameOutput.clientHeight * 0.9));
  setScrollPaused(!isOutputAtEnd());
}

scrollToBottomBtn.addEventListener('click', jumpToLatest);

function makeMenuItem(label, title, onClick) {
  const item = document.createElement('div');
  item.className = 'ctx-item';
  item.textContent = label;
  if (title) item.title = title;
  item.addEventListener('click', onClick);
  return item;
}

function makeMenuSeparator() {
  const sep = document.createElement('div');
  sep.className = 'ctx-sep';
  return sep;
}

// Moves a fixed-position box back inside the window, 4 px from the edge it passed.
function keepInsideWindow(box) {
  const rect = box.getBoundingClientRect();
  if (rect.bottom > window.innerHeight) {
    box.style.top = `${Math.max(0, window.innerHeight - rect.height - 4)}px`;
  }
  if (rect.right > window.innerWidth) {
    box.style.left = `${Math.max(0, window.innerWidth - rect.width - 4)}px`;
  }
}

function removeAdverbSubmenu() {
  if (adverbSubmenu) adverbSubmenu.remove();
  adverbSubmenu = null;
}

function hidePlayerMenu() {
  removeAdverbSubmenu();
  if (playerMenu) playerMenu.remove();
  playerMenu = null;
  clearTimeout(menuPressTimer);
  menuPressTimer = null;
  if (menuPressListener) document.removeEventListener('mousedown', menuPressListener);
  menuPressListener = null;
}

function newContextMenu() {
  hidePlayerMenu();
  const menu = document.createElement('div');
  menu.id = 'player-context-menu';
  return menu;
}

// Shows the menu at (x, y); a press outside it (or its submenu) closes it. The listener is added
// on the next turn so the press that opened the menu does not close it.
function placeContextMenu(menu, x, y) {
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;
  document.body.appendChild(menu);
  keepInsideWindow(menu);
  playerMenu = menu;
  menuPressTimer = setTimeout(() => {
    menuPressTimer = null;
    menuPressListener = (e) => {
      if (menu.contains(e.target) || (adverbSubmenu && adverbSubmenu.contains(e.target))) return;
      hidePlayerMenu();
    };
    document.addEventListener('mousedown', menuPressListener);
  }, 0);
}

function putInCommandLine(text) {
  commandInput.value = text;
  commandInput.focus();
  commandInput.setSelectionRange(text.length, text.length);
}

function showPlayerMenu(playerName, x, y) {
  const menu = newContextMenu();
  const sending = (label, command) => makeMenuItem(label, command, () => {
    sendDirect(command);
    hidePlayerMenu();
  });
  const typing = (label, text) => makeMenuItem(label, text, () => {
    putInCommandLine(text);
    hidePlayerMenu();
  });
  menu.append(
    sending('Look', `look ${playerName}`),
    sending('Finger', `finger ${playerName}`),
    typing('Tell', `tell ${playerName} `),
    typing('Whisper', `whisper ${playerName} `),
    typing('Sayto', `sayto ${playerName} `),
  );
  appendSoulMenu(menu, playerName);
  placeContextMenu(menu, x, y);
}

function soulList(fn, ...args) {
  const list = typeof fn === 'function' ? fn(...args) : null;
  return Array.isArray(list) ? list : [];
}

function openAdverbSubmenu(entry, cmd, targetName, adverbs) {
  removeAdverbSubmenu();
  const submenu = document.createElement('div');
  submenu.className = 'ctx-submenu';
  const choose = (label, text) => makeMenuItem(label, text, () => {
    sendDirect(text);
    hidePlayerMenu();
  });
  submenu.appendChild(choose('(default)', `${cmd} ${targetName}`));
  for (const adverb of adverbs) submenu.appendChild(choose(adverb, `${cmd} ${targetName} ${adverb}`));
  const rect = entry.getBoundingClientRect();
  submenu.style.left = `${rect.right}px`;
  submenu.style.top = `${rect.top}px`;
  document.body.appendChild(submenu);
  adverbSubmenu = submenu;
  requestAnimationFrame(() => {
    const box = submenu.getBoundingClientRect();
    if (box.right > window.innerWidth) submenu.style.left = `${rect.left - box.width}px`;
    if (box.bottom > window.innerHeight) {
      submenu.style.top = `${Math.max(0, window.innerHeight - box.height - 4)}px`;
    }
  });
}

function makeSoulEntry(cmd, targetName) {
  const adverbs = soulList(window.__korvathSoulAdverbs, cmd);
  const entry = document.createElement('div');
  entry.className = 'ctx-item ctx-soul';
  const label = document.createElement('span');
  label.textContent = cmd;
  entry.appendChild(label);
  if (adverbs.length === 0) {
    const text = `${cmd} ${targetName}`;
    entry.title = text;
    entry.addEventListener('click', () => {
      sendDirect(text);
      hidePlayerMenu();
    });
    entry.addEventListener('mouseenter', removeAdverbSubmenu);
  } else {
    const arrow = document.createElement('span');
    arrow.className = 'ctx-arrow';
    arrow.textContent = '\u25b8';
    entry.appendChild(arrow);
    entry.addEventListener('mouseenter', () => openAdverbSubmenu(entry, cmd, targetName, adverbs));
  }
  return entry;
}

// Favourites, then one collapsible group per category of targetable souls; only when a soul
// plugin has defined its globals.
function appendSoulMenu(menu, targetName) {
  if (typeof window.__korvathSoulCategories !== 'function' || typeof window.__korvathSoulEnabled !== 'function') {
    return;
  }
  menu.appendChild(makeMenuSeparator());
  const favourites = soulList(window.__korvathSoulFavourites);
  for (const cmd of favourites) menu.appendChild(makeSoulEntry(cmd, targetName));
  if (favourites.length > 0) menu.appendChild(makeMenuSeparator());
  const isTargetable = (cmd) =>
    typeof window.__korvathSoulIsTargetable === 'function' && window.__korvathSoulIsTargetable(cmd);
  const groups = [];
  for (const category of soulList(window.__korvathSoulCategories)) {
    const souls = (Array.isArray(category.souls) ? category.souls : [])
      .filter((cmd) => window.__korvathSoulEnabled(cmd) && isTargetable(cmd));
    if (souls.length === 0) continue;
    const header = document.createElement('div');
    header.className = 'ctx-item ctx-cat-header';
    const name = document.createElement('span');
    name.textContent = `${category.name} (${souls.length})`;
    const arrow = document.createElement('span');
    arrow.className = 'ctx-cat-arrow';
    arrow.textContent = '\u25b8';
    header.append(name, arrow);
    const body = document.createElement('div');
    body.className = 'ctx-cat-body hidden';
    for (const cmd of souls) body.appendChild(makeSoulEntry(cmd, targetName));
    groups.push({ body, arrow });
    header.addEventListener('click', () => {
      const wasHidden = body.classList.contains('hidden');
      for (const group of groups) {
        group.body.classList.add('hidden');
        group.arrow.textContent = '\u25b8';
      }
      if (wasHidden) {
        body.classList.remove('hidden');
        arrow.textContent = '\u25be';
      }
      keepInsideWindow(menu);
    });
    menu.append(header, body);
  }
}

function showMxpMenu(it, x, y) {
  const menu = newContextMenu();
  for (const entry of menuCommands(it)) {
    menu.appendChild(makeMenuItem(entry.label, entry.command, () => {
      sendDirect(entry.command);
      hidePlayerMenu();
    }));
  }
  const actions = typeof window.__korvathGetContextActions === 'function'
    ? window.__korvathGetContextActions(it.kind) : [];
  if (actions.length > 0) {
    menu.appendChild(makeMenuSeparator());
    for (const action of actions) {
      menu.appendChild(makeMenuItem(action.label, '', () => {
        try {
          if (typeof action.handler === 'function') action.handler(it.name);
        } catch (err) {
          console.error(`[contextAction] ${action.pluginId}`, err);
        }
        hidePlayerMenu();
      }));
    }
  }
  placeContextMenu(menu, x, y);
}

// ---------------------------------------------------------------------------------------------
// Output links and player colours: exit names, player names, room links and web addresses in
// received lines, the settings behind them, and the SGR text of a segment's style.
// ---------------------------------------------------------------------------------------------

const BUILTIN_MULTI_TITLES = [
  'the amazing', 'the civic-minded', 'the elegant', 'the eloquent', 'the helpful citizen',
  'the helpful', 'the stylish', 'the upstanding citizen', 'the utterly fluffy', 'the wonderful',
  'appallingly filthy', 'corpse looter', 'i got punished', 'kill stealer', 'lying malingering',
  'naughty spawn', 'silly spammy git', 'sitting in the corner', 'tantrum thrower',
  'too stupid to live', 'waste of space', 'very very sorry', 'very sorry', 'cat defender',
  'cat protector', 'cat worshipful', 'cat hating', 'camel killer', 'crocodile killer',
  'desert dust', 'foreign dog', 'priest killer', 'ridiculous spammer', 'water waster', 'old woman',
  'old man', 'kung fu master', 'well travelled', 'erratic mechanic', 'mostly reverend',
  'player of games'
];

const BUILTIN_SINGLE_TITLES = new Set([
  'miss', 'mr', 'mrs', 'ms', 'mx', 'alim', 'darvish', 'mahir', 'sayyid', 'wadi', 'fateen',
  'fudail', 'kareen', 'mujahid', 'murshid', 'asim', 'fedayeen', 'hussam', 'mukhtar', 'nasir',
  'genin', 'chunin', 'jounin', 'chojin', 'karuma', 'osa', 'brother', 'sister', 'reverend',
  'blessed', 'beatus', 'saint', 'holy', 'butterfingers', 'crafty', 'crooked', 'dastardly',
  'dishonest', 'dodgy', 'elusive', 'evasive', 'fingers', 'furtive', 'greased', 'honest', 'latent',
  'light-fingered', 'quick-fingered', 'quiet', 'shady', 'shifty', 'silent', 'slick', 'sly',
  'tricky', 'aunty', 'biddy', 'black', 'gammer', 'goodie', 'goody', 'gramma', 'granny', 'mama',
  'mistress', 'mother', 'mss', 'nanna', 'nanny', 'old', 'wee', 'wicked', 'young', 'fat', 'stuffed',
  'over-fed', 'overfed', 'gimlet-eyed', 'robust', 'bearded', 'burly', 'plump', 'rotund', 'thin',
  'tiny', 'mystic', 'obscure', 'complex', 'learned', 'potent', 'wise', 'grumpy', 'cryptic', 'dark',
  'scholarly', 'grey-haired', 'greybeard', 'master', 'adroit', 'dire', 'maven', 'quantum',
  'savant', 'unseen', 'archmaster', 'archmistress', 'archmage', 'dame', 'lady', 'lord', 'sir',
  'magistrate', 'sultan', 'sultana', 'nawab', 'm', 'mlle', 'mme', 'archaic', 'saviour', 'mythical',
  'decrepit', 'skyborne', 'opulent', 'lethal', 'ponderous', 'enlightened', 'saintly', 'mysterious',
  'crimewave', 'fossilised', 'legendary', 'golden', 'venerable', 'exterminator', 'gifted',
  'impaler', 'antiquated', 'treacherous', 'rock-hard', 'pulveriser', 'senile', 'stormrider',
  'headmistress', 'headmaster', 'venomous', 'champion', 'centurion', 'templar', 'paranoid',
  'arcana', 'masterful', 'destined', 'unburiable', 'prehistoric', 'terrible', 'ruinous',
  'octograver', 'unexpected', 'captain', 'contender', 'healer', 'elementalist', 'potty', 'chef',
  'bloodthirsty', 'deckhand', 'nasty', 'obsolete', 'unlucky', 'literate', 'wealthy', 'ancient',
  'rouge', 'axe-master', 'flatulent', 'cultured', 'cutthroat', 'knifey', 'energetic', 'festive',
  'airborne', 'crusher', 'miner', 'diplomatic', 'duelist', 'perverse', 'medical', 'nimble',
  'pious', 'staffmistress', 'staffmaster', 'bruiser', 'shieldmistress', 'shieldmaster', 'filthy',
  'swordmistress', 'swordmaster', 'multilingual', 'unstoppable', 'versatile', 'virtuoso', 'nurse',
  'murse', 'competent', 'decisive', 'bloodspattered', 'decorated', 'dizzy', 'persistent',
  'uncreative', 'akramiyya', 'elder', 'effendi', 'helpful', 'humble', 'respected', 'respectful',
  'worshipful', 'surura', 'turfa', 'zafira', 'al-wuhsha', 'cowardly', 'criminal', 'destitute',
  'felon', 'hated', 'heathen', 'idiotic', 'infidel', 'mutasharid', 'rude', 'vagrant', 'shai',
  'sitt', 'dull', 'feebleminded', 'insignificant', 'malingering', 'necrokleptomaniac', 'offensive',
  'pillock', 'pointless', 'repentant', 'reprobate', 'smelly', 'whinging', 'doctor', 'dr',
  'professor', 'lonely', 'mournful', 'scary', 'spooky', 'wandering', 'cheating'
]);

const ANSI_COLORS_MAP = {
  '#000000': 30, '#aa0000': 31, '#00aa00': 32, '#aa5500': 33,
  '#0000aa': 34, '#aa00aa': 35, '#00aaaa': 36, '#aaaaaa': 37,
  '#555555': 90, '#ff5555': 91, '#55ff55': 92, '#ffff55': 93,
  '#5555ff': 94, '#ff55ff': 95, '#55ffff': 96, '#ffffff': 97,
};

const EXIT_LINE_RE = /There (?:are \w+ obvious exits?|is one obvious exit): (.+)\./i;
const KORVATH_LOC_RE = /korvath:\/\/([0-9a-fA-F]{6,40})/g;
const URL_RE = /https?:\/\/[^\s<>"{}|\\^`[\]]+/g;
const URL_TRAILING_RE = /[.,;:!?)>\]]+$/;

let playerColors = [{ label: 'Default', fg: '#55ffff', bold: true }];
let customTitles = [];

function parseExitsFromLine(text) {
  const match = EXIT_LINE_RE.exec(text);
  if (!match) return null;
  return match[1].split(/,\s*|\s+and\s+/)
    .map((name) => name.trim().toLowerCase())
    .filter((name) => name !== '');
}

function enrichExits(parsed, current) {
  if (!Array.isArray(current) || current.length === 0) return parsed;
  const names = [];
  for (const name of [...current.map((exit) => String(exit).toLowerCase()), ...parsed]) {
    if (name !== '' && !names.includes(name)) names.push(name);
  }
  return names;
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function makeLinkSpan(text, className, seg) {
  const span = document.createElement('span');
  span.textContent = text;
  span.className = className;
  applySegStyle(span, seg);
  return span;
}

// Splits text at the matches of a global expression into plain spans and the spans that
// makeLink builds; null when nothing matched.
function splitIntoLinks(text, seg, re, makeLink) {
  const nodes = [];
  let from = 0;
  re.lastIndex = 0;
  for (let match = re.exec(text); match; match = re.exec(text)) {
    const link = makeLink(match);
    if (match.index > from) nodes.push(makeSegSpan(text.slice(from, match.index), seg));
    nodes.push(link.span);
    from = match.index + link.length;
    re.lastIndex = from;
  }
  if (nodes.length === 0) return null;
  if (from < text.length) nodes.push(makeSegSpan(text.slice(from), seg));
  return nodes;
}

function renderExitSpan(text, exits, seg) {
  const longestFirst = [...exits].sort((a, b) => b.length - a.length);
  const re = new RegExp(`\\b(${longestFirst.map(escapeRegExp).join('|')})\\b`, 'gi');
  return splitIntoLinks(text, seg, re, (match) => {
    const span = makeLinkSpan(match[0], 'exit-link', seg);
    const exit = match[0].toLowerCase();
    span.title = `Go ${exit}`;
    span.dataset.exit = exit;
    return { span, length: match[0].length };
  });
}

function isPlayerColor(seg) {
  if (!seg.fg) return false;
  const fg = String(seg.fg).toLowerCase();
  for (const entry of Array.isArray(playerColors) ? playerColors : []) {
    if (!entry || !entry.fg) continue;
    if (entry.bold && !seg.bold) continue;
    if (String(entry.fg).toLowerCase() === fg) return true;
  }
  return false;
}

function extractPlayerName(displayText) {
  let text = String(displayText).trim().toLowerCase();
  const custom = (Array.isArray(customTitles) ? customTitles : []).map((title) => String(title).toLowerCase());
  const multiTitles = [...BUILTIN_MULTI_TITLES, ...custom.filter((title) => title.includes(' '))];
  const singleTitles = new Set([...BUILTIN_SINGLE_TITLES, ...custom.filter((title) => !title.includes(' '))]);
  let removed = true;
  while (removed) {
    removed = false;
    for (const title of multiTitles) {
      if (text.startsWith(`${title} `)) {
        text = text.slice(title.length + 1);
        removed = true;
      }
    }
  }
  const words = text.split(/\s+/).filter((word) => word !== '');
  return words.find((word) => !singleTitles.has(word)) ?? words[words.length - 1] ?? '';
}

function makePlayerLink(seg) {
  const name = extractPlayerName(seg.text);
  const span = makeLinkSpan(seg.text, 'player-link', seg);
  span.title = name;
  span.dataset.player = name;
  return span;
}

function renderLocationSpan(text, seg) {
  return splitIntoLinks(text, seg, KORVATH_LOC_RE, (match) => {
    const span = makeLinkSpan(match[0], 'korvath-loc-link', seg);
    span.title = 'Click to show on map';
    span.dataset.roomPrefix = match[1];
    return { span, length: match[0].length };
  });
}

function renderUrlSpan(text, seg) {
  return splitIntoLinks(text, seg, URL_RE, (match) => {
    const url = match[0].replace(URL_TRAILING_RE, '');
    const span = makeLinkSpan(url, 'url-link', seg);
    span.title = url;
    span.dataset.url = url;
    return { span, length: url.length };
  });
}

// Asks the map database for the room and hands it to the map plugin; an unknown room gets a
// notice line, a failed lookup (no map database) is ignored.
function showRoomOnMap(prefix) {
  invoke('vorl_lookup_room_prefix', { prefix })
    .then((room) => {
      if (room) {
        const map = window.__korvathPlugins?.['builtin-map'];
        if (map?.client) map.client.bus.publish('map.goto', { roomId: room.room_id });
        return;
      }
      queueLine({ className: 'game-line', text: '[Map] Room not found in Vorl database.' });
    })
    .catch(() => {});
}

function openUrl(url) {
  invoke('open_external_url', { url }).catch(() => {});
}

// The SGR text of a segment's style: the visible "\e[...m" form, or with `escape` the form that
// starts with the escape character; empty for an unstyled segment.
function reconstructSgr(seg, escape = false) {
  const params = [];
  if (seg.bold) params.push('1');
  if (seg.italic) params.push('3');
  if (seg.underline) params.push('4');
  if (seg.fg) {
    const fg = String(seg.fg).toLowerCase();
    if (fg in ANSI_COLORS_MAP) {
      params.push(String(ANSI_COLORS_MAP[fg]));
    } else if (/^#[0-9a-f]{6}$/.test(fg)) {
      const rgb = [1, 3, 5].map((i) => parseInt(fg.slice(i, i + 2), 16));
      params.push(`38;2;${rgb.join(';')}`);
    }
  }
  if (seg.bg) {
    const bg = String(seg.bg).toLowerCase();
    if (bg in ANSI_COLORS_MAP) params.push(String(ANSI_COLORS_MAP[bg] + 10));
  }
  if (params.length === 0) return '';
  return `${escape ? '\x1b' : '\\e'}[${params.join(';')}m`;
}

function loadPlayerSettings() {
  settings.get()
    .then((stored) => {
      if (Array.isArray(stored.player_colors)) playerColors = stored.player_colors;
      if (stored.show_ansi_debug !== null && stored.show_ansi_debug !== undefined) {
        showAnsiDebug = Boolean(stored.show_ansi_debug);
      }
    })
    .catch(() => {});
}

function loadCustomTitles() {
  settings.get()
    .then((stored) => {
      if (Array.isArray(stored.custom_titles)) customTitles = stored.custom_titles;
    })
    .catch(() => {});
}

window.__korvathIsPlayerColor = isPlayerColor;
window.__korvathExtractPlayerName = extractPlayerName;
window.__korvathPlayerColors = () => playerColors;
window.__korvathSetPlayerColors = (colors) => {
  playerColors = colors;
  storeSetting('player_colors', colors);
};
window.__korvathShowAnsiDebug = () => showAnsiDebug;
window.__korvathSetShowAnsiDebug = (value) => {
  showAnsiDebug = value;
  storeSetting('show_ansi_debug', value);
};
window.__korvathCustomTitles = () => customTitles;
window.__korvathSetCustomTitles = (titles) => {
  customTitles = titles;
  storeSetting('custom_titles', titles);
};

// ---------------------------------------------------------------------------------------------
// Command line: Enter, history, command echo, the server's password mode and the send path.
// ---------------------------------------------------------------------------------------------

const MAX_HISTORY = 200;
const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta']);

// The one send path for typed text. A secret text (automatic login's password, or anything sent
// while the server has echo off) skips the session log and the plugins' outgoing interceptors,
// and the back end sends it whole, without splitting, aliases or a "command-sent" report.
async function sendCommand(cmd, secret = false) {
  const isSecret = secret || serverEchoActive;
  jumpToLatest();
  let text = cmd;
  if (!isSecret) {
    if (logActive && logEnabled && logSentCommands) logSentCommand(cmd);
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
  const secret = serverEchoActive;
  const remembered = line !== '' && !secret;
  if (remembered && commandHistory[0] !== line) {
    commandHistory.unshift(line);
    if (commandHistory.length > MAX_HISTORY) commandHistory.pop();
  }
  if (remembered && commandEcho) echoSentCommand(line);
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

commandInput.addEventListener('keydown', (e) => {
  if (e.isComposing) return;
  if (e.key === 'Tab' && window.TabComplete) {
    e.preventDefault();
    window.TabComplete.handleTab(commandInput, e.shiftKey);
    return;
  }
  if (!MODIFIER_KEYS.has(e.key)) window.TabComplete?.resetCycle();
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
});

// ---------------------------------------------------------------------------------------------
// Connection bar, profiles and automatic login: the profile list, the profile editor with its
// stored password and layout link, Connect and Disconnect, and the answers to the game's login
// prompts. The stored password never enters the editor; automatic login sends it through the
// secret send path only, once per login, at a password prompt with the game's echo off.
// ---------------------------------------------------------------------------------------------

const GAME_HOST = 'threnmoor.net';
const DEFAULT_GAME_PORT = 4242;
const AUTO_LOGIN_TIMEOUT_MS = 15000;
const AUTO_LOGIN_REPLY_DELAY_MS = 400;
const LOGIN_NAME_PROMPTS = ['your choice', 'enter your name'];
const LOGIN_COMPLETE_TEXTS = ['last login', 'inventory regeneration complete', '>'];

const profileModal = document.getElementById('profile-modal');
const profileModalTitle = document.getElementById('profile-modal-title');
const profName = document.getElementById('prof-name');
const profHost = document.getElementById('prof-host');
const profPort = document.getElementById('prof-port');
const profAutoConnect = document.getElementById('prof-auto-connect');
const profDelay = document.getElementById('prof-delay');
const profAutoLogin = document.getElementById('prof-auto-login');
const profCharName = document.getElementById('prof-char-name');
const profPassword = document.getElementById('prof-password');
const profPasswordStatus = document.getElementById('prof-password-status');
const profPasswordForget = document.getElementById('prof-password-forget');
const profLayout = document.getElementById('prof-layout');
const profLayoutUpdate = document.getElementById('prof-layout-update');
const profLayoutSave = document.getElementById('prof-layout-save');
const profDeleteBtn = document.getElementById('prof-delete-btn');

let editingProfileId = null;
// The profile open in the editor has a stored password, and the player chose to forget it.
let editingHasPassword = false;
let editingForgetPassword = false;

function makeOption(value, text) {
  const option = document.createElement('option');
  option.value = value;
  option.textContent = text;
  return option;
}

async function selectProfile(id) {
  if (!id) {
    activeProfile = null;
    return;
  }
  try {
    activeProfile = await invoke('load_profile', { id });
  } catch (err) {
    activeProfile = null;
    appendSystemMessage(`Failed to load profile: ${err}`);
  }
}

// Rebuilds the list and loads the last used profile when it is still there; when it is gone the
// list shows no option at all.
async function loadProfiles() {
  try {
    const profiles = await invoke('get_profiles');
    profileSelect.replaceChildren(makeOption('', '-- No Profile --'));
    for (const p of profiles) profileSelect.appendChild(makeOption(p.id, `${p.name} (${p.host}:${p.port})`));
    const lastId = (await settings.get()).last_profile_id;
    if (!lastId) return;
    if ([...profileSelect.options].some((option) => option.value === lastId)) {
      profileSelect.value = lastId;
      await selectProfile(lastId);
    } else {
      profileSelect.selectedIndex = -1;
    }
  } catch (err) {
    console.error('Failed to load profiles:', err);
  }
}

profileSelect.addEventListener('change', () => {
  if (profileSelect.value) selectProfile(profileSelect.value);
  else activeProfile = null;
});

// The password field always starts empty: a stored password is only reported, and replaced when
// the player types a new one.
function showPasswordState() {
  profPassword.value = '';
  const stored = editingHasPassword && !editingForgetPassword;
  profPassword.placeholder = stored ? 'Stored (type to replace)' : 'Password';
  profPasswordStatus.textContent = editingForgetPassword
    ? 'The stored password will be removed on Save.'
    : stored ? 'A password is stored.' : 'No password stored.';
  profPasswordForget.classList.toggle('hidden', !stored);
}

function layoutPresets() {
  if (typeof window.__korvathGetPresets !== 'function') return [];
  const presets = window.__korvathGetPresets();
  return Array.isArray(presets) ? presets : [];
}

function updateLayoutUpdateButtonState() {
  const value = profLayout.value;
  const preset = value ? layoutPresets().find((p) => p.id === value) : undefined;
  const custom = Boolean(preset) && !preset.builtin;
  profLayoutUpdate.disabled = !custom;
  if (custom) profLayoutUpdate.title = `Overwrite "${preset.name}" with the current layout`;
  else if (value) profLayoutUpdate.title = 'Built-in presets cannot be modified \u2014 use Save as new';
  else profLayoutUpdate.title = 'Select a custom preset to update, or use Save as new';
}

function populateLayoutDropdown(selectedId) {
  const presets = layoutPresets();
  profLayout.replaceChildren(makeOption('', '\u2014 None (keep current layout) \u2014'));
  for (const p of presets) profLayout.appendChild(makeOption(p.id, p.builtin ? `${p.name} (built-in)` : p.name));
  if (selectedId && !presets.some((p) => p.id === selectedId)) {
    const missing = makeOption(selectedId, `\u2014 missing: ${selectedId} \u2014`);
    missing.disabled = true;
    profLayout.appendChild(missing);
  }
  profLayout.value = selectedId || '';
  updateLayoutUpdateButtonState();
}

profLayout.addEventListener('change', updateLayoutUpdateButtonState);

profLayoutUpdate.addEventListener('click', async () => {
  if (typeof window.__korvathSaveCustomPreset !== 'function' || typeof window.__korvathGetPresets !== 'function') {
    appendSystemMessage('Layout manager not ready.');
    return;
  }
  const preset = layoutPresets().find((p) => p.id === profLayout.value);
  if (!preset || preset.builtin) return;
  try {
    const id = await window.__korvathSaveCustomPreset(preset.name);
    populateLayoutDropdown(id);
    appendSystemMessage(`[Korvath] Updated layout preset "${preset.name}".`);
  } catch (err) {
    appendSystemMessage(`Failed to update layout: ${err}`);
  }
});

profLayoutSave.addEventListener('click', async () => {
  if (typeof window.__korvathSaveCustomPreset !== 'function') {
    appendSystemMessage('Layout manager not ready.');
    return;
  }
  const base = profCharName.value.trim() || profName.value.trim() || 'Profile';
  const answer = window.prompt('Name for this layout preset:', `${base} layout`);
  if (!answer || answer.trim() === '') return;
  try {
    populateLayoutDropdown(await window.__korvathSaveCustomPreset(answer.trim()));
  } catch (err) {
    appendSystemMessage(`Failed to save layout: ${err}`);
  }
});

function closeProfileEditor() {
  profPassword.value = '';
  hideModal('profile-modal');
}

// A typed password does not stay in the page once the editor closes, however it was closed.
profileModal.addEventListener('click', (e) => {
  if (e.target === profileModal || e.target.closest('.modal-close')) profPassword.value = '';
});

newProfileBtn.addEventListener('click', () => {
  editingProfileId = null;
  editingHasPassword = false;
  editingForgetPassword = false;
  profileModalTitle.textContent = 'New Profile';
  profName.value = '';
  profHost.value = GAME_HOST;
  profPort.value = String(DEFAULT_GAME_PORT);
  profAutoConnect.checked = false;
  profDelay.value = '0';
  profAutoLogin.checked = false;
  profCharName.value = '';
  showPasswordState();
  populateLayoutDropdown(null);
  profDeleteBtn.classList.add('hidden');
  showModal('profile-modal');
});

// Whether a password is stored for the profile; the password itself is dropped at once.
async function hasStoredPassword(profileId) {
  try {
    const stored = await invoke('get_password', { profileId });
    return typeof stored === 'string' && stored !== '';
  } catch {
    return false;
  }
}

editProfileBtn.addEventListener('click', async () => {
  if (!activeProfile) {
    appendSystemMessage('No profile selected.');
    return;
  }
  const profile = activeProfile;
  editingProfileId = profile.id;
  editingForgetPassword = false;
  profileModalTitle.textContent = 'Edit Profile';
  profName.value = profile.name;
  profHost.value = profile.host;
  profPort.value = String(profile.port);
  profAutoConnect.checked = Boolean(profile.auto_connect);
  profDelay.value = String(profile.inter_command_delay_ms ?? 0);
  profAutoLogin.checked = Boolean(profile.auto_login);
  profCharName.value = profile.character_name ?? '';
  populateLayoutDropdown(profile.default_layout_id ?? null);
  profDeleteBtn.classList.remove('hidden');
  editingHasPassword = await hasStoredPassword(profile.id);
  showPasswordState();
  showModal('profile-modal');
});

profPasswordForget.addEventListener('click', () => {
  editingForgetPassword = true;
  showPasswordState();
});

function readInteger(text, fallback) {
  const value = parseInt(text, 10);
  return Number.isNaN(value) ? fallback : value;
}

// The profile as stored now, so rules that others saved since the page loaded it (a plugin, the
// console) survive the editor's save; the page's copy when the stored one cannot be read.
async function storedProfile(id) {
  try {
    return await invoke('get_profile', { id });
  } catch {
    return activeProfile && activeProfile.id === id ? activeProfile : null;
  }
}

async function saveEditedProfile() {
  const isNew = editingProfileId === null;
  const id = isNew ? uuidv4() : editingProfileId;
  const rules = isNew ? null : await storedProfile(id);
  const profile = {
    id,
    name: profName.value.trim() || 'Unnamed',
    host: profHost.value.trim(),
    port: readInteger(profPort.value, 0) || DEFAULT_GAME_PORT,
    auto_connect: profAutoConnect.checked,
    auto_login: profAutoLogin.checked,
    character_name: profCharName.value.trim() || null,
    default_layout_id: profLayout.value || null,
    inter_command_delay_ms: readInteger(profDelay.value, 0),
    triggers: rules ? rules.triggers : [],
    aliases: rules ? rules.aliases : [],
    timers: rules ? rules.timers : [],
    vitals_triggers: rules ? rules.vitals_triggers : [],
  };
  try {
    await invoke('save_profile', { profile });
  } catch (err) {
    appendSystemMessage(`Failed to save profile: ${err}`);
    return;
  }
  const typed = profPassword.value;
  if (typed !== '') {
    try {
      await invoke('store_password', { profileId: id, password: typed });
    } catch (err) {
      appendSystemMessage(`Warning: Failed to store password: ${err}`);
    }
  } else if (!editingHasPassword || editingForgetPassword) {
    await invoke('delete_password', { profileId: id }).catch(() => {});
  }
  closeProfileEditor();
  await loadProfiles();
  profileSelect.value = id;
  await selectProfile(id);
}

document.getElementById('prof-save-btn').addEventListener('click', saveEditedProfile);
document.getElementById('prof-cancel-btn').addEventListener('click', closeProfileEditor);

profDeleteBtn.addEventListener('click', async () => {
  if (editingProfileId === null || !window.confirm('Delete this profile?')) return;
  const id = editingProfileId;
  try {
    await invoke('delete_password', { profileId: id });
    await invoke('delete_profile', { id });
  } catch (err) {
    appendSystemMessage(`Failed to delete profile: ${err}`);
    return;
  }
  closeProfileEditor();
  activeProfile = null;
  await loadProfiles();
});

function applyProfileLayout(profile) {
  const id = profile?.default_layout_id;
  if (!id || typeof window.__korvathGetPresets !== 'function' || typeof window.__korvathLoadPreset !== 'function') {
    return;
  }
  if (!layoutPresets().some((p) => p.id === id)) {
    appendSystemMessage('[Korvath] Default layout for this profile is missing; current layout kept.');
    return;
  }
  const failed = (err) => appendSystemMessage(`[Korvath] Failed to apply default layout: ${err}`);
  try {
    Promise.resolve(window.__korvathLoadPreset(id)).catch(failed);
  } catch (err) {
    failed(err);
  }
}

// Connects to the profile's game; automatic login is armed first, so the password is at hand
// before the first line arrives. `announce` and `failure` are the two texts shown.
async function connectProfile(profile, announce, failure) {
  if (profile.auto_login && profile.character_name) await autoLogin.start(profile);
  appendSystemMessage(`${announce} ${profile.host}:${profile.port}...`);
  try {
    await invoke('connect', { host: profile.host, port: profile.port });
  } catch (err) {
    appendSystemMessage(`${failure} ${err}`);
    autoLogin.reset();
    return;
  }
  applyProfileLayout(profile);
}

connectBtn.addEventListener('click', () => {
  if (!activeProfile) {
    appendSystemMessage('Please select or create a profile first.');
    return;
  }
  connectProfile(activeProfile, 'Connecting to', 'Connection failed:');
});

disconnectBtn.addEventListener('click', async () => {
  autoLogin.reset();
  try {
    await invoke('disconnect');
  } catch (err) {
    appendSystemMessage(`Disconnect error: ${err}`);
  }
});

// The connection made at start for a profile that asks for it.
// A page that attached to a session already connected (a reload) carries it on instead.
async function autoConnect() {
  if (activeProfile?.auto_connect && !connected) await connectProfile(activeProfile, 'Auto-connecting to', 'Auto-connect failed:');
}

// A real password prompt comes with the game's echo switched off. Any text with the echo on
// (chat, another player's object printing "Password:") is not one, whatever it says.
function isPasswordPrompt(line) {
  return serverEchoActive && line.includes('password');
}

// Answers the game's name and password prompts after a connect. Replies wait 400 ms; a reset
// in that time (completion, time-out, Disconnect) drops a pending name or password reply.
const autoLogin = {
  state: 'IDLE',
  characterName: null,
  password: null,
  timeout: null,

  async start(profile) {
    if (!profile?.auto_login || !profile.character_name) return;
    let password;
    try {
      password = await invoke('get_password', { profileId: profile.id });
    } catch (err) {
      appendSystemMessage(`Auto-login: Failed to retrieve password: ${err}`);
      return;
    }
    if (!password) {
      appendSystemMessage('Auto-login: No password stored for this profile.');
      return;
    }
    clearTimeout(this.timeout);
    this.characterName = profile.character_name;
    this.password = password;
    this.state = 'WAITING_FOR_NAME';
    appendSystemMessage('Auto-login: Waiting for login prompt...');
    this.timeout = setTimeout(() => {
      this.timeout = null;
      if (this.state === 'DONE' || this.state === 'IDLE') return;
      appendSystemMessage('Auto-login: Timed out.');
      this.reset();
    }, AUTO_LOGIN_TIMEOUT_MS);
  },

  processLine(plainText) {
    if (this.state === 'IDLE' || this.state === 'DONE') return;
    const line = String(plainText).toLowerCase().trim();
    if (line === '') return;
    if (this.state === 'WAITING_FOR_NAME') {
      if (!LOGIN_NAME_PROMPTS.some((text) => line.includes(text))) return;
      this.state = 'WAITING_FOR_PASSWORD';
      setTimeout(() => {
        if (this.characterName) sendCommand(this.characterName);
      }, AUTO_LOGIN_REPLY_DELAY_MS);
    } else if (this.state === 'WAITING_FOR_PASSWORD') {
      if (!isPasswordPrompt(line)) return;
      this.state = 'WAITING_FOR_ALREADY_PLAYING';
      setTimeout(() => this.sendPassword(), AUTO_LOGIN_REPLY_DELAY_MS);
    } else if (this.state === 'WAITING_FOR_ALREADY_PLAYING') {
      if (line.includes('throw the other copy out')) {
        setTimeout(() => sendCommand('y'), AUTO_LOGIN_REPLY_DELAY_MS);
      }
      if (LOGIN_COMPLETE_TEXTS.some((text) => line.includes(text))) {
        appendSystemMessage('Auto-login: Complete.');
        this.reset();
      }
    }
  },

  // Sent once, as a secret (whole, exactly as stored), and forgotten at once; only while the
  // echo is still off, so a prompt the game took back in the meantime gets nothing.
  sendPassword() {
    const password = this.password;
    this.password = null;
    if (password && serverEchoActive) sendCommand(password, true);
  },

  reset() {
    this.state = 'DONE';
    this.characterName = null;
    this.password = null;
    clearTimeout(this.timeout);
    this.timeout = null;
  },
};

// ---------------------------------------------------------------------------------------------
// Session log writer: the Logging settings and their controls, opening and closing the log file
// (by hand, and with the connection), and the html, plain and ansi forms of shown lines and sent
// commands. The back end only writes what this formats.
// ---------------------------------------------------------------------------------------------

const LOG_EXTENSIONS = { html: 'html', ansi: 'log', plain: 'txt' };
const LOG_HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const LOG_COLOR = /^#[0-9a-f]{6}$/;

const logEnabledBox = document.getElementById('log-enabled');
const logAutoStartBox = document.getElementById('log-auto-start');
const logFormatSelect = document.getElementById('log-format');
const logTimestampsBox = document.getElementById('log-timestamps');
const logSentCommandsBox = document.getElementById('log-sent-commands');
const logFolderDisplay = document.getElementById('log-folder-display');

function escapeLogHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => LOG_HTML_ESCAPES[c]);
}

// A colour goes into an html log only in the form #rrggbb.
function logColor(value) {
  const color = typeof value === 'string' ? value.toLowerCase() : '';
  return LOG_COLOR.test(color) ? color : null;
}

function twoDigits(n) {
  return String(n).padStart(2, '0');
}

function logTimestamp() {
  const now = new Date();
  return `[${twoDigits(now.getHours())}:${twoDigits(now.getMinutes())}:${twoDigits(now.getSeconds())}] `;
}

function htmlLogSegment(seg) {
  const text = escapeLogHtml(seg.text ?? '');
  const styles = [];
  const fg = logColor(seg.fg);
  const bg = logColor(seg.bg);
  if (fg) styles.push(`color: ${fg}`);
  if (bg) styles.push(`background-color: ${bg}`);
  const classes = ['bold', 'italic', 'underline'].filter((flag) => seg[flag]);
  const attributes = [];
  if (styles.length > 0) attributes.push(`style="${escapeLogHtml(styles.join('; '))}"`);
  if (classes.length > 0) attributes.push(`class="${classes.join(' ')}"`);
  return attributes.length > 0 ? `<span ${attributes.join(' ')}>${text}</span>` : text;
}

function ansiLogSegment(seg) {
  const text = seg.text ?? '';
  const open = reconstructSgr(seg, true);
  return open ? `${open}${text}\x1b[0m` : text;
}

// One shown line in the given format; `stamp` is the timestamp text or empty.
function formatLogLine(segments, format, stamp) {
  if (format === 'html') {
    const ts = stamp ? `<span class="ts">${escapeLogHtml(stamp)}</span>` : '';
    return ts + segments.map(htmlLogSegment).join('');
  }
  if (format === 'plain') return stamp + segments.map((seg) => seg.text ?? '').join('');
  return stamp + segments.map(ansiLogSegment).join('');
}

function formatSentCommand(command, format, stamp) {
  if (format === 'html') {
    const ts = stamp ? `<span class="ts">${escapeLogHtml(stamp)}</span>` : '';
    return `${ts}<span class="sent">&gt; ${escapeLogHtml(command)}</span>`;
  }
  return `${stamp}> ${command}`;
}

// One append per line, none waiting for the last: the back end takes log commands in the order
// they are called. A failed append is skipped.
function appendToLog(text) {
  invoke('log_append', { text }).catch(() => {});
}

function logLine(segments) {
  if (!logActive) return;
  appendToLog(formatLogLine(segments, logFormat, logTimestamps ? logTimestamp() : ''));
}

// Nothing typed while the game has its echo off reaches the log.
function logSentCommand(command) {
  if (!logActive || serverEchoActive) return;
  appendToLog(formatSentCommand(command, logFormat, logTimestamps ? logTimestamp() : ''));
}

// The character part of a log file name: a name with a path separator or a control character
// would be refused as a file name, so those characters become "-".
function logFileCharacter(character) {
  return character.replace(/[/\\:\u0000-\u001f\u007f]/g, '-');
}

function logFileName(character) {
  const now = new Date();
  const date = `${now.getFullYear()}-${twoDigits(now.getMonth() + 1)}-${twoDigits(now.getDate())}`;
  const time = `${twoDigits(now.getHours())}-${twoDigits(now.getMinutes())}`;
  return `${logFileCharacter(character)}_${date}_${time}.${LOG_EXTENSIONS[logFormat] ?? 'log'}`;
}

async function startLogging() {
  if (!logFolder) {
    appendSystemMessage('Logging: No log folder configured. Set one in Settings > Logging.');
    return;
  }
  const character = activeProfile?.character_name || 'session';
  try {
    logFilePath = await invoke('log_start', {
      filename: logFileName(character), format: logFormat, folder: logFolder, character,
    });
  } catch (err) {
    appendSystemMessage(`Logging error: ${err}`);
    return;
  }
  logActive = true;
  updateLogStatusUI();
  appendSystemMessage(`Logging started: ${logFilePath}`);
}

// The log counts as closed at once, so no line is added after the stop; the lines already
// appended reach the file before it is closed, since the stop is called after them.
async function stopLogging() {
  if (!logActive) return;
  logActive = false;
  try {
    await invoke('log_stop');
  } catch (err) {
    appendSystemMessage(`Logging stop error: ${err}`);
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

async function loadLogSettings() {
  let stored;
  try {
    stored = await settings.get();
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

document.getElementById('log-browse-btn').addEventListener('click', async () => {
  let folder;
  try {
    folder = await invoke('pick_log_folder');
  } catch (err) {
    appendSystemMessage(`Browse error: ${err}`);
    return;
  }
  if (folder === null || folder === undefined) return;
  logFolder = folder;
  storeSetting('log_folder', folder);
  showLogFolder();
});

document.getElementById('log-toggle-btn').addEventListener('click', () => {
  if (logActive) stopLogging();
  else startLogging();
});

// ---------------------------------------------------------------------------------------------
// Back-end events: received lines and GMCP, connection status, echo mode, local text, speedwalk
// progress, timers, trigger highlights, sounds and speech; and the page-wide key behaviours.
// ---------------------------------------------------------------------------------------------

const SPEEDWALK_HIDE_DELAY_MS = 2000;
const WAKE_TONE_LIMIT_MS = 1000;
const VOICES_WAIT_MS = 1000;

const speedwalkBar = document.getElementById('speedwalk-bar');
const speedwalkLabel = document.getElementById('speedwalk-label');
const speedwalkFill = document.getElementById('speedwalk-fill');

let speedwalkHideTimer = null;
let audioCtx = null;

function plainText(segments) {
  return segments.map((seg) => seg.text).join('');
}

function handleLine(event) {
  const received = Array.isArray(event.segments) ? event.segments : [];
  const text = plainText(received);
  window.TabComplete?.feedLine(text);
  autoLogin.processLine(text);
  const result = runIncomingInterceptors({ text, segments: received });
  if (result === null) return;
  const segments = typeof result === 'object' && Array.isArray(result.segments) ? result.segments : received;
  const shown = segments === received ? text : plainText(segments);
  appendLine(segments, event.line_id, shown);
  if (logActive && logEnabled) logLine(segments);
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

function setConnectedUi(isConnected) {
  statusIndicator.className = isConnected ? 'connected' : 'disconnected';
  connectBtn.disabled = isConnected;
  disconnectBtn.disabled = !isConnected;
  commandInput.disabled = !isConnected;
}

function handleStatus(status) {
  if (status === 'connected') {
    connected = true;
    setConnectedUi(true);
    commandInput.focus();
    appendSystemMessage('Connected.');
    if (logEnabled && logAutoStart && !logActive) startLogging();
  } else if (status === 'disconnected' || status === 'connection-lost') {
    connected = false;
    serverEchoActive = false;
    commandInput.type = 'text';
    setConnectedUi(false);
    appendSystemMessage(status === 'connection-lost' ? 'Connection to the MUD was lost.' : 'Disconnected.');
    if (logActive) stopLogging();
  }
}

function handleEchoMode(active) {
  serverEchoActive = Boolean(active);
  commandInput.type = serverEchoActive ? 'password' : 'text';
}

function hideSpeedwalkLater() {
  speedwalkHideTimer = setTimeout(() => {
    speedwalkHideTimer = null;
    speedwalkBar.classList.add('hidden');
  }, SPEEDWALK_HIDE_DELAY_MS);
}

function handleSpeedwalkProgress(progress) {
  clearTimeout(speedwalkHideTimer);
  speedwalkHideTimer = null;
  const current = progress.current_step;
  const total = progress.total_steps;
  speedwalkBar.classList.remove('hidden');
  speedwalkLabel.textContent = `Speedwalk: ${current}/${total}`;
  speedwalkFill.style.width = `${total > 0 ? (current / total) * 100 : 0}%`;
  if (progress.finished) {
    speedwalkLabel.textContent = `Speedwalk: Complete (${total} steps)`;
    speedwalkFill.style.width = '100%';
    hideSpeedwalkLater();
  } else if (progress.cancelled) {
    speedwalkLabel.textContent = `Speedwalk: Cancelled at ${current}/${total}`;
    hideSpeedwalkLater();
  }
}

document.getElementById('speedwalk-cancel-btn').addEventListener('click', () => {
  invoke('speedwalk_cancel_cmd').catch((err) => appendSystemMessage(`Cancel error: ${err}`));
});

function applyHighlightStyle(element, action) {
  if (action.fg) element.style.color = action.fg;
  if (action.bg) element.style.backgroundColor = action.bg;
  if (action.bold) element.style.fontWeight = 'bold';
  if (action.italic) element.style.fontStyle = 'italic';
}

// Replaces a span by copies of itself holding the given pieces; highlighted pieces get the style.
// Copies keep the span's attributes and its clickable part.
function splitSpan(span, pieces, action) {
  const copies = [];
  for (const { text, highlighted } of pieces) {
    if (text === '') continue;
    const copy = span.cloneNode(false);
    copy.__interactable = span.__interactable;
    copy.textContent = text;
    if (highlighted) applyHighlightStyle(copy, action);
    copies.push(copy);
  }
  span.replaceWith(...copies);
}

// Highlights the first occurrence of `matched` that starts inside one span; a match that starts
// at a span's beginning may run on into the following spans.
function highlightMatchInLine(line, matched, action) {
  if (!matched) return;
  const spans = [...line.querySelectorAll('span:not(.ansi-debug)')];
  let remaining = matched;
  let found = false;
  for (const span of spans) {
    if (remaining === '') break;
    const t = span.textContent;
    if (t === '') continue;
    if (!found) {
      const probe = matched.slice(0, Math.min(matched.length, t.length));
      const start = t.indexOf(probe);
      if (start < 0) continue;
      found = true;
      const end = start + matched.length;
      if (end <= t.length) {
        splitSpan(span, [
          { text: t.slice(0, start), highlighted: false },
          { text: t.slice(start, end), highlighted: true },
          { text: t.slice(end), highlighted: false },
        ], action);
        remaining = '';
      } else {
        splitSpan(span, [{ text: t, highlighted: true }], action);
        remaining = matched.slice(t.length);
      }
    } else if (remaining.length <= t.length) {
      splitSpan(span, [
        { text: t.slice(0, remaining.length), highlighted: true },
        { text: t.slice(remaining.length), highlighted: false },
      ], action);
      remaining = '';
    } else {
      applyHighlightStyle(span, action);
      remaining = remaining.slice(t.length);
    }
  }
}

function highlightEntireLine(line, action) {
  if (!action.fg && !action.bg && !action.bold && !action.italic) return;
  line.removeAttribute('style');
  applyHighlightStyle(line, action);
}

function applyTriggerMatches(line, results) {
  for (const result of results) {
    for (const action of Array.isArray(result.actions) ? result.actions : []) {
      if (action?.type !== 'Highlight') continue;
      if (action.highlight_entire_line) highlightEntireLine(line, action);
      else highlightMatchInLine(line, result.matched_text, action);
    }
  }
}

// Line numbers restart with every connection, so the newest line with the number is meant.
function handleTriggerMatches(payload) {
  const results = Array.isArray(payload?.results) ? payload.results : [];
  if (results.length > 0) withLineById(payload.line_id, (line) => applyTriggerMatches(line, results));
}

function getAudioCtx() {
  if (!audioCtx) audioCtx = new AudioContext();
  if (audioCtx.state === 'suspended') audioCtx.resume().catch(() => {});
  return audioCtx;
}

// A near-silent tone that wakes sleeping audio outputs (wireless headsets) before a sound. An
// audio clock that does not run (no output device) ends the wait after WAKE_TONE_LIMIT_MS.
function wakeBluetooth() {
  return new Promise((resolve) => {
    const limit = setTimeout(resolve, WAKE_TONE_LIMIT_MS);
    const done = () => {
      clearTimeout(limit);
      resolve();
    };
    try {
      const ctx = getAudioCtx();
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.frequency.value = 440;
      gain.gain.value = 0.001;
      oscillator.connect(gain);
      gain.connect(ctx.destination);
      oscillator.onended = () => {
        oscillator.disconnect();
        gain.disconnect();
        done();
      };
      oscillator.start(ctx.currentTime);
      oscillator.stop(ctx.currentTime + 0.3);
    } catch {
      done();
    }
  });
}

async function playSound(path) {
  if (!path) return;
  await wakeBluetooth();
  let dataUrl;
  try {
    dataUrl = await invoke('read_sound_file', { path });
  } catch (err) {
    console.error('Sound error:', err);
    return;
  }
  try {
    await new Audio(dataUrl).play();
  } catch (err) {
    console.error('Sound playback error:', err);
  }
}

function voicesReady() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, VOICES_WAIT_MS);
    window.speechSynthesis.addEventListener('voiceschanged', () => {
      clearTimeout(timer);
      resolve();
    }, { once: true });
  });
}

async function speakText(text) {
  if (!text) return;
  if (!window.speechSynthesis) {
    console.warn('SpeakText: window.speechSynthesis not available in this webview');
    return;
  }
  await wakeBluetooth();
  window.speechSynthesis.cancel();
  if (window.speechSynthesis.getVoices().length === 0) await voicesReady();
  const utterance = new SpeechSynthesisUtterance(text);
  utterance.lang = 'en-US';
  utterance.rate = 1.0;
  utterance.volume = 1.0;
  utterance.onerror = (e) => console.error('SpeakText error:', e.error);
  window.speechSynthesis.speak(utterance);
}

function unlockAudio() {
  try {
    getAudioCtx();
  } catch (err) {
    console.error('Audio unavailable:', err);
  }
}

document.addEventListener('click', unlockAudio, { once: true });
document.addEventListener('keydown', unlockAudio, { once: true });

// A printable key typed outside any field, with no modal open, goes to the command line.
document.addEventListener('keydown', (e) => {
  if (e.ctrlKey || e.altKey || e.metaKey || [...e.key].length !== 1) return;
  if (document.querySelector('.modal:not(.hidden)')) return;
  if (isTextField(document.activeElement)) return;
  commandInput.focus();
});

listen('mud-output', ({ payload }) => {
  if (payload?.type === 'line') handleLine(payload);
  else if (payload?.type === 'gmcp') handleGmcp(payload.module, payload.data);
});
listen('mud-status', ({ payload }) => handleStatus(payload));
listen('echo-mode', ({ payload }) => handleEchoMode(payload));
listen('local-echo', ({ payload }) => {
  const text = payload ?? '';
  appendSystemMessage(text);
  dispatchLineEvent(String(text), []);
});
listen('local-message', ({ payload }) => appendSystemMessage(payload ?? ''));
listen('speedwalk-progress', ({ payload }) => handleSpeedwalkProgress(payload));
listen('timer-event', ({ payload }) => {
  if (payload?.type === 'timer-warning') appendSystemMessage(`[Timer Warning: ${payload.name}]`);
});
listen('trigger-matches', ({ payload }) => handleTriggerMatches(payload));
listen('play-sound', ({ payload }) => playSound(payload));
listen('speak-text', ({ payload }) => speakText(payload));
listen('vitals-update', ({ payload }) => console.log('Vitals update:', payload));

wireModals();

invoke('get_app_version')
  .then((version) => { appVersion = version; })
  .catch((err) => console.error('get_app_version failed:', err));

// The connection bar and the session log at start: the log settings, the profile list with the
// last used profile, then the automatic connection of a profile that asks for it.
loadLogSettings();
loadProfiles().then(autoConnect);
