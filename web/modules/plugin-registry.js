// The plugin registry: plugin id -> registry entry, in the order ids were first added (an
// ordered map, so no id is special). Filled and emptied by the plugin host; read by the plugin
// clients, the plugin manager and, as window.__korvathPlugins, the rest of the page and the
// plugins. The page's single script thread.

import { orderedMap } from './plugin-support.js';

// The enabled entries, as the walks see them; made again after the registry or an entry's
// disabled mark changed, since every received line walks them.
let enabled = null;

export const pluginRegistry = orderedMap(() => { enabled = null; });

// [id, entry] of every plugin not disabled, in registry order: the walks that hand events to
// plugins pass over disabled entries (a version-blocked one registers nothing). The list is
// shared until the next change and never altered: a walk that changes the registry goes on
// over the plugins it started with.
export function enabledPlugins() {
  if (enabled) return enabled;
  const list = [];
  for (const id of Object.keys(pluginRegistry)) {
    const entry = pluginRegistry[id];
    if (entry && !entry._disabled) list.push(Object.freeze([id, entry]));
  }
  enabled = Object.freeze(list);
  return enabled;
}

// Marks an entry disabled or enabled; every change of the mark goes through here.
export function setDisabled(entry, disabled) {
  entry._disabled = disabled;
  enabled = null;
}
