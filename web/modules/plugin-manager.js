// The plugin manager, the Plugins section of the settings window: one card per plugin of the
// registry with its enable switch and its Show, Reload and Remove buttons, and "+ Install" from
// a folder. It keeps no state: every drawing starts from the registry and the stored settings
// (`disabled_plugins`). What went wrong is written to the output and shown on the card acted on
// (or in the section, for an install). The page's single script thread.

import { el } from './core/dom.js';
import { invoke, openDialog } from './core/shell.js';
import { settingsStore } from './core/settings-store.js';
import { unhidePanel } from '../layout-manager.js';
import { appendSystemMessage } from './output-view.js';
import { clearSettingsNotice, reportInSettings } from './settings-notice.js';
import {
  enablePlugin, loadAllPlugins, pluginRegistry, reloadPlugin, unloadPlugin,
} from '../plugin-loader.js';

// Told after a plugin was enabled, disabled, reloaded or removed: the settings window
// redraws its sidebar, whose plugin sections follow the registry.
let pluginSetChanged = () => {};
export function onPluginSetChanged(listener) {
  pluginSetChanged = listener;
}

// Told when "Show" is pressed for a plugin whose panel lives in the settings window: the window
// shows that plugin's section.
let showPluginSection = () => {};
export function onShowPluginSection(listener) {
  showPluginSection = listener;
}

export const PLUGIN_AVATAR_COLORS = [
  '#e0943a', '#44cc44', '#4488cc', '#cc44cc', '#cc8844', '#44cccc', '#8844cc', '#cc4488', '#88cc44', '#4444cc',
];

// The avatar colour of a text: a 31-multiplier hash over its UTF-16 code units in 32-bit
// two's complement, its magnitude modulo 10.
export function pluginAvatarColor(text) {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return PLUGIN_AVATAR_COLORS[Math.abs(h) % 10];
}

// The name a plugin is shown by: its manifest name, else its id.
export function shownName(manifest, id) {
  return typeof manifest?.name === 'string' && manifest.name !== '' ? manifest.name : String(id);
}

// Built-in plugins first, then the others, each group by name in the locale's order; equal
// names keep registry order.
export function managerOrder(entries) {
  const isBuiltin = ([, entry]) => entry.manifest.builtin === true;
  const nameOf = ([, entry]) => (typeof entry.manifest.name === 'string' ? entry.manifest.name : '');
  return [...entries].sort((a, b) => (isBuiltin(b) - isBuiltin(a)) || nameOf(a).localeCompare(nameOf(b)));
}

function disabledList(settings) {
  return Array.isArray(settings?.disabled_plugins) ? settings.disabled_plugins : [];
}

// The card of the plugin, where messages about it are shown; null when it is not drawn.
function cardBody(id) {
  return document.querySelector(`#plugin-manager-list [data-plugin-toggle="${CSS.escape(id)}"]`)
    ?.closest('.plugin-card-body') ?? null;
}

function sectionOf() {
  return document.getElementById('plugins-section');
}

function layoutOp(name) {
  const layout = window.__korvathLayout;
  return layout && typeof layout[name] === 'function' ? layout[name] : null;
}

// Sets or clears the id in the stored disabled list.
function storeDisabled(id, disabled) {
  return settingsStore().update((settings) => {
    const list = disabledList(settings).filter((other) => other !== id);
    if (disabled) list.push(id);
    settings.disabled_plugins = list;
  });
}

async function toggle(input, id, entry) {
  const enabling = input.checked;
  const name = shownName(entry.manifest, id);
  if (!enabling) {
    const question = entry.manifest.builtin === true
      ? `"${name}" is a core built-in plugin. Disabling it may prevent GMCP data (vitals, room info, etc.) `
        + 'from being received and could cause other features to stop working.'
      : `Are you sure you want to disable "${name}"?`;
    if (!window.confirm(question)) {
      input.checked = true;
      return;
    }
  }
  try {
    await storeDisabled(id, !enabling);
    if (enabling) await enablePlugin(id);
    else unloadPlugin(id);
    await renderPluginManager();
    pluginSetChanged();
  } catch (error) {
    input.checked = !enabling;
    reportInSettings(cardBody(id), `Plugin toggle failed: ${error}`);
  }
}

async function reload(id) {
  const entry = pluginRegistry[id];
  if (!entry) return;
  if (entry._disabled) {
    reportInSettings(cardBody(id), `Cannot reload disabled plugin: ${shownName(entry.manifest, id)}`);
    return;
  }
  try {
    await reloadPlugin(id);
    pluginSetChanged();
    clearSettingsNotice(cardBody(id));
    appendSystemMessage(`Reloaded: ${shownName(pluginRegistry[id]?.manifest, id)}`);
  } catch (error) {
    reportInSettings(cardBody(id), `Reload failed: ${error}`);
  }
}

// A panel that lives in the settings window is shown by its section there; any other is made
// a floating window.
function show(id, entry) {
  if (entry.manifest.panel?.no_dock === true) {
    showPluginSection(id);
    return;
  }
  const name = shownName(entry.manifest, id);
  const isFloating = layoutOp('isFloating');
  const getZone = layoutOp('getPluginZone');
  if ((isFloating && isFloating(id)) || (getZone && getZone(id))) {
    reportInSettings(cardBody(id), `${name} is already visible.`);
    return;
  }
  const float = layoutOp('floatPanel');
  if (!float) {
    reportInSettings(cardBody(id), `${name} cannot be shown: the panel layout is not ready.`);
    return;
  }
  unhidePanel(id);
  float(id);
  appendSystemMessage(`Showing: ${name}`);
}

async function remove(id, entry) {
  if (entry.manifest.builtin === true) return;
  const name = shownName(entry.manifest, id);
  if (!window.confirm(`Remove plugin "${name}"?`)) return;
  try {
    unloadPlugin(id);
    await invoke('uninstall_plugin', { pluginId: id });
    delete pluginRegistry[id];
    // A removed plugin installed again later starts enabled.
    await storeDisabled(id, false);
    await renderPluginManager();
    pluginSetChanged();
    appendSystemMessage(`Removed: ${name}`);
  } catch (error) {
    reportInSettings(cardBody(id), `Remove failed: ${error}`);
  }
}

function actionButton(label, tooltip, attribute, id, onClick) {
  const button = el('button', { className: 'plugin-action btn-secondary btn-small', type: 'button', title: tooltip }, label);
  button.setAttribute(attribute, id);
  button.addEventListener('click', onClick);
  return button;
}

function pluginCard(id, entry, disabledIds) {
  const { manifest } = entry;
  const name = shownName(manifest, id);
  const disabled = disabledIds.includes(id);
  const blocked = manifest._versionBlocked === true;
  const builtin = manifest.builtin === true;

  const avatar = el('div', { className: 'plugin-avatar' },
    typeof manifest.name === 'string' && manifest.name !== '' ? [...name][0].toUpperCase() : '?');
  avatar.style.background = pluginAvatarColor(name);

  const version = typeof manifest.version === 'string' && manifest.version !== '' ? manifest.version : '?';
  const header = el('div', { className: 'plugin-card-header' },
    el('span', { className: 'plugin-name' }, name),
    el('span', { className: 'plugin-version' }, `v${version}`),
    el('span', { className: `plugin-badge ${builtin ? 'plugin-badge-builtin' : 'plugin-badge-user'}` }, builtin ? 'Built-in' : 'User'));
  const description = el('div', { className: 'plugin-description' },
    typeof manifest.description === 'string' && manifest.description !== '' ? manifest.description : 'No description');
  const warning = blocked
    ? el('div', { className: 'plugin-warning' }, `Requires Korvath v${manifest.minClientVersion} or higher`)
    : null;

  const input = el('input', { type: 'checkbox', checked: !disabled && !blocked, disabled: blocked });
  input.setAttribute('data-plugin-toggle', id);
  input.addEventListener('change', () => toggle(input, id, entry));
  const toggleSwitch = el('label', { className: 'plugin-switch', title: `${disabled ? 'Enable' : 'Disable'} plugin` },
    input, el('span', { className: 'plugin-slider' }));

  const actions = el('div', { className: 'plugin-actions' }, toggleSwitch);
  if (entry.panelEl && !disabled && !blocked) {
    actions.appendChild(actionButton('Show', 'Show Panel', 'data-plugin-show', id, () => show(id, entry)));
  }
  actions.appendChild(actionButton('Reload', 'Reload', 'data-plugin-reload', id, () => reload(id)));
  if (!builtin) actions.appendChild(actionButton('Remove', 'Remove', 'data-plugin-remove', id, () => remove(id, entry)));

  const card = el('div', { className: 'plugin-card' }, avatar,
    el('div', { className: 'plugin-card-body' }, header, description, warning, actions));
  if (disabled || blocked) card.classList.add('plugin-card-off');
  return card;
}

// Redraws the card list from the registry and the stored disabled list.
export async function renderPluginManager() {
  const settings = await settingsStore().get().catch(() => null);
  const disabledIds = disabledList(settings);
  const list = document.getElementById('plugin-manager-list');
  list.replaceChildren();
  const entries = Object.keys(pluginRegistry).map((id) => [id, pluginRegistry[id]]);
  if (entries.length === 0) {
    list.appendChild(el('div', { className: 'plugin-empty' }, 'No plugins installed'));
    return;
  }
  for (const [id, entry] of managerOrder(entries.filter(([, entry]) => entry?.manifest))) {
    list.appendChild(pluginCard(id, entry, disabledIds));
  }
}

async function installFromFolder() {
  let chosen;
  try {
    chosen = await openDialog({ directory: true, title: 'Select Plugin Folder' });
  } catch (error) {
    reportInSettings(sectionOf(), `Install failed: ${error}`);
    return;
  }
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  if (!path) return;
  clearSettingsNotice(sectionOf());
  appendSystemMessage(`Installing plugin from: ${path}`);
  try {
    const manifest = await invoke('install_plugin', { sourceDir: path });
    appendSystemMessage(`Installed plugin: ${manifest.name} (${manifest.id}) v${manifest.version}`);
    await loadAllPlugins();
    await renderPluginManager();
    const name = shownName(manifest, manifest.id);
    if (pluginRegistry[manifest.id]?._disabled) {
      reportInSettings(sectionOf(), `Plugin "${name}" is installed but disabled: turn it on in the plugin list to use it.`);
    } else {
      appendSystemMessage(`Plugin "${name}" is now active.`);
    }
  } catch (error) {
    reportInSettings(sectionOf(), `Install error: ${error}`);
  }
}

export function initPluginManager() {
  document.getElementById('install-plugin-btn').addEventListener('click', installFromFolder);
}
