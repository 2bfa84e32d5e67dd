// The browser mode's part of the page interface (after shell/core.js, in the same function, which
// the shell opens with `const handoff = '...';`: the session secret on the one load that used the
// launch token, empty on every other load). Calls and batches travel over the WebSocket /bridge;
// without a native window, questions and path pickers are modals inside the page.
// The bridge opens only with this tab's session secret, which no other origin can read
// (cookies reach every port of the host, so they never suffice). The launch address
// hands it over once; reloads of this tab find it in the tab's session storage.
const SECRET_KEY = 'korvath-bridge';
let secret = handoff || null;
try {
  if (handoff) sessionStorage.setItem(SECRET_KEY, handoff);
  else secret = sessionStorage.getItem(SECRET_KEY);
} catch (error) {
  report(error);
}
// The launch address works once: the tab's address and history keep the plain page.
if (handoff) history.replaceState(history.state, '', location.pathname + location.hash);

const outbox = [];
let closed = false;
let opened = false;
const socket = secret ? new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/bridge') : null;
if (socket) {
  socket.onopen = () => {
    opened = true;
    socket.send(JSON.stringify({ attach: secret }));
    for (const text of outbox.splice(0)) socket.send(text);
  };
  socket.onmessage = (e) => {
    let batch;
    try {
      batch = JSON.parse(e.data);
    } catch (error) {
      return;
    }
    receiveBatch(batch);
  };
  // A refused session says how to get one; a bridge that was open and closes otherwise
  // means the program is gone, which the page hears as the event "bridge-closed". A bridge
  // that never opened was most likely refused by the running program: no such news then.
  socket.onclose = (e) => {
    closed = true;
    failAll('The connection to Korvath was closed');
    if (e.code === 1008) showNoSession();
    else if (opened) receiveBatch([{ event: 'bridge-closed', payload: null }]);
  };
} else {
  closed = true;
  setTimeout(showNoSession, 0);
}
const transport = {
  send(text) {
    if (closed) return false;
    if (socket.readyState === WebSocket.OPEN) socket.send(text);
    else outbox.push(text);
    return true;
  },
};

// Without a native window, questions and pickers are modals inside the page, built from
// text nodes only and shown one at a time.
let modalChain = Promise.resolve();
function queued(show) {
  const result = modalChain.then(show);
  modalChain = result.then(() => undefined, () => undefined);
  return result;
}

function whenBody() {
  if (document.body) return Promise.resolve();
  return new Promise((resolve) => document.addEventListener('DOMContentLoaded', () => resolve(), { once: true }));
}

function element(tag, id, style, text) {
  const node = document.createElement(tag);
  if (id) node.id = id;
  if (style) node.style.cssText = style;
  if (text !== undefined) node.appendChild(document.createTextNode(String(text)));
  return node;
}

const buttonStyle = 'margin-left:8px;padding:6px 16px;cursor:pointer';

function modalFrame(id, title) {
  const overlay = element('div', id, 'position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;' +
    'justify-content:center;background:rgba(0,0,0,0.55);font:14px sans-serif');
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-modal', 'true');
  const box = element('div', null, 'background:#1e1e1e;color:#ddd;border:1px solid #555;border-radius:6px;' +
    'padding:16px;min-width:320px;max-width:80vw');
  box.appendChild(element('div', id.replace(/-modal$/, '-title'), 'font-weight:600;margin-bottom:10px', title));
  overlay.appendChild(box);
  overlay.addEventListener('keydown', (e) => e.stopPropagation());
  return { overlay, box };
}

function question(kind, message, options) {
  const opts = dialogOptions(options);
  return queued(() => whenBody().then(() => new Promise((resolve) => {
    const { overlay, box } = modalFrame('shell-ask-modal', opts.title || document.title || 'Korvath');
    box.appendChild(element('div', 'shell-ask-message', 'white-space:pre-wrap;margin-bottom:14px', message));
    const row = element('div', null, 'text-align:right');
    const yesLabel = opts.okLabel || (kind === 'ask' ? 'Yes' : 'OK');
    const yes = element('button', 'shell-ask-yes', buttonStyle, yesLabel);
    const finish = (value) => {
      overlay.remove();
      resolve(value);
    };
    if (kind !== 'message') {
      const no = element('button', 'shell-ask-no', buttonStyle, opts.cancelLabel || (kind === 'ask' ? 'No' : 'Cancel'));
      no.addEventListener('click', () => finish(false));
      row.appendChild(no);
    }
    yes.addEventListener('click', () => finish(kind === 'message' ? null : true));
    row.appendChild(yes);
    box.appendChild(row);
    overlay.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') finish(kind === 'message' ? null : false);
    });
    document.body.appendChild(overlay);
    yes.focus();
  })));
}

function filterText(filters) {
  if (!Array.isArray(filters)) return '';
  return filters
    .filter((f) => f && Array.isArray(f.extensions))
    .map((f) => String(f.name || '') + ': ' + f.extensions.map((x) => '*.' + x).join(', '))
    .join('; ');
}

function pathPicker(options, saving) {
  const opts = dialogOptions(options);
  const fallback = saving ? 'Save File' : opts.directory ? 'Select Folder' : 'Select File';
  return queued(() => whenBody().then(() => new Promise((resolve) => {
    const { overlay, box } = modalFrame('shell-open-modal', opts.title || fallback);
    const filters = filterText(opts.filters);
    if (filters) box.appendChild(element('div', 'shell-open-filters', 'margin-bottom:8px;opacity:0.8', filters));
    const input = element('input', 'shell-open-path', 'width:100%;box-sizing:border-box;margin-bottom:14px;padding:6px');
    input.type = 'text';
    input.spellcheck = false;
    input.placeholder = opts.directory ? '/path/to/folder' : '/path/to/file';
    if (typeof opts.defaultPath === 'string') input.value = opts.defaultPath;
    box.appendChild(input);
    const row = element('div', null, 'text-align:right');
    const cancel = element('button', 'shell-open-cancel', buttonStyle, 'Cancel');
    const ok = element('button', 'shell-open-ok', buttonStyle, 'OK');
    row.appendChild(cancel);
    row.appendChild(ok);
    box.appendChild(row);
    const finish = (value) => {
      overlay.remove();
      resolve(value);
    };
    const accept = () => {
      const path = input.value;
      if (path.trim() === '') finish(null);
      else finish(opts.multiple && !saving ? [path] : path);
    };
    ok.addEventListener('click', accept);
    cancel.addEventListener('click', () => finish(null));
    overlay.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') finish(null);
      else if (e.key === 'Enter') accept();
    });
    document.body.appendChild(overlay);
    input.focus();
  })));
}

// A tab that holds no session (a second tab, another browser) says how to get one. The notice
// heads the page and moves the connection bar down instead of covering it.
function showNoSession() {
  whenBody().then(() => {
    if (document.getElementById('shell-session-notice')) return;
    const notice = element('div', 'shell-session-notice',
      'position:relative;flex:none;z-index:10001;padding:10px 16px;background:#5a1d1d;' +
      'color:#fff;font:14px sans-serif;text-align:center',
      'This tab is not connected to Korvath. Each address Korvath prints opens one tab once. For a ' +
      'fresh address, run ');
    notice.appendChild(element('code', null, 'font:13px monospace;padding:0 4px;background:rgba(0,0,0,0.3)',
      'kill -USR1 PID'));
    notice.appendChild(document.createTextNode(' in a terminal, PID being the process number Korvath ' +
      'printed when it started, then open the address it prints.'));
    document.body.prepend(notice);
  });
}

// The back end asks for a folder (no native window here): answer through the picker.
internal.set('shell:pick-folder', (payload) => {
  const request = payload && payload.request;
  pathPicker({ title: payload && payload.title, directory: true }, false)
    .then((path) => call('shell:pick-folder-answer', { request, path }))
    .catch(report);
});

const dialog = {
  ask: (message, options) => question('ask', message, options),
  confirm: (message, options) => question('confirm', message, options),
  message: (message, options) => question('message', message, options),
  open: (options) => pathPicker(options, false),
  save: (options) => pathPicker(options, true),
};

publish(dialog);
