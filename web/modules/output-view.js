// The output view: game lines, system messages and echoed commands in `game-output`, the line
// cap, and following the newest line until the player scrolls away. Every line the page shows
// goes through here. The page's single script thread.

import { isConnected } from './core/state.js';
import { el, isTextField } from './core/dom.js';
import { invoke } from './core/shell.js';
import { renderSegments } from './line-render.js';
import { drawnPart, drawnText } from './line-text.js';
import { showAnsiDebug } from './player-settings.js';

const MAX_OUTPUT_LINES = 5000;

let gameOutput = null;
let scrollToBottomBtn = null;
let blockResizes = null;
let userPausedScroll = false;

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
export function jumpToLatest() {
  setScrollPaused(false);
  scrollToBottom();
}

function scheduleDraw() {
  if (drawFrame === null) drawFrame = requestAnimationFrame(drawOutput);
}

function currentRenderContext() {
  const connected = isConnected();
  const ansiDebug = showAnsiDebug();
  const exits = window.__korvathCurrentExits;
  const c = renderContext;
  if (c.connected !== connected || c.showAnsiDebug !== ansiDebug || c.exits !== exits) {
    renderContext = { connected, showAnsiDebug: ansiDebug, exits };
  }
  return renderContext;
}

// A record is {segments, lineId, text, context} for a game line, or {className, text, color}
// for a line of plain text, holding only what is drawn of the line, and `omitted`, how many
// characters of the line are not drawn; `element` once it is built, `whenBuilt` for work waiting
// on that.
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
export function withLineById(lineId, apply) {
  const record = linesById.get(lineId);
  if (!record) return;
  if (record.element) apply(record.element);
  else (record.whenBuilt ??= []).push(apply);
}

// What stands at the end of a line that is not drawn whole.
function omissionNote(omitted) {
  return el('span', { className: 'line-omitted' }, ` \u2026 ${omitted.toLocaleString('en-US')} more characters`);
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
  if (record.omitted > 0) line.appendChild(omissionNote(record.omitted));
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
    // Every appended line makes a block grow, so the block observer takes the view to the end
    // once the frame's layout is done; scrolling here would lay out the new lines at once.
    return;
  }
  if (!userPausedScroll) scrollToBottom();
}

// The id of the connection's received line shown last (0 before the first): where the page's own
// lines stand among the game's.
let lastLineId = 0;

// A new connection numbers its lines from 1 again.
export function connectionStarted() {
  lastLineId = 0;
}

// `text` is the segments' texts joined. The line is built in the next frame (see queueLine).
export function appendLine(segments, lineId, text) {
  if (lineId) lastLineId = lineId;
  queueLine({ ...drawnPart(segments, text), lineId, context: currentRenderContext() });
}

// A line the page shows itself is kept with the session replay too, so a reload shows it
// again among the game's lines, after the one shown before it (lines the game sent meanwhile
// may reach the replay first).
function keepForReload(line) {
  invoke('shell:remember-shown', { ...line, after: lastLineId }).catch(() => {});
}

// A notice of the page or a plugin, as text, at the end of the output.
export function appendSystemMessage(text) {
  showSystemMessage(text);
  keepForReload({ kind: 'system', text: String(text) });
}

// A notice the session replay keeps by itself (a back-end message, or one shown again
// after a reload).
export function showSystemMessage(text) {
  queueLine({ className: 'game-line system-message', ...drawnText(String(text)) });
}

// A line of plain text, as the game's own lines look.
export function appendPlainLine(text) {
  queueLine({ className: 'game-line', ...drawnText(String(text)) });
}

// A typed command shown in the output, in the echo colour.
export function echoSentCommand(cmd, color) {
  showSentCommand(cmd, color);
  keepForReload({ kind: 'echo', text: cmd, color });
}

// A typed command's echo as it was shown before a reload.
export function showSentCommand(cmd, color) {
  queueLine({ className: 'game-line command-echo', ...drawnText(String(cmd)), color });
}

// Output search walks the line elements and scrolls to the one it finds: it asks for every line
// to be built and laid out first, so that it scrolls by the lines' real positions. A block out
// of view keeps the height it had when it was last laid out, so one layout of all of them, held
// until the next frame has recorded their heights, is enough.
export function buildEveryLine() {
  buildAllBlocks();
  gameOutput.classList.add('laid-out');
  requestAnimationFrame(() => requestAnimationFrame(() => gameOutput.classList.remove('laid-out')));
}

// Output search scrolls a match into view; `top` is where it scrolls to.
export function notePlayerScroll(top) {
  playerScrolls(top + gameOutput.clientHeight < gameOutput.scrollHeight - 20);
}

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

// PageUp and PageDown in the command line scroll the output by most of its height, over lines
// that are all built, so that a page is a page.
export function scrollOutputByPage(direction) {
  if (direction > 0) playerReturns();
  buildAllBlocks();
  gameOutput.scrollTop += direction * Math.max(1, Math.round(gameOutput.clientHeight * 0.9));
  setScrollPaused(!isOutputAtEnd());
}

export function initOutputView() {
  gameOutput = document.getElementById('game-output');
  scrollToBottomBtn = document.getElementById('scroll-to-bottom');
  // Blocks change height when lines are appended or trimmed and after the frame that appended
  // them (a skipped or estimated block gets its real height later), so the output goes to its
  // end whenever a block resizes. The observer runs after the frame's layout, when reading the
  // output's height costs nothing.
  blockResizes = new ResizeObserver(() => {
    if (!userPausedScroll) scrollToBottom();
  });
  blockResizes.observe(gameOutput);

  // A scroll that leaves the end while following and is not the player's (an animation that was
  // still running towards an older end, a block taking its real height) is followed by a draw
  // that returns to the end.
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
  scrollToBottomBtn.addEventListener('click', jumpToLatest);
}
