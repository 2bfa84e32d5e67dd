// The developer guide for plugin authors: a quick start, the client reference and a cookbook.
// The guide is the page's own text; code samples enter as text. Drawn into the element it is
// given; nothing runs at import time. The page's single script thread.

import { el } from './core/dom.js';

const code = (text) => el('pre', { className: 'guide-code' }, el('code', {}, text.trim()));
const para = (...parts) => el('p', {}, ...parts);
const mono = (text) => el('code', {}, text);
const since = (version) => el('span', { className: 'guide-since' }, `since ${version}`);

function table(head, rows) {
  return el('table', { className: 'guide-table' },
    el('thead', {}, el('tr', {}, ...head.map((h) => el('th', {}, h)))),
    el('tbody', {}, ...rows.map((row) => el('tr', {}, ...row.map((cell) => el('td', {}, cell))))));
}

function section(title, ...children) {
  return el('section', { className: 'guide-section' }, el('h3', {}, title), ...children);
}

const MANIFEST = `
{
  "id": "my-plugin",
  "name": "My Plugin",
  "version": "1.0.0",
  "description": "Buttons for my favourite commands.",
  "author": "You",
  "main": "index.js",
  "panel": { "html": "panel.html", "css": "panel.css", "title": "My Plugin" },
  "minClientVersion": "1.13.0"
}`;

const PANEL = `
<div class="mp-root">
  <button class="mp-btn" data-cmd="look">Look</button>
  <button class="mp-btn" data-cmd="score">Score</button>
</div>`;

const STYLE = `
.mp-root { display: flex; gap: 6px; padding: 6px; }
.mp-btn { background: var(--bg-input, #0f0f1a); color: var(--text-primary, #c8c8c8);
          border: 1px solid var(--border, #2a2a4a); }`;

const SCRIPT = `
// Runs inside function (client) { ... }: top-level names stay yours.
const root = document.querySelector('[data-plugin="my-plugin"]');
root.addEventListener('click', (e) => {
  const cmd = e.target.dataset.cmd;
  if (cmd) client.send(cmd);
});`;

function quickStart() {
  return section('Quick Start — Your First Plugin',
    para('A plugin is a folder with four files:'),
    code('my-plugin/\n  manifest.json\n  panel.html\n  panel.css\n  index.js'),
    para(mono('manifest.json'), ' names the plugin, its main script and its panel. A client older than ',
      mono('minClientVersion'), ' does not load the plugin, and the plugin manager shows a warning on its card.'),
    code(MANIFEST),
    para('The panel and its stylesheet. Every selector of the stylesheet is scoped to your panel automatically.'),
    code(PANEL), code(STYLE),
    para('The main script runs inside a wrapper function that provides ', mono('client'), ':'),
    code(SCRIPT),
    para('Install it through Settings → Plugins → "+ Install" and pick the folder: it is copied into the data '
      + 'folder and loaded at once. The Reload button of its card reloads it; besides, the installed copy is '
      + 'watched and hot-reloaded whenever one of its files changes. Only the installed copy is watched, not '
      + 'the folder you installed from.'));
}

const API_ROWS = [
  ['Sending', 'send(cmd), echo(text)', "client.send('look'); client.echo('Hello from my plugin');"],
  ['Events', 'on(event, fn), off(event, fn)', "client.on('line', ({ text, segments }) => {}); client.on('gmcp', ({ module, data }) => {});"],
  ['Interception', 'intercept.incoming(fn), intercept.outgoing(fn)', 'client.intercept.outgoing((cmd) => (cmd === "hi" ? "say hello" : undefined));'],
  ['Storage', 'storage.get/set/delete', "await client.storage.set('notes', ['a']); const notes = await client.storage.get('notes');"],
  ['Timers', 'timers.create({interval, action, repeat}), timers.remove(id)', "const id = client.timers.create({ interval: 5000, repeat: true, action: tick });"],
  ['Triggers', 'triggers.create({pattern, action}), triggers.remove(id)', "client.triggers.create({ pattern: /You are hungry/, action: (line) => client.send('eat bread') });"],
  ['Bus', 'bus.publish/subscribe/unsubscribe', "client.bus.subscribe('map.goto', (data, senderId) => {}); client.bus.publish('my.topic', { x: 1 });"],
  ['GMCP data', 'room, char', 'client.room.identifier; client.char.hp;'],
  ['Panels', 'panels.register({html, dock}), panels.addTitlebarButton({id, icon, title, className, onClick}), panels.registerLayoutSnapshot({get, apply})',
    "client.panels.addTitlebarButton({ id: 'mp-gear', icon: '⚙', title: 'Settings', onClick: openSettings });"],
  ['Other', 'invoke(cmd, args), commands.register(opts), contextActions.register(opts), registerFunction(name, fn)',
    "client.registerFunction('healUp', () => client.send('drink potion'));"],
];

function reference() {
  return section('Plugin API Reference',
    table(['Group', 'Members', 'Example'], API_ROWS.map(([group, members, example]) => [group, mono(members), mono(example)])),
    para('Events: "line" handlers receive {text, segments}; "gmcp" handlers receive {module, data}. A trigger\'s '
      + 'action receives the whole line\'s text.'),
    para('Interceptors run in plugin-load order. An incoming interceptor returns nothing to keep the line, null '
      + 'or false to drop it, or a new value; the shown line changes only through new ', mono('segments'),
    '. An outgoing interceptor returns a text to replace the command, null or false to swallow it. Once one '
      + 'suppresses, later ones do not see the line or command.'),
    para('Bus handlers receive the data and the sender\'s plugin id. ', mono('room'), ' and ', mono('char'),
      ' hold the merged GMCP "room.info", "char.vitals" and "char.info" data; they are for reading. A plugin '
      + 'that starts while connected finds them filled, and its "gmcp" handlers get the last message of each '
      + 'package at once. Once the plugin is reloaded or disabled, its old client registers nothing more.'),
    para('Titlebar buttons and layout snapshot hooks ', since('1.10.2'), '. The hooks must return and take plain '
      + 'JSON data. Context actions ', since('1.13.0'), '.'),
    para('Page functions offered to plugins — test each for presence before use: ',
      mono('window.__korvathAutoSaveLayout'), ', ', mono('window.__korvathFloatPanel'), ' ', since('1.10.9'), ', ',
      mono('window.__korvathGetPresets'), ', ', mono('window.__korvathLoadPreset'), ', ',
      mono('window.__korvathSaveCustomPreset'), ', ', mono('window.__korvathDeleteCustomPreset'), ', ',
      mono('window.__korvathCompareSemver'), '.'),
    para('Back-end commands most useful to plugins: ', mono("client.invoke('http_post_form', { url, fields })"), ' ',
      since('1.10.8'), ' and ', mono("client.invoke('open_external_url', { url })"), '.'));
}

const CAPTURE = `
// Capture the output of one command until the prompt ">".
function capture(cmd) {
  return new Promise((resolve) => {
    const lines = [];
    let done = false;
    let idle;
    const finish = () => { if (!done) { done = true; clearTimeout(idle); clearTimeout(safety); resolve(lines); } };
    const safety = setTimeout(finish, 8000);
    client.intercept.incoming(({ text }) => {
      if (done) return undefined;
      if (text.trim() === '>') { finish(); return null; }
      lines.push(text);
      clearTimeout(idle);
      idle = setTimeout(finish, 2500);
      return null; // gag the captured line
    });
    client.send(cmd);
  });
}`;

const SWALLOW = `
client.intercept.outgoing((cmd) => {
  if (/^mp status$/i.test(cmd.trim())) { showStatus(); return null; }
  return undefined;
});`;

const ROOM = `
client.on('gmcp', ({ module, data }) => {
  if (module !== 'room.info') return;
  console.log(data.identifier, data.short, data.exits);
});`;

const VARIABLES = [
  ['--bg-primary', 'page background'], ['--bg-secondary', 'panels and cards'], ['--bg-input', 'fields and buttons'],
  ['--bg-hover', 'hovered rows and buttons'], ['--text-primary', 'body text'], ['--text-muted', 'secondary text'],
  ['--accent', 'highlights and primary actions'], ['--accent-hover', 'hovered accent'], ['--border', 'borders and lines'],
  ['--connected', 'good state'], ['--disconnected', 'bad state'], ['--danger', 'destructive actions'],
  ['--danger-hover', 'hovered destructive actions'], ['--font-mono', 'game text and code'],
  ['--ui-font-family', 'interface text'], ['--ui-scale', 'size factor of the interface'],
];

function cookbook() {
  return section('Cookbook — Common Patterns',
    el('h4', {}, 'Capturing a command\'s output'),
    para('Gag lines with an incoming interceptor until the game\'s prompt line ">" ends the capture, with an '
      + '8000 ms safety time-out and a 2500 ms idle time-out as fall-backs.'),
    code(CAPTURE),
    el('h4', {}, 'Reacting to typed commands'),
    para('Match anchored, exact forms only, and return null to swallow the command.'),
    code(SWALLOW),
    el('h4', {}, 'Room changes'),
    code(ROOM),
    el('h4', {}, 'Storage'),
    para('Keep a light index under one key and the heavy items under their own keys, so that start-up reads little.'),
    el('h4', {}, 'Scoping'),
    para('Query only inside your panel, through its ', mono('data-plugin'), ' attribute. Stylesheet scoping does '
      + 'not reach element ids: give your ids a prefix of your own (the built-in plugins use map-, search-, '
      + 'vitals- and history-).'),
    el('h4', {}, 'Theme variables'),
    table(['Variable', 'Role'], VARIABLES.map(([name, role]) => [mono(name), role])),
    para('Style guide: no fixed colours for chrome; pick a variable by its role; use only these names; give a '
      + 'fall-back value for older clients, as in ', mono('var(--accent, #e0943a)'), '; fixed colours only for game data.'),
    el('h4', {}, 'More patterns'),
    el('ul', {},
      el('li', {}, 'A settings gear in your title bar: ', mono("client.panels.addTitlebarButton({ id: 'mp-gear', icon: '⚙', onClick })"), '.'),
      el('li', {}, 'A floating overlay appended to the document body that can be dragged, resized and stored: '
        + 'style it inline, or give it a data-plugin attribute with your id so your scoped styles reach it.'),
      el('li', {}, 'Bring back a panel the player closed from a typed command: ',
        mono("if (window.__korvathFloatPanel) window.__korvathFloatPanel('my-plugin');"), '.'),
      el('li', {}, 'Publish events between plugins with ', mono('client.bus.publish(topic, data)'), '.')));
}

// Draws the guide into `container`, replacing what it held.
export function renderDeveloperGuide(container) {
  container.replaceChildren(el('div', { className: 'developer-guide' },
    el('h2', {}, 'Developers'),
    para('Build your own plugins for Korvath Desktop.'),
    quickStart(), reference(), cookbook()));
}
