// The sample plugin folders of the plugin tests (fixtures/plugins) and the page's view of the
// plugin host: copying folders into the program's plugin folder, editing an installed plugin's
// files, and calling the host's module from the page.
import { cpSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const fixturesDir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures', 'plugins');

// The installed folder of a plugin id.
export function pluginDir(dataDir, id) {
  return path.join(dataDir, 'plugins', id);
}

// Copies fixture folders into the plugin folder, each under the id its manifest names.
export function installFixtures(dataDir, names) {
  for (const name of names) {
    const source = path.join(fixturesDir, name);
    const { id } = JSON.parse(readFileSync(path.join(source, 'manifest.json'), 'utf8'));
    mkdirSync(path.join(dataDir, 'plugins'), { recursive: true });
    cpSync(source, pluginDir(dataDir, id), { recursive: true });
  }
}

export function writePluginFile(dataDir, id, fileName, text) {
  writeFileSync(path.join(pluginDir(dataDir, id), fileName), text);
}

// The ids of the registry in its order, built-in plugins left out.
export function registryIds(page) {
  return page.evaluate(() => Object.keys(window.__korvathPlugins)
    .filter((id) => !window.__korvathPlugins[id].manifest?.builtin));
}

// Waits until the page's console has written a message containing `text`.
export function consoleWatcher(page) {
  const messages = [];
  page.on('console', (message) => messages.push({ type: message.type(), text: message.text() }));
  return {
    messages,
    async waitFor(text, timeout = 15000) {
      const start = Date.now();
      while (!messages.some((m) => m.text.includes(text))) {
        if (Date.now() - start > timeout) throw new Error(`the console never said ${JSON.stringify(text)}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
  };
}

// Waits until every id is in the registry and settled: its script injected, or refused for its
// version, or disabled.
export function waitForPlugins(page, ids) {
  return page.waitForFunction((wanted) => wanted.every((id) => {
    const entry = window.__korvathPlugins[id];
    return entry && (entry.scriptEl || entry.manifest._versionBlocked || entry._disabled);
  }), ids);
}
