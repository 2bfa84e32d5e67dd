#include "shell/shell_script.h"

#include <algorithm>
#include <cctype>

namespace korvath::shell {
namespace {

// Replies, events, listeners and calls: the part every transport shares. The
// transport part defines `transport.send(text)` (false once the bridge is gone) and
// `dialog`, and feeds incoming messages to `receive`.
constexpr std::string_view kCore = R"JS(
  'use strict';
  if (window.__SHELL__) return;

  const MAX_MESSAGE = 16 * 1024 * 1024;
  const pending = new Map();
  const listeners = new Map();
  const internal = new Map();
  let nextCall = 1;
  let nextListener = 1;

  function report(error) {
    if (typeof window.reportError === 'function') window.reportError(error);
    else console.error(error);
  }

  // One message from the back end: a reply settles its call, an event reaches every
  // handler registered for its name (the shell's own events stay inside the shell).
  function receive(msg) {
    if (msg === null || typeof msg !== 'object') return;
    if (typeof msg.event === 'string') {
      const own = internal.get(msg.event);
      if (own) {
        own(msg.payload);
        return;
      }
      const handlers = listeners.get(msg.event);
      if (!handlers) return;
      for (const [id, handler] of [...handlers]) {
        try {
          handler({ event: msg.event, id, payload: msg.payload });
        } catch (error) {
          report(error);
        }
      }
      return;
    }
    const waiter = pending.get(msg.id);
    if (!waiter) return;
    pending.delete(msg.id);
    if ('ok' in msg) waiter.resolve(msg.ok);
    else waiter.reject(msg.err);
  }

  // What the back end delivers: an array of messages, in the order they were produced.
  // Until the page's own scripts have run, batches wait for them: an attaching page is
  // first sent the session so far, and its listeners must be in place to show it.
  let held = document.readyState === 'loading' ? [] : null;
  if (held) {
    document.addEventListener('DOMContentLoaded', () => setTimeout(() => {
      const batches = held;
      held = null;
      for (const batch of batches) receiveBatch(batch);
    }, 0), { once: true });
  }

  function receiveBatch(batch) {
    if (!Array.isArray(batch)) return;
    if (held) {
      held.push(batch);
      return;
    }
    for (const msg of batch) receive(msg);
  }

  function failAll(reason) {
    for (const waiter of pending.values()) waiter.reject(reason);
    pending.clear();
  }

  function call(cmd, args) {
    const id = nextCall++;
    const envelope = { id, cmd: String(cmd) };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) envelope.bytes = true;
    else envelope.args = args === undefined || args === null ? {} : args;
    return new Promise((resolve, reject) => {
      let text;
      try {
        text = JSON.stringify(envelope);
      } catch (error) {
        reject(String(error));
        return;
      }
      // The back end reads at most 16 MiB of UTF-8 per message.
      if (text.length > MAX_MESSAGE / 3 && new Blob([text]).size > MAX_MESSAGE) {
        reject('The call is larger than 16 MiB');
        return;
      }
      pending.set(id, { resolve, reject });
      if (!transport.send(text)) {
        pending.delete(id);
        reject('The connection to Korvath is closed');
      }
    });
  }

  function listen(name, handler) {
    if (typeof handler !== 'function') return Promise.reject('The event handler must be a function');
    const id = nextListener++;
    const key = String(name);
    if (!listeners.has(key)) listeners.set(key, new Map());
    listeners.get(key).set(id, handler);
    return Promise.resolve(() => {
      const handlers = listeners.get(key);
      if (!handlers) return;
      handlers.delete(id);
      if (handlers.size === 0) listeners.delete(key);
    });
  }

  function once(name, handler) {
    let unlisten = null;
    let fired = false;
    const registered = listen(name, (event) => {
      if (fired) return;
      fired = true;
      if (unlisten) unlisten();
      handler(event);
    });
    return registered.then((fn) => {
      unlisten = fn;
      if (fired) fn();
      return fn;
    });
  }

  // Emits to this page's own listeners (the page is the only window).
  function emit(name, payload) {
    return new Promise((resolve) => {
      setTimeout(() => {
        receive({ event: String(name), payload: payload === undefined ? null : payload });
        resolve();
      }, 0);
    });
  }

  function dialogOptions(options) {
    if (typeof options === 'string') return { title: options };
    return options && typeof options === 'object' ? options : {};
  }
)JS";

constexpr std::string_view kWindowTransport = R"JS(
  window.webkit.messageHandlers.korvath.postMessage(JSON.stringify({ attach: '' }));
  const transport = {
    send(text) {
      window.webkit.messageHandlers.korvath.postMessage(text);
      return true;
    },
  };
  Object.defineProperty(window, '__SHELL_RECEIVE__', {
    value: receiveBatch,
  });

  function question(kind, message, options) {
    const opts = dialogOptions(options);
    return call('shell:dialog.' + kind, { ...opts, message: String(message) });
  }

  const dialog = {
    ask: (message, options) => question('ask', message, options),
    confirm: (message, options) => question('confirm', message, options),
    message: (message, options) => question('message', message, options),
    open: (options) => call('shell:dialog.open', dialogOptions(options)),
    save: (options) => call('shell:dialog.save', dialogOptions(options)),
  };
)JS";

// The browser transport opens with `const handoff = '...';`: the session secret on the
// one load that used the launch token, empty on every other load.
constexpr std::string_view kBrowserTransport = R"JS(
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
  const socket = secret ? new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/bridge') : null;
  if (socket) {
    socket.onopen = () => {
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
    socket.onclose = (e) => {
      closed = true;
      failAll('The connection to Korvath was closed');
      if (e.code === 1008) showNoSession();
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

  // A tab that holds no session (a second tab, another browser) says how to get one.
  function showNoSession() {
    whenBody().then(() => {
      if (document.getElementById('shell-session-notice')) return;
      document.body.appendChild(element('div', 'shell-session-notice',
        'position:fixed;top:0;left:0;right:0;z-index:2147483647;padding:10px 16px;background:#5a1d1d;' +
        'color:#fff;font:14px sans-serif;text-align:center',
        'This tab is not connected to Korvath. Each address Korvath prints opens one tab once; for a ' +
        'fresh address press Enter in the terminal where korvath runs, or send it SIGUSR1.'));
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
)JS";

constexpr std::string_view kPublish = R"JS(
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({
      core: Object.freeze({ invoke: call }),
      event: Object.freeze({ listen, once, emit }),
      dialog: Object.freeze(dialog),
    }),
  });
)JS";

}  // namespace

std::string shell_script(Transport transport, std::string_view handoff) {
  std::string script = "(() => {";
  script += kCore;
  if (transport == Transport::Window) {
    script += kWindowTransport;
  } else {
    const bool plain = std::all_of(handoff.begin(), handoff.end(),
                                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    script += "  const handoff = '";
    if (plain) script += handoff;
    script += "';";
    script += kBrowserTransport;
  }
  script += kPublish;
  script += "})();\n";
  return script;
}

std::string with_shell_script(std::string_view html, Transport transport, std::string_view handoff) {
  std::size_t insert_at = 0;
  for (std::size_t pos = html.find('<'); pos != std::string_view::npos; pos = html.find('<', pos + 1)) {
    std::string_view rest = html.substr(pos + 1);
    if (rest.size() < 5) break;
    bool head = true;
    for (std::size_t i = 0; i < 4; ++i) {
      if (std::tolower(static_cast<unsigned char>(rest[i])) != "head"[i]) head = false;
    }
    if (!head || !(rest[4] == '>' || std::isspace(static_cast<unsigned char>(rest[4])))) continue;
    std::size_t close = html.find('>', pos);
    if (close != std::string_view::npos) insert_at = close + 1;
    break;
  }
  std::string out;
  out.reserve(html.size() + 16384);
  out.append(html.substr(0, insert_at));
  out += "<script>";
  out += shell_script(transport, handoff);
  out += "</script>";
  out.append(html.substr(insert_at));
  return out;
}

}  // namespace korvath::shell
