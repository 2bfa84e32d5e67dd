// The plugin registry: plugin id -> registry entry, in the order ids were first added (an
// ordered map, so no id is special). Filled and emptied by the plugin host; read by the plugin
// clients, the plugin manager and, as window.__korvathPlugins, the rest of the page and the
// plugins. The page's single script thread.

import { orderedMap } from './plugin-support.js';

export const pluginRegistry = orderedMap();

// [id, entry] of every plugin not disabled, in registry order: the walks that hand events to
// plugins pass over disabled entries (a version-blocked one registers nothing).
export function enabledPlugins() {
  const enabled = [];
  for (const id of Object.keys(pluginRegistry)) {
    const entry = pluginRegistry[id];
    if (entry && !entry._disabled) enabled.push([id, entry]);
  }
  return enabled;
}
