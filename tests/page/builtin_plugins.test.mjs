// The built-in plugins use only what any plugin has: their scripts import no page module (the
// page's functions reach them as the published window.__korvath* functions). A plugin's own
// files, read through get_plugin_file, may be imported from an address made at run time.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { test } from 'node:test';

const pluginsDir = new URL('../../builtin-plugins/', import.meta.url);

// An import statement or an import() call of a written path, once comments are gone.
const IMPORT_RE = /(?:^|[^.\w$])import\s*(?:\(\s*['"`]|\{|\*|['"`]|[\w$]+\s*(?:,|from\b))/;

function withoutComments(source) {
  return source.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`\\])\/\/.*$/gm, '$1');
}

function scripts() {
  return readdirSync(pluginsDir, { recursive: true })
    .filter((file) => file.endsWith('.js'))
    .map((file) => [file, readFileSync(new URL(file, pluginsDir), 'utf8')]);
}

test('the import check finds every form of import and nothing else', () => {
  const found = [
    "const keys = await import('./keyboard-manager.js');", "import('/modules/globals.js')", 'x = import ("./a.js")',
    "import { getCommands } from './keyboard-manager.js';", "import * as keys from './keyboard-manager.js';",
    "import keys from './keyboard-manager.js';", "import './side-effect.js';",
  ];
  const clean = [
    "setStatus('keys', 'Could not import the layout');", 'const important = 1;', 'reimport()', 'loader.import(x)',
    'return await import(url);',
    "// import('./keyboard-manager.js')", "/* import { x } from './y.js'; */",
  ];
  for (const source of found) assert.equal(IMPORT_RE.test(withoutComments(source)), true, source);
  for (const source of clean) assert.equal(IMPORT_RE.test(withoutComments(source)), false, source);
});

test('no built-in plugin imports a module', () => {
  const files = scripts();
  assert.ok(files.some(([file]) => file.startsWith('builtin-settings')), 'the settings plugin is read');
  const importing = files.filter(([, source]) => IMPORT_RE.test(withoutComments(source))).map(([file]) => file);
  assert.deepEqual(importing, []);
});
