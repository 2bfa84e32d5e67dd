// The client object a plugin's main script receives as `client`: one per plugin instance, bound
// to the plugin's id and registry entry. Every registration lands in the entry, where the host
// dispatches from and what a reload or an unload empties. Once its instance has ended (the
// plugin was disabled, reloaded or removed) a client registers nothing more: code the old
// instance left running (a document listener, say) cannot reach the plugin's next instance
// or a disabled entry. The page's single script thread.

import { invoke } from './modules/core/shell.js';
import { enabledPlugins } from './modules/plugin-registry.js';
import { listUnder, ownValue } from './modules/plugin-support.js';

// Up to 8 base-36 digits of a random number: the ids of triggers, timers and context actions.
function genId() {
  return Math.random().toString(36).slice(2, 10);
}

function removeFirst(list, item) {
  if (!Array.isArray(list)) return;
  const at = list.indexOf(item);
  if (at >= 0) list.splice(at, 1);
}

function removeFirstWithId(list, id) {
  const at = list.findIndex((record) => record.id === id);
  if (at >= 0) list.splice(at, 1);
}

function guarded(pluginId, what, fn, ...args) {
  try {
    fn(...args);
  } catch (error) {
    console.error(`[${pluginId}] ${what}`, error);
  }
}

function sendCommand(command) {
  invoke('send_command', { command }).catch(() => {});
}

// What an ended client's handles do: nothing.
const NO_HANDLE = Object.freeze({ remove() {} });

function makeTimers(pluginId, entry, live) {
  return {
    // A timer needs a positive interval: without one it would fire at the page's shortest
    // delay, over and over for a repeating one.
    create(opts = {}) {
      const interval = Number(opts.interval);
      if (!(interval > 0)) throw new RangeError('timers.create needs a positive interval in milliseconds');
      if (!live()) return null;
      const id = genId();
      const repeat = opts.repeat === true;
      const fire = () => guarded(pluginId, 'timer error:', opts.action);
      let handle;
      if (repeat) {
        handle = setInterval(fire, interval);
      } else {
        handle = setTimeout(() => {
          removeFirstWithId(entry.timers, id);
          fire();
        }, interval);
      }
      entry.timers.push({ id, handle, repeat });
      return id;
    },
    remove(id) {
      const record = entry.timers.find((timer) => timer.id === id);
      if (!record) return;
      if (record.repeat) clearInterval(record.handle);
      else clearTimeout(record.handle);
      removeFirst(entry.timers, record);
    },
  };
}

function makeBus(pluginId, entry, live) {
  return {
    // Every subscriber of the topic, over all enabled plugins in registry order, the publisher
    // too.
    publish(topic, data) {
      for (const [subscriberId, subscriber] of enabledPlugins()) {
        const handlers = ownValue(subscriber.busSubscriptions, topic);
        if (!Array.isArray(handlers)) continue;
        for (const handler of [...handlers]) {
          guarded(subscriberId, `bus handler error on "${topic}":`, handler, data, pluginId);
        }
      }
    },
    subscribe(topic, handler) {
      if (live()) listUnder(entry.busSubscriptions, topic).push(handler);
    },
    unsubscribe(topic, handler) {
      removeFirst(ownValue(entry.busSubscriptions, topic), handler);
    },
  };
}

function makePanels(pluginId, entry, live) {
  let buttonsAdded = 0;
  return {
    register(opts) {
      if (live() && typeof window.__korvathRegisterPanel === 'function') window.__korvathRegisterPanel(pluginId, opts);
    },
    addTitlebarButton(opts = {}) {
      if (!live()) return NO_HANDLE;
      const id = typeof opts.id === 'string' && opts.id !== '' ? opts.id : `tbb-${buttonsAdded}`;
      buttonsAdded += 1;
      const record = {
        id,
        icon: opts.icon ?? '',
        title: opts.title ?? '',
        className: opts.className ?? '',
        onClick: typeof opts.onClick === 'function' ? opts.onClick : null,
      };
      entry.titlebarButtons.push(record);
      if (typeof window.__korvathRefreshTitlebarButtons === 'function') window.__korvathRefreshTitlebarButtons(pluginId);
      return {
        remove() {
          removeFirst(entry.titlebarButtons, record);
          const value = `${pluginId}::${id}`;
          for (const button of document.querySelectorAll('[data-titlebar-btn]')) {
            if (button.getAttribute('data-titlebar-btn') === value) button.remove();
          }
        },
      };
    },
    registerLayoutSnapshot(hooks = {}) {
      if (!live()) return;
      entry.layoutSnapshot = {
        get: typeof hooks.get === 'function' ? hooks.get : null,
        apply: typeof hooks.apply === 'function' ? hooks.apply : null,
      };
    },
  };
}

// A new client for the plugin `pluginId` whose registry entry is `entry`.
export function createClientApi(pluginId, entry) {
  // Whether this client's instance still runs: the entry holds it and is not disabled.
  const live = () => entry.client === client && !entry._disabled;
  const client = {
    send: sendCommand,
    sendSilent: sendCommand,
    echo(message) {
      if (typeof window.__korvathEcho === 'function') window.__korvathEcho(message);
    },
    on(event, handler) {
      if (live()) listUnder(entry.eventHandlers, event).push(handler);
    },
    off(event, handler) {
      removeFirst(ownValue(entry.eventHandlers, event), handler);
    },
    intercept: {
      outgoing(fn) {
        if (live()) entry.interceptors.outgoing.push(fn);
      },
      incoming(fn) {
        if (live()) entry.interceptors.incoming.push(fn);
      },
    },
    triggers: {
      create(opts = {}) {
        if (!live()) return null;
        const id = genId();
        entry.triggers.push({ id, pattern: opts.pattern, action: opts.action });
        return id;
      },
      remove(id) {
        removeFirstWithId(entry.triggers, id);
      },
    },
    timers: makeTimers(pluginId, entry, live),
    bus: makeBus(pluginId, entry, live),
    storage: {
      get: (key) => invoke('plugin_storage_get', { pluginId, key }),
      set: (key, value) => invoke('plugin_storage_set', { pluginId, key, value }),
      delete: (key) => invoke('plugin_storage_delete', { pluginId, key }),
    },
    panels: makePanels(pluginId, entry, live),
    commands: {
      register(opts) {
        if (live() && typeof window.__korvathRegisterCommand === 'function') window.__korvathRegisterCommand(pluginId, opts);
      },
    },
    contextActions: {
      register(opts = {}) {
        if (!live()) return NO_HANDLE;
        const action = {
          id: genId(),
          type: opts.type,
          label: opts.label,
          handler: typeof opts.handler === 'function' ? opts.handler : null,
          pluginId,
        };
        entry.contextActions.push(action);
        return { remove: () => removeFirst(entry.contextActions, action) };
      },
    },
    registerFunction(name, fn) {
      if (live()) entry.registeredFunctions[name] = fn;
    },
    invoke: (command, args) => invoke(command, args ?? {}),
    room: {},
    char: {},
    group: {},
  };
  return client;
}
