// The part of the page interface window.__SHELL__ that both modes share: calls and their
// replies, events and their listeners, and publishing the interface. Not a script of its own:
// the shell runs it inside one function, followed by the part of its mode (shell/window.js or
// shell/browser.js), before any page script. A mode part defines `transport.send(text)` (false
// once the bridge is gone) and `dialog`, feeds what the back end delivers to `receiveBatch`, and
// ends with `publish(dialog)`.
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

// One event: it reaches every handler registered for its name (the shell's own events stay
// inside the shell). An event of the session replay reaches them marked `replayed`: the
// state the page attaches to, not news.
function deliver(name, payload, replayed) {
  const own = internal.get(name);
  if (own) {
    own(payload);
    return;
  }
  const handlers = listeners.get(name);
  if (!handlers) return;
  for (const [id, handler] of [...handlers]) {
    try {
      handler({ event: name, id, payload, replayed });
    } catch (error) {
      report(error);
    }
  }
}

// A received line's payload from its short form [line_id, [[text, fg, bg, flags, clickable
// part?], ...]] (flags: bold 1, italic 2, underline 4): the object the back end wrote, with its
// keys in the same order.
function linePayload([lineId, segments]) {
  return {
    type: 'line',
    line_id: lineId,
    segments: segments.map(([text, fg, bg, flags, interactable]) => {
      const segment = { text, fg, bg, bold: (flags & 1) !== 0, italic: (flags & 2) !== 0, underline: (flags & 4) !== 0 };
      if (interactable !== undefined) segment.interactable = interactable;
      return segment;
    }),
  };
}

// One message from the back end: a reply settles its call; an event is delivered, and so is
// each of the `payloads` of a run of events of one name, or each of its `lines` in their short
// form, in order, as if each had come alone.
function receive(msg) {
  if (msg === null || typeof msg !== 'object') return;
  if (typeof msg.event === 'string') {
    if (Array.isArray(msg.lines)) {
      for (const line of msg.lines) deliver(msg.event, linePayload(line), false);
    } else if (Array.isArray(msg.payloads)) {
      for (const payload of msg.payloads) deliver(msg.event, payload, false);
    } else {
      deliver(msg.event, msg.payload, msg.replayed === true);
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

function publish(dialog) {
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({
      core: Object.freeze({ invoke: call }),
      event: Object.freeze({ listen, once, emit }),
      dialog: Object.freeze(dialog),
    }),
  });
}
