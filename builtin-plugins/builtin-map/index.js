// Map: starts the map panel (map-panel.js) with the plugin's other modules. The plugin host
// runs one script per plugin and gives a plugin's other files no address, so each module is
// read through the plugin's files and imported from a blob address; the modules import nothing
// and get what they use handed in.
const PLUGIN_ID = 'builtin-map';
const MODULES = ['map-area.js', 'map-view.js', 'map-labels.js', 'map-draw.js', 'map-colours.js', 'map-panel.js'];

async function importModule(fileName) {
  const text = await client.invoke('get_plugin_file', { pluginId: PLUGIN_ID, fileName });
  const url = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
  try {
    return await import(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

Promise.all(MODULES.map(importModule)).then(([area, view, labels, draw, colours, panel]) => {
  panel.startMap(client, { area, view, labels, draw, colours });
}, (error) => {
  console.error(`[${PLUGIN_ID}] Failed to load the map:`, error);
  const status = window.__korvathPlugins[PLUGIN_ID]?.panelEl?.querySelector('.map-status');
  if (status) status.textContent = `Map unavailable: ${error}`;
});
