// Plugin host entry points used by the page: the plugin registry and the walks that pass
// received lines, typed commands, GMCP messages and menu lookups through the plugins'
// registrations. Runs on the page's single script thread; every walk is synchronous. Plugins
// reach the registry and the context actions as window globals (modules/globals.js).
//
// This build loads no plugins, so the registry stays empty and every walk passes its value
// through unchanged. The walks already follow the registry entry layout (`interceptors`,
// `eventHandlers`, `triggers`, `contextActions`, `client`) that plugin loading fills.

// Plugin id -> registry entry, in the order the plugins were loaded.
export const pluginRegistry = {};

function registryEntries() {
  return Object.entries(pluginRegistry);
}

// Loads the installed plugins; none are loaded in this build.
export async function loadAllPlugins() {}

// Passes a received line {text, segments} through every incoming interceptor. Null or false
// drops the line (answers null), undefined keeps the current value, anything else replaces it.
export function runIncomingInterceptors(data) {
  let current = data;
  for (const [id, entry] of registryEntries()) {
    for (const interceptor of entry.interceptors?.incoming ?? []) {
      let result;
      try {
        result = interceptor(current);
      } catch (error) {
        console.error(`[${id}] incoming interceptor error:`, error);
        continue;
      }
      if (result === null || result === false) return null;
      if (result !== undefined) current = result;
    }
  }
  return current;
}

// Passes a command text through every outgoing interceptor. Null or false suppresses it
// (answers null), a text replaces it, any other result is ignored.
export function runOutgoingInterceptors(command) {
  let current = command;
  for (const [id, entry] of registryEntries()) {
    for (const interceptor of entry.interceptors?.outgoing ?? []) {
      let result;
      try {
        result = interceptor(current);
      } catch (error) {
        console.error(`[${id}] outgoing interceptor error:`, error);
        continue;
      }
      if (result === null || result === false) return null;
      if (typeof result === 'string') current = result;
    }
  }
  return current;
}

function triggerMatches(pattern, text) {
  if (pattern instanceof RegExp) return pattern.test(text);
  if (typeof pattern === 'string') return text.includes(pattern);
  return false;
}

// Hands a shown line to every plugin's line handlers, then to its programmatic triggers.
export function dispatchLineEvent(text, segments) {
  for (const [id, entry] of registryEntries()) {
    for (const handler of entry.eventHandlers?.line ?? []) {
      try {
        handler({ text, segments });
      } catch (error) {
        console.error(`[${id}] line handler error:`, error);
      }
    }
    for (const trigger of entry.triggers ?? []) {
      try {
        if (triggerMatches(trigger.pattern, text)) trigger.action(text);
      } catch (error) {
        console.error(`[${id}] trigger error:`, error);
      }
    }
  }
}

const ROOM_MODULE = 'room.info';
const CHARACTER_MODULES = new Set(['char.vitals', 'char.info']);

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Updates the loaded plugins' room and character caches, then calls every GMCP handler.
export function dispatchGmcpEvent(module, data) {
  const entries = registryEntries();
  const cacheKey = module === ROOM_MODULE ? 'room' : CHARACTER_MODULES.has(module) ? 'char' : null;
  if (cacheKey && isPlainObject(data)) {
    for (const [, entry] of entries) {
      const client = entry.client;
      if (!client) continue;
      if (!isPlainObject(client[cacheKey])) client[cacheKey] = {};
      Object.assign(client[cacheKey], data);
    }
  }
  for (const [id, entry] of entries) {
    for (const handler of entry.eventHandlers?.gmcp ?? []) {
      try {
        handler({ module, data });
      } catch (error) {
        console.error(`[${id}] gmcp handler error:`, error);
      }
    }
  }
}

// Every context action that plugins registered for one entity kind, registry order first.
export function getContextActions(kind) {
  const actions = [];
  for (const [, entry] of registryEntries()) {
    for (const action of entry.contextActions ?? []) {
      if (action.type === kind) actions.push(action);
    }
  }
  return actions;
}
