// Session History: the session logs of the log folder chosen in the settings, newest first,
// to read again or delete. A log is read a part at a time, the newest part first and earlier
// parts on request, so a log of any size is shown at once. Plain and ANSI logs show as text
// (escape codes removed). An HTML log is outside data: it is parsed into a document that loads
// and runs nothing, and only its text, line breaks and the log's own colours and styles are
// shown, so nothing in it can reach the network, open a frame or navigate.
const root = window.__korvathPlugins['builtin-session-history'].panelEl;
const find = (selector) => root?.querySelector(selector);
const ANSI_ESCAPE = /\x1b\[[0-9;?]*[A-Za-z]/g;
const PART_BYTES = 256 * 1024;
const LOG_CLASSES = ['bold', 'italic', 'underline', 'ts', 'sent'];
const LOG_COLOR = /(?:^|;)\s*(color|background-color)\s*:\s*(#[0-9a-fA-F]{6})\s*(?=;|$)/g;
// Elements whose content is not text of the log.
const SKIPPED = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'NOSCRIPT', 'HEAD', 'TITLE', 'IFRAME', 'OBJECT', 'SVG', 'MATH']);
// Elements that end a line of their own.
const LINE_ENDING = new Set(['P', 'DIV', 'LI', 'TR', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6']);

// The log shown: its entry and the first byte shown, so the part before it can be asked for.
let shown = null;

function el(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

function setStatus(text) {
  find('.history-status').textContent = text;
}

function sizeText(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

function closeViewer() {
  shown = null;
  find('.history-viewer').hidden = true;
  find('.history-text').textContent = '';
}

// A span of the page for an element of the log: the log's classes and #rrggbb colours only.
function styledSpan(source) {
  const span = document.createElement('span');
  for (const name of LOG_CLASSES) {
    if (source.classList.contains(name)) span.classList.add(name);
  }
  for (const [, property, value] of (source.getAttribute('style') ?? '').matchAll(LOG_COLOR)) {
    span.style.setProperty(property, value);
  }
  return span;
}

// The text of a parsed log node, with its styles, as nodes of this page.
function copyLogNodes(source, target) {
  for (const node of source.childNodes) {
    if (node.nodeType === Node.TEXT_NODE) {
      target.append(node.data);
    } else if (node.nodeType === Node.ELEMENT_NODE && !SKIPPED.has(node.tagName.toUpperCase())) {
      if (node.tagName === 'BR') {
        target.append('\n');
        continue;
      }
      const span = node.tagName === 'SPAN' ? styledSpan(node) : null;
      copyLogNodes(node, span ?? target);
      if (span && span.childNodes.length > 0) target.append(span);
      if (LINE_ENDING.has(node.tagName) && !target.lastChild?.textContent.endsWith('\n')) target.append('\n');
    }
  }
}

// One part of a log as nodes to show. DOMParser's document has no window: it fetches nothing
// and runs no script. A part is parsed as the body's content, so a part that begins inside the
// log keeps the spaces its first line begins with.
function partNodes(text, format) {
  const fragment = document.createDocumentFragment();
  if (format !== 'html') {
    fragment.append(text.replace(ANSI_ESCAPE, ''));
    return fragment;
  }
  const parsed = new DOMParser().parseFromString(`<body>${text}`, 'text/html');
  copyLogNodes(parsed.body, fragment);
  return fragment;
}

function readPart(entry, end) {
  const args = { path: entry.path, max_bytes: PART_BYTES };
  if (end !== undefined) args.end = end;
  return client.invoke('read_log_file', args);
}

// How much of the log is shown, and the way to the part before it while there is one.
function showExtent(size) {
  const partial = shown.start > 0;
  find('.history-more').hidden = !partial;
  find('.history-viewer-extent').textContent = partial
    ? `last ${sizeText(shown.end - shown.start)} of ${sizeText(size)}`
    : sizeText(size);
}

// The newest part of the log, scrolled to its end.
async function read(entry) {
  let part;
  try {
    part = await readPart(entry);
  } catch (error) {
    setStatus(`Could not read ${entry.name}: ${error}`);
    return;
  }
  closeViewer();
  shown = { entry, start: part.start, end: part.end, reading: false };
  const view = find('.history-text');
  view.classList.toggle('history-log-html', entry.format === 'html');
  view.append(partNodes(part.text, entry.format));
  find('.history-viewer-name').textContent = entry.name;
  showExtent(part.size);
  find('.history-viewer').hidden = false;
  view.scrollTop = view.scrollHeight;
}

// The part before the ones shown, put in front of them without moving what the player sees.
async function readEarlier() {
  const log = shown;
  if (!log || log.start === 0 || log.reading) return;
  log.reading = true;
  let part;
  try {
    part = await readPart(log.entry, log.start);
  } catch (error) {
    setStatus(`Could not read ${log.entry.name}: ${error}`);
    return;
  } finally {
    log.reading = false;
  }
  if (shown !== log) return;
  const view = find('.history-text');
  const fromBottom = view.scrollHeight - view.scrollTop;
  view.prepend(partNodes(part.text, log.entry.format));
  view.scrollTop = view.scrollHeight - fromBottom;
  log.start = part.start;
  showExtent(part.size);
}

async function remove(entry) {
  if (!window.confirm(`Delete the log "${entry.name}"?`)) return;
  try {
    await client.invoke('delete_log_file', { path: entry.path });
    if (shown?.entry.path === entry.path) closeViewer();
    await refresh();
  } catch (error) {
    setStatus(`Could not delete ${entry.name}: ${error}`);
  }
}

// A log's name in parts that end at each "_" (character, date, time), so a narrow panel wraps
// it between them rather than inside one.
function nameElement(name) {
  const node = el('span', 'history-name');
  node.append(...name.split(/(?<=_)/).map((part) => el('span', 'history-name-part', part)));
  return node;
}

function entryRow(entry) {
  const row = el('li', 'history-entry');
  const meta = [entry.character, entry.modified, entry.format, sizeText(entry.size)].filter(Boolean).join(' · ');
  const label = el('div', 'history-label');
  label.append(nameElement(entry.name), el('span', 'history-meta', meta));
  const readButton = el('button', 'history-read', 'Read');
  readButton.type = 'button';
  readButton.addEventListener('click', () => read(entry));
  const deleteButton = el('button', 'history-delete', 'Delete');
  deleteButton.type = 'button';
  deleteButton.addEventListener('click', () => remove(entry));
  row.append(label, readButton, deleteButton);
  return row;
}

// The list changes once, when the folder was read, so a refresh never shows it empty between.
async function refresh() {
  const list = find('.history-list');
  let folder;
  try {
    folder = (await client.invoke('get_settings')).log_folder;
  } catch (error) {
    list.replaceChildren();
    setStatus(`Could not read the settings: ${error}`);
    return;
  }
  if (!folder) {
    list.replaceChildren();
    setStatus('No log folder is chosen yet: pick one under Logging.');
    return;
  }
  try {
    const entries = await client.invoke('list_log_files', { folder });
    setStatus(entries.length === 0 ? 'No session logs yet.' : `${entries.length} log${entries.length === 1 ? '' : 's'}, newest first.`);
    list.replaceChildren(...entries.map(entryRow));
  } catch (error) {
    list.replaceChildren();
    setStatus(`Could not list the logs: ${error}`);
  }
}

if (root) {
  find('.history-refresh').addEventListener('click', refresh);
  find('.history-close').addEventListener('click', closeViewer);
  find('.history-more').addEventListener('click', readEarlier);
  // The list is read afresh whenever the panel comes into view.
  new IntersectionObserver((seen) => {
    if (seen.some((e) => e.isIntersecting)) refresh();
  }).observe(root);
  refresh();
}
