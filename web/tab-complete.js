// Tab completion for the command line: collects the words seen in the game's output into a
// dictionary kept in local storage, and completes the word before the caret, cycling through
// the matches on repeated Tab. Received lines are read into the dictionary when the page is
// idle (or when many wait), so that a flood's lines are shown without waiting on it. Nothing
// runs until initTabComplete(); all of it runs on the page's single script thread.
const STORAGE_KEY = 'korvath-tab-complete-dict';
const MAX_WORDS = 5000;
const MIN_WORD_LENGTH = 3;
const EVICT_ABOVE = MAX_WORDS + 500;
const SAVE_INTERVAL_MS = 60000;
// Words are separated by white space (as regular expressions know it), digits and these
// punctuation marks: a table of the ASCII ones, the others in isDelimiter.
const ASCII_DELIMITER_TEXT = ' \t\n\v\f\r0123456789,.[]()"\'{}:;!?<>/\\|`~@#$%^&*+=';
const ASCII_DELIMITERS = new Uint8Array(128).map((_, code) => Number(ASCII_DELIMITER_TEXT.includes(String.fromCharCode(code))));
// Lines wait to be read until the page is idle, but no more than this many (and without idle
// callbacks, no longer than FEED_WAIT_MS): a flood that leaves the page no idle time has them
// read a thousand at a time, a few milliseconds, never a pause the player would feel at a key.
const MAX_WAITING_LINES = 1000;
const FEED_WAIT_MS = 1000;

// Lower-cased word -> {o: the written form last seen, t: last-seen time in ms}.
const dictionary = new Map();
let dirty = false;
let cycle = null;
// Received lines not read yet, each with the time it arrived.
let waitingLines = [];
let waitingTimes = [];
let feedTask = null;

function load() {
  let stored;
  try {
    stored = JSON.parse(localStorage.getItem(STORAGE_KEY));
  } catch {
    return;
  }
  if (!Array.isArray(stored)) return;
  for (const item of stored) {
    if (item === null || typeof item !== 'object') continue;
    const { k, o, t } = item;
    if (typeof k === 'string' && k && typeof o === 'string' && o && typeof t === 'number') {
      dictionary.set(k, { o, t });
    }
  }
}

function save() {
  readWaitingLines();
  if (!dirty) return;
  const entries = [];
  for (const [k, { o, t }] of dictionary) entries.push({ k, o, t });
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(entries));
    dirty = false;
  } catch {
    // Storage full or unavailable: the next period tries again.
  }
}

// Drops the least recently seen words until MAX_WORDS remain.
function evict() {
  const oldestFirst = [...dictionary.entries()].sort((a, b) => a[1].t - b[1].t);
  for (let i = 0; i < oldestFirst.length - MAX_WORDS; i++) dictionary.delete(oldestFirst[i][0]);
}

function isDelimiter(code) {
  if (code < 128) return ASCII_DELIMITERS[code] === 1;
  return code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028
    || code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff;
}

// Takes the words of one line, character by character: the line's runs between delimiters
// that are long enough.
function readLine(text, now) {
  let taken = false;
  let start = 0;
  for (let i = 0; i <= text.length; i++) {
    if (i < text.length && !isDelimiter(text.charCodeAt(i))) continue;
    if (i - start >= MIN_WORD_LENGTH) {
      const piece = text.slice(start, i);
      const key = piece.toLowerCase();
      const entry = dictionary.get(key);
      if (entry) {
        entry.o = piece;
        entry.t = now;
      } else {
        dictionary.set(key, { o: piece, t: now });
      }
      taken = true;
    }
    start = i + 1;
  }
  if (taken) dirty = true;
  if (dictionary.size > EVICT_ABOVE) evict();
}

// Reads the waiting lines in the order they arrived, as if each had been read on arrival.
function readWaitingLines() {
  if (feedTask !== null) {
    if (typeof window.cancelIdleCallback === 'function') window.cancelIdleCallback(feedTask);
    else clearTimeout(feedTask);
    feedTask = null;
  }
  const lines = waitingLines;
  const times = waitingTimes;
  waitingLines = [];
  waitingTimes = [];
  for (let i = 0; i < lines.length; i++) readLine(lines[i], times[i]);
}

export function feedLine(text) {
  if (typeof text !== 'string' || text === '') return;
  waitingLines.push(text);
  waitingTimes.push(Date.now());
  if (waitingLines.length >= MAX_WAITING_LINES) readWaitingLines();
  else if (feedTask === null) {
    feedTask = typeof window.requestIdleCallback === 'function'
      ? window.requestIdleCallback(readWaitingLines)
      : setTimeout(readWaitingLines, FEED_WAIT_MS);
  }
}

// Written forms of the words that extend the prefix, most recently seen first.
function getMatches(prefix) {
  if (!prefix) return [];
  readWaitingLines();
  const lower = prefix.toLowerCase();
  const found = [];
  for (const [key, entry] of dictionary) {
    if (key.length > lower.length && key.startsWith(lower)) found.push(entry);
  }
  found.sort((a, b) => b.t - a.t);
  return found.map((entry) => entry.o);
}

function wordStart(value, caret) {
  let start = caret;
  while (start > 0 && !isDelimiter(value.charCodeAt(start - 1))) start--;
  return start;
}

function putWord(input, start, caret, word) {
  const value = input.value;
  input.value = value.slice(0, start) + word + value.slice(caret);
  const end = start + word.length;
  input.setSelectionRange(end, end);
}

// Completes the word before the caret; answers whether text was put in.
export function handleTab(input, reverse) {
  const caret = input.selectionStart ?? input.value.length;
  const start = wordStart(input.value, caret);
  const word = input.value.slice(start, caret);
  if (cycle && start === cycle.start && word === cycle.last) {
    const count = cycle.matches.length;
    cycle.index = (cycle.index + (reverse ? -1 : 1) + count) % count;
    cycle.last = cycle.matches[cycle.index];
    putWord(input, start, caret, cycle.last);
    return true;
  }
  cycle = null;
  if (!word) return false;
  const matches = getMatches(word);
  if (matches.length === 0) return false;
  const index = reverse ? matches.length - 1 : 0;
  putWord(input, start, caret, matches[index]);
  cycle = { start, matches, index, last: matches[index] };
  return true;
}

export function resetCycle() {
  cycle = null;
}

// Reads the stored dictionary, and saves it every minute and when the page goes away.
export function initTabComplete() {
  load();
  setInterval(save, SAVE_INTERVAL_MS);
  window.addEventListener('pagehide', save);
}
