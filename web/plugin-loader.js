// The plugin host: the plugin registry, loading plugins in the back end's listing order, their
// panels, scoped stylesheets and main scripts, the walks that pass received lines, typed
// commands, GMCP messages, RunScript calls and menu lookups through the enabled plugins'
// registrations, and enabling, disabling and hot reloading one plugin. A plugin that starts
// while connected gets the last message of each GMCP package at once, as if it had just
// arrived. Runs on the page's single script thread; the walks are synchronous and guard every
// call into plugin code, so one plugin's failure never stops another. Loads and reloads of one
// plugin run one after another.

import { invoke, listen } from './modules/core/shell.js';
import {
  attrSelector, orderedMap, ownValue, scopeCss, wrapPluginScript,
} from './modules/plugin-support.js';
import { compareSemver } from './modules/semver.js';
import { enabledPlugins, pluginRegistry, setDisabled } from './modules/plugin-registry.js';
import { createClientApi } from './plugin-api.js';

const DOCK_ZONES = new Set(['top', 'bottom', 'left', 'right', 'input-top']);

// Per plugin id, the end of its chain of loads and reloads.
const pluginChains = orderedMap();

// Per plugin id, where its panel was when its last reload failed.
const placesOfFailedReloads = orderedMap();

let appVersionOnce = null;

// The last GMCP message of each package since the connection opened, least recently updated
// first; a game that invents package names keeps no more than MAX_GMCP_PACKAGES.
const lastGmcp = new Map();
const MAX_GMCP_PACKAGES = 64;

// The layout operation `name` when the layout is present and offers it, else null.
function layoutOp(name) {
  const layout = window.__korvathLayout;
  return layout && typeof layout[name] === 'function' ? layout[name] : null;
}

// Runs `work` after every earlier load or reload of the same plugin has ended.
function serialized(pluginId, work) {
  const previous = ownValue(pluginChains, pluginId) ?? Promise.resolve();
  const run = previous.then(work);
  pluginChains[pluginId] = run.catch(() => {});
  return run;
}

function emptyEntry(manifest) {
  const eventHandlers = orderedMap();
  eventHandlers.line = [];
  eventHandlers.gmcp = [];
  return {
    manifest,
    client: null,
    scriptEl: null,
    panelEl: null,
    registeredFunctions: orderedMap(),
    interceptors: { outgoing: [], incoming: [] },
    eventHandlers,
    busSubscriptions: orderedMap(),
    timers: [],
    triggers: [],
    contextActions: [],
    titlebarButtons: [],
  };
}

// Whether `entry` is still the running instance of the plugin (not replaced nor unloaded).
function isCurrent(pluginId, entry) {
  return ownValue(pluginRegistry, pluginId) === entry && !entry._disabled;
}

function appVersion() {
  if (!appVersionOnce) appVersionOnce = invoke('get_app_version').then(String, () => '0.0.0');
  return appVersionOnce;
}

// Applies the version rule: a plugin that needs a newer client gets its manifest marked
// `_versionBlocked`. Answers whether the plugin may run.
async function passesVersionRule(manifest) {
  const needed = manifest.minClientVersion;
  if (typeof needed !== 'string' || needed === '') return true;
  const running = await appVersion();
  if (compareSemver(running, needed) !== -1) return true;
  console.warn(`[${manifest.id}] Requires Korvath v${needed} but running v${running} — skipping`);
  manifest._versionBlocked = true;
  return false;
}

function pluginElement(attribute, pluginId) {
  return document.querySelector(attrSelector(attribute, pluginId));
}

function newPanelContainer(pluginId, hidden) {
  const container = document.createElement('div');
  container.className = 'plugin-panel-content';
  container.setAttribute('data-plugin-panel', pluginId);
  container.setAttribute('data-plugin', pluginId);
  if (hidden) container.style.display = 'none';
  document.body.appendChild(container);
  return container;
}

async function readPluginFile(pluginId, fileName) {
  return invoke('get_plugin_file', { pluginId, fileName });
}

// Reads the panel's markup and stylesheet and puts them in the plugin's container, made hidden
// at the end of the page when it has none. A panel that cannot be read is left out.
async function loadPanel(pluginId, entry, panel) {
  let html;
  try {
    html = await readPluginFile(pluginId, panel.html);
  } catch (error) {
    console.error(`[${pluginId}] Failed to load panel:`, error);
    return;
  }
  let css = '';
  if (panel.css) css = await readPluginFile(pluginId, panel.css).catch(() => '');
  if (!isCurrent(pluginId, entry)) return;
  const container = pluginElement('data-plugin-panel', pluginId) ?? newPanelContainer(pluginId, true);
  if (css) {
    let style = pluginElement('data-plugin-style', pluginId);
    if (!style) {
      style = document.createElement('style');
      style.setAttribute('data-plugin-style', pluginId);
      document.head.appendChild(style);
    }
    style.textContent = scopeCss(css, pluginId);
  }
  // The plugin's own markup: plugins are trusted page code.
  container.innerHTML = html;
  entry.panelEl = container;
}

// Runs a plugin's main script with its entry's client, replacing any earlier script element.
export function injectScript(pluginId, text) {
  const entry = ownValue(pluginRegistry, pluginId);
  if (!entry) return;
  entry.scriptEl?.remove();
  const script = document.createElement('script');
  script.setAttribute('data-plugin', pluginId);
  script.textContent = wrapPluginScript(pluginId, text);
  entry.scriptEl = script;
  document.body.appendChild(script);
}

// A new client for the entry, its caches filled from the GMCP messages seen so far.
function startClient(pluginId, entry) {
  entry.client = createClientApi(pluginId, entry);
  for (const [module, data] of lastGmcp) updateCache(entry.client, module, data);
}

// Runs the main script, then hands the plugin's GMCP handlers the messages seen so far.
function runMainScript(pluginId, entry, text) {
  injectScript(pluginId, text);
  for (const [module, data] of lastGmcp) callGmcpHandlers(pluginId, entry, module, data);
}

// Panel and main script of a running entry, in that order.
async function startInstance(pluginId, entry) {
  const { manifest } = entry;
  startClient(pluginId, entry);
  if (manifest.panel) await loadPanel(pluginId, entry, manifest.panel);
  if (!isCurrent(pluginId, entry)) return;
  let text;
  try {
    text = await readPluginFile(pluginId, manifest.main || 'index.js');
  } catch (error) {
    console.error(`[${pluginId}] Failed to load main script:`, error);
    return;
  }
  if (isCurrent(pluginId, entry)) runMainScript(pluginId, entry, text);
}

async function loadPlugin(manifest) {
  const runs = await passesVersionRule(manifest);
  const entry = emptyEntry(manifest);
  pluginRegistry[manifest.id] = entry;
  if (runs) await startInstance(manifest.id, entry);
}

// Ends the running instance: script, client timers and every registration.
function endInstance(entry) {
  entry.scriptEl?.remove();
  entry.scriptEl = null;
  for (const timer of entry.timers ?? []) {
    if (timer.repeat) clearInterval(timer.handle);
    else clearTimeout(timer.handle);
  }
  const fresh = emptyEntry(entry.manifest);
  for (const key of ['timers', 'eventHandlers', 'interceptors', 'busSubscriptions', 'triggers',
    'registeredFunctions', 'contextActions', 'titlebarButtons']) {
    entry[key] = fresh[key];
  }
  delete entry.layoutSnapshot;
}

// Removes the plugin's panel container, its docked and floating windows and its stylesheet.
function removePanelElements(pluginId, entry) {
  entry.panelEl?.remove();
  entry.panelEl = null;
  for (const attribute of ['data-plugin-panel', 'data-dock-window', 'data-floating', 'data-plugin-style']) {
    for (const element of document.querySelectorAll(attrSelector(attribute, pluginId))) element.remove();
  }
}

function panelPlace(pluginId) {
  const getZone = layoutOp('getPluginZone');
  const getIndex = layoutOp('getPanelIndex');
  const floating = layoutOp('isFloating');
  const zone = getZone ? getZone(pluginId) : null;
  const index = zone && getIndex ? getIndex(pluginId, zone) : -1;
  return { zone, index, floating: floating ? Boolean(floating(pluginId)) : false };
}

// Floats the panel, or docks it right when the layout cannot float.
function floatOrDockRight(pluginId) {
  const float = layoutOp('floatPanel');
  const add = layoutOp('addPanelToZone');
  if (float) float(pluginId);
  else if (add) add(pluginId, 'right');
}

// Puts the panel back where it was; one that was neither docked nor floating floats when
// `showUnplaced` is set and otherwise stays off screen.
function restorePlace(pluginId, place, showUnplaced) {
  const add = layoutOp('addPanelToZone');
  if (place.floating && layoutOp('floatPanel')) layoutOp('floatPanel')(pluginId);
  else if (place.zone && add) add(pluginId, place.zone, place.index === -1 ? undefined : { index: place.index });
  else if (showUnplaced) floatOrDockRight(pluginId);
}

async function readManifest(pluginId) {
  const manifest = JSON.parse(await readPluginFile(pluginId, 'manifest.json'));
  if (!manifest || typeof manifest !== 'object' || Array.isArray(manifest)) throw new Error('manifest.json is not an object');
  if (!manifest.main) manifest.main = 'index.js';
  return manifest;
}

async function reloadNow(pluginId, showUnplaced) {
  const entry = ownValue(pluginRegistry, pluginId);
  if (!entry || entry._disabled) return;
  endInstance(entry);
  // A reload that failed earlier took the panel off screen: its place then is the one to keep.
  const place = ownValue(placesOfFailedReloads, pluginId) ?? panelPlace(pluginId);
  removePanelElements(pluginId, entry);
  entry.client = null;
  try {
    const manifest = await readManifest(pluginId);
    if (!isCurrent(pluginId, entry)) return;
    entry.manifest = manifest;
    if (!(await passesVersionRule(manifest)) || !isCurrent(pluginId, entry)) return;
    startClient(pluginId, entry);
    if (manifest.panel) await loadPanel(pluginId, entry, manifest.panel);
    if (!isCurrent(pluginId, entry)) return;
    const text = await readPluginFile(pluginId, manifest.main);
    if (!isCurrent(pluginId, entry)) return;
    runMainScript(pluginId, entry, text);
  } catch (error) {
    console.error(`[${pluginId}] hot reload failed:`, error);
    placesOfFailedReloads[pluginId] = place;
    return;
  }
  delete placesOfFailedReloads[pluginId];
  if (entry.panelEl && window.__korvathLayout) restorePlace(pluginId, place, showUnplaced);
  console.log(`[${pluginId}] hot reloaded`);
}

// Reloads a running plugin from its files, keeping its panel's place (a panel that was off
// screen comes back floating). A disabled or unknown id does nothing; a failure leaves the
// plugin torn down until a later reload succeeds.
export function reloadPlugin(pluginId) {
  return serialized(pluginId, () => reloadNow(pluginId, true));
}

// Stops the plugin and removes its panel, stylesheet and registrations; the entry stays, marked
// disabled, and the layout keeps its record of the panel's place.
export function unloadPlugin(pluginId) {
  const entry = ownValue(pluginRegistry, pluginId);
  if (!entry) return;
  endInstance(entry);
  removePanelElements(pluginId, entry);
  setDisabled(entry, true);
  entry.client = null;
}

// Loads a disabled plugin from its entry's manifest and floats its panel.
export function enablePlugin(pluginId) {
  return serialized(pluginId, async () => {
    const entry = ownValue(pluginRegistry, pluginId);
    if (!entry) return;
    setDisabled(entry, false);
    entry.manifest._disabled = false;
    delete entry.manifest._versionBlocked;
    await loadPlugin(entry.manifest);
    const loaded = ownValue(pluginRegistry, pluginId);
    if (loaded?.panelEl && window.__korvathLayout && !loaded.manifest.panel?.no_dock) floatOrDockRight(pluginId);
  });
}

async function disabledIds() {
  try {
    const settings = await invoke('get_settings');
    return Array.isArray(settings?.disabled_plugins) ? settings.disabled_plugins : [];
  } catch {
    return [];
  }
}

async function handleListed(manifest, disabled) {
  const id = manifest.id;
  manifest._disabled = disabled.includes(id);
  const existing = ownValue(pluginRegistry, id);
  if (existing && existing.client) {
    if (!manifest._disabled) {
      // Loading the list again (after an install) places no panel: one off screen stays so.
      await reloadNow(id, false);
      return;
    }
    unloadPlugin(id);
  }
  if (!manifest._disabled) {
    await loadPlugin(manifest);
    return;
  }
  const entry = emptyEntry(manifest);
  setDisabled(entry, true);
  pluginRegistry[id] = entry;
}

// Loads every installed plugin in listing order, one after another; plugins already running
// are reloaded in place. No panel is placed: a new plugin's panel waits to be shown. Never
// fails: problems go to the console.
export async function loadAllPlugins() {
  let manifests;
  try {
    manifests = await invoke('get_plugins');
  } catch (error) {
    console.error('Failed to load plugins:', error);
    return;
  }
  const disabled = await disabledIds();
  for (const manifest of Array.isArray(manifests) ? manifests : []) {
    try {
      await serialized(manifest.id, () => handleListed(manifest, disabled));
    } catch (error) {
      console.error(`[${manifest?.id}] Failed to load plugin:`, error);
    }
  }
}

// A panel made or refilled by a running plugin, placed at once: docked in a named zone, else
// floating.
export function registerPanel(pluginId, opts = {}) {
  const entry = ownValue(pluginRegistry, pluginId);
  if (!entry) return;
  const container = pluginElement('data-plugin-panel', pluginId) ?? newPanelContainer(pluginId, false);
  // The plugin's own markup: plugins are trusted page code.
  if (typeof opts.html === 'string' && opts.html !== '') container.innerHTML = opts.html;
  entry.panelEl = container;
  if (!window.__korvathLayout) return;
  const add = layoutOp('addPanelToZone');
  if (DOCK_ZONES.has(opts.dock) && add) add(pluginId, opts.dock);
  else floatOrDockRight(pluginId);
}

// Passes a received line {text, segments} through every incoming interceptor. Null or false
// drops the line (answers null), undefined keeps the current value, anything else replaces it.
export function runIncomingInterceptors(data) {
  let current = data;
  for (const [id, entry] of enabledPlugins()) {
    const interceptors = entry.interceptors?.incoming;
    for (const interceptor of interceptors?.length ? [...interceptors] : []) {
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
  for (const [id, entry] of enabledPlugins()) {
    for (const interceptor of [...(entry.interceptors?.outgoing ?? [])]) {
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
  for (const [id, entry] of enabledPlugins()) {
    // The entry's handler map has no prototype, so a plain read finds only its own list.
    const handlers = entry.eventHandlers?.line;
    for (const handler of Array.isArray(handlers) && handlers.length ? [...handlers] : []) {
      try {
        handler({ text, segments });
      } catch (error) {
        console.error(`[${id}] line handler error:`, error);
      }
    }
    const triggers = entry.triggers;
    for (const trigger of triggers?.length ? [...triggers] : []) {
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

// Copies a room or character message's own fields onto the client's cache as plain data: a
// field named "__proto__" stays a field and never replaces the cache's prototype.
function updateCache(client, module, data) {
  const cacheKey = module === ROOM_MODULE ? 'room' : CHARACTER_MODULES.has(module) ? 'char' : null;
  if (!cacheKey || !isPlainObject(data)) return;
  if (!isPlainObject(client[cacheKey])) client[cacheKey] = {};
  const cache = client[cacheKey];
  for (const key of Object.keys(data)) {
    Reflect.defineProperty(cache, key, { value: data[key], writable: true, enumerable: true, configurable: true });
  }
}

function callGmcpHandlers(pluginId, entry, module, data) {
  for (const handler of [...(ownValue(entry.eventHandlers, 'gmcp') ?? [])]) {
    try {
      handler({ module, data });
    } catch (error) {
      console.error(`[${pluginId}] gmcp handler error:`, error);
    }
  }
}

// Forgets the GMCP messages of a connection that ended.
export function forgetGmcp() {
  lastGmcp.clear();
}

// Keeps the message as its package's last, updates the enabled plugins' room and character
// caches, then calls every GMCP handler.
export function dispatchGmcpEvent(module, data) {
  lastGmcp.delete(module);
  lastGmcp.set(module, data);
  if (lastGmcp.size > MAX_GMCP_PACKAGES) lastGmcp.delete(lastGmcp.keys().next().value);
  const enabled = enabledPlugins();
  for (const [, entry] of enabled) {
    if (entry.client) updateCache(entry.client, module, data);
  }
  for (const [id, entry] of enabled) callGmcpHandlers(id, entry, module, data);
}

// Calls the function that the first plugin in registry order registered under exactly this
// name; no other plugin is asked.
export function dispatchRunScript(functionName) {
  for (const [id, entry] of enabledPlugins()) {
    const fn = ownValue(entry.registeredFunctions, functionName);
    if (fn === undefined) continue;
    try {
      fn();
    } catch (error) {
      console.error(`[${id}] RunScript "${functionName}" error:`, error);
    }
    return;
  }
  console.warn(`RunScript: no plugin registered function "${functionName}"`);
}

// Every context action that plugins registered for one entity kind, registry order first.
export function getContextActions(kind) {
  const actions = [];
  for (const [, entry] of enabledPlugins()) {
    for (const action of entry.contextActions ?? []) {
      if (action.type === kind) actions.push(action);
    }
  }
  return actions;
}

// The host's event listeners: changed plugin files reload their plugin, RunScript actions call
// the plugins' functions.
export function initPluginHost() {
  listen('plugin-changed', ({ payload }) => {
    if (typeof payload?.plugin_id === 'string') reloadPlugin(payload.plugin_id);
  });
  listen('run-script', ({ payload }) => {
    if (typeof payload?.function_name === 'string') dispatchRunScript(payload.function_name);
  });
}

export { pluginRegistry };
