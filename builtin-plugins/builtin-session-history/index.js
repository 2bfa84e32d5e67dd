// Session History: the session logs of the log folder chosen in the settings, newest first,
// to read again or delete. Plain and ANSI logs show as text (escape codes removed); an HTML log
// shows in a frame that runs no script and loads nothing, since a log file is outside data.
const root = window.__korvathPlugins['builtin-session-history'].panelEl;
const find = (selector) => root?.querySelector(selector);
const ANSI_ESCAPE = /\x1b\[[0-9;?]*[A-Za-z]/g;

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
  find('.history-viewer').hidden = true;
  find('.history-text').textContent = '';
  find('.history-html')?.remove();
}

// What a log's frame may use: its own inline styles; no network, no script.
const FRAME_POLICY = "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// An HTML log in a frame of its own that runs no script and reaches nothing of the page; made
// only while a log is shown. The policy comes before the log's text, so it binds everything the
// log names (style sheets, images, frames, fonts).
function showHtml(text) {
  const frame = document.createElement('iframe');
  frame.className = 'history-html';
  frame.setAttribute('sandbox', '');
  frame.title = 'Session log';
  frame.srcdoc = `<!DOCTYPE html><meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">${text}`;
  find('.history-viewer').appendChild(frame);
}

async function read(entry) {
  try {
    const text = await client.invoke('read_log_file', { path: entry.path });
    closeViewer();
    find('.history-viewer-name').textContent = entry.name;
    if (entry.format === 'html') showHtml(text);
    else find('.history-text').textContent = text.replace(ANSI_ESCAPE, '');
    find('.history-viewer').hidden = false;
  } catch (error) {
    setStatus(`Could not read ${entry.name}: ${error}`);
  }
}

async function remove(entry) {
  if (!window.confirm(`Delete the log "${entry.name}"?`)) return;
  try {
    await client.invoke('delete_log_file', { path: entry.path });
    if (find('.history-viewer-name').textContent === entry.name) closeViewer();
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
  // The list is read afresh whenever the panel comes into view.
  new IntersectionObserver((seen) => {
    if (seen.some((e) => e.isIntersecting)) refresh();
  }).observe(root);
  refresh();
}
