// Preferences, a section of the settings window: the player's appearance (theme, UI scale, game
// text size, fonts, panel shadows, the command line's options, ANSI codes), layout presets and
// panels, and a key for every command. Built only on what every plugin has: the page functions
// published for plugins and the back end's commands; every change is stored through the page's
// settings store, so it is there after a restart.
const root = window.__korvathPlugins['builtin-settings'].panelEl;
const find = (selector) => root.querySelector(selector);
const findAll = (selector) => [...root.querySelectorAll(selector)];

// A function the page publishes for plugins. A name it does not publish is this plugin's fault,
// told at once rather than left to do nothing.
function page(name) {
  const found = window[name];
  if (typeof found !== 'function') throw new Error(`The page publishes no function ${name}`);
  return found;
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

function button(className, text, onClick) {
  const node = el('button', className, text);
  node.type = 'button';
  node.addEventListener('click', onClick);
  return node;
}

function setStatus(which, text) {
  find(`.st-${which}-status`).textContent = text;
}

// Stores keys of the settings through the page's settings store; a failure is told, the page
// keeps what it shows.
function store(changes) {
  return Promise.resolve(page('__korvathUpdateSettings')(changes))
    .catch((error) => setStatus('appearance', `Could not store the change: ${error}`));
}

// --- Appearance ---------------------------------------------------------------------------

const MIN_SCALE = 0.7;
const MAX_SCALE = 1.6;
const DEFAULT_TEXT_SIZE = 14;
const FONT_PROPERTIES = {
  game_font_family: ['--game-font-family', 'monospace'],
  ui_font_family: ['--ui-font-family', 'sans-serif'],
  chat_font_family: ['--chat-font-family', 'sans-serif'],
};

// The system's font families, asked for once.
let fontLists = null;

function scaleOf(value) {
  return typeof value === 'number' && value >= MIN_SCALE && value <= MAX_SCALE ? value : 1;
}

function showScale(scale) {
  find('.st-ui-scale').value = String(scale);
  find('.st-ui-scale-value').textContent = `${Math.round(scale * 100)} %`;
}

// The "#rrggbb" form a colour input takes ("#888" gives "#888888").
function sixDigits(colour) {
  const text = String(colour ?? '').trim();
  if (/^#[0-9a-f]{6}$/i.test(text)) return text.toLowerCase();
  if (/^#[0-9a-f]{3}$/i.test(text)) return `#${[...text.slice(1)].map((d) => d + d).join('')}`.toLowerCase();
  return '#888888';
}

// The font family as one CSS string, then its generic family.
function fontValue(name, generic) {
  return `"${name.replace(/[\\"]/g, '\\$&').replace(/[\n\r\f]/g, ' ')}", ${generic}`;
}

function applyFont(key, name) {
  const [property, generic] = FONT_PROPERTIES[key];
  if (name) document.documentElement.style.setProperty(property, fontValue(name, generic));
  else document.documentElement.style.removeProperty(property);
}

function fillFonts(lists, settings) {
  for (const select of findAll('.st-font')) {
    const names = Array.isArray(lists?.[select.dataset.list]) ? lists[select.dataset.list] : [];
    const stored = typeof settings[select.dataset.key] === 'string' ? settings[select.dataset.key] : '';
    const options = [['', 'Default'], ...names.map((name) => [name, name])];
    if (stored && !names.includes(stored)) options.push([stored, stored]);
    select.replaceChildren(...options.map(([value, label]) => {
      const option = el('option', '', label);
      option.value = value;
      return option;
    }));
    select.value = stored;
  }
}

async function showAppearance() {
  page('__korvathRefreshThemeSelector')();
  find('.st-command-echo').checked = Boolean(page('__korvathGetCommandEcho')());
  find('.st-echo-color').value = sixDigits(page('__korvathGetCommandEchoColor')());
  find('.st-keep-last').checked = Boolean(page('__korvathGetKeepLastCommand')());
  find('.st-ansi-debug').checked = Boolean(page('__korvathShowAnsiDebug')());
  let settings;
  try {
    settings = await client.invoke('get_settings');
  } catch (error) {
    setStatus('appearance', `Could not read the settings: ${error}`);
    return;
  }
  showScale(scaleOf(settings.ui_scale));
  find('.st-font-size').value = String(settings.game_font_size > 0 ? settings.game_font_size : DEFAULT_TEXT_SIZE);
  find('.st-panel-shadows').checked = settings.panel_shadows !== false;
  fontLists ??= client.invoke('get_system_fonts').catch(() => null);
  fillFonts(await fontLists, settings);
}

function wireAppearance() {
  find('#st-theme-select').addEventListener('change', (event) => page('__korvathApplyTheme')(event.target.value));
  find('.st-theme-edit').addEventListener('click', () => page('__korvathOpenThemeEditor')());

  const scale = find('.st-ui-scale');
  scale.addEventListener('input', () => {
    showScale(Number(scale.value));
    page('__korvathApplyUiScale')(Number(scale.value));
  });
  scale.addEventListener('change', () => store({ ui_scale: Number(scale.value) }));

  const size = find('.st-font-size');
  size.addEventListener('change', () => {
    const px = Math.round(Number(size.value));
    if (!(px >= Number(size.min) && px <= Number(size.max))) {
      setStatus('appearance', `The game text size goes from ${size.min} to ${size.max} px.`);
      return;
    }
    setStatus('appearance', '');
    document.documentElement.style.setProperty('--game-font-size', `${px}px`);
    store({ game_font_size: px });
  });

  for (const select of findAll('.st-font')) {
    select.addEventListener('change', () => {
      applyFont(select.dataset.key, select.value);
      store({ [select.dataset.key]: select.value || null });
    });
  }

  find('.st-panel-shadows').addEventListener('change', (event) => {
    document.body.classList.toggle('no-panel-shadows', !event.target.checked);
    store({ panel_shadows: event.target.checked });
  });
  find('.st-command-echo').addEventListener('change', (event) => {
    page('__korvathSetCommandEcho')(event.target.checked);
    store({ command_echo: event.target.checked });
  });
  find('.st-echo-color').addEventListener('change', (event) => {
    page('__korvathSetCommandEchoColor')(event.target.value);
    store({ command_echo_color: event.target.value });
  });
  find('.st-keep-last').addEventListener('change', (event) => {
    page('__korvathSetKeepLastCommand')(event.target.checked);
    store({ keep_last_command: event.target.checked });
  });
  // The page stores this one itself.
  find('.st-ansi-debug').addEventListener('change', (event) => page('__korvathSetShowAnsiDebug')(event.target.checked));
}

// --- Layout -------------------------------------------------------------------------------

function layout() {
  return window.__korvathLayout ?? null;
}

function showPresets() {
  const presets = page('__korvathGetPresets')() ?? [];
  find('.st-presets').replaceChildren(...presets.map((preset) => {
    const row = el('li', 'st-preset');
    row.dataset.presetId = preset.id;
    row.append(el('span', 'st-preset-label', preset.name), el('span', 'st-muted', preset.builtin ? 'built-in' : 'yours'),
      button('st-preset-apply', 'Apply', () => {
        page('__korvathLoadPreset')(preset.id);
        setStatus('layout', `Applied the layout "${preset.name}".`);
        showPanels();
      }));
    if (!preset.builtin) {
      row.append(button('st-preset-delete', 'Delete', async () => {
        if (!window.confirm(`Delete the layout preset "${preset.name}"?`)) return;
        await page('__korvathDeleteCustomPreset')(preset.id);
        setStatus('layout', `Deleted the layout "${preset.name}".`);
        showPresets();
      }));
    }
    return row;
  }));
}

// Panels that a layout places: of loaded plugins with a panel that may dock.
function layoutPanels() {
  return Object.entries(window.__korvathPlugins)
    .filter(([, entry]) => entry?.manifest?.panel && !entry.manifest.panel.no_dock && !entry._disabled
      && !entry.manifest._versionBlocked)
    .map(([id, entry]) => ({ id, title: entry.manifest.panel.title || entry.manifest.name || id }));
}

function panelPlace(ops, id) {
  const zone = ops.getPluginZone(id);
  if (zone) return `docked (${zone})`;
  return ops.isFloating(id) ? 'floating' : 'closed';
}

function showPanels() {
  const ops = layout();
  if (!ops) return;
  find('.st-panels').replaceChildren(...layoutPanels().map(({ id, title }) => {
    const place = panelPlace(ops, id);
    const row = el('li', 'st-panel');
    row.dataset.panelId = id;
    const toggle = place === 'closed'
      ? button('st-panel-show', 'Show', () => {
        ops.unhidePanel(id);
        ops.floatPanel(id);
        showPanels();
      })
      : button('st-panel-close', 'Close', () => {
        ops.hidePanel(id);
        showPanels();
      });
    row.append(el('span', 'st-panel-label', title), el('span', 'st-muted st-panel-place', place), toggle);
    return row;
  }));
}

function wireLayout() {
  find('.st-preset-save').addEventListener('click', async () => {
    const name = find('.st-preset-name').value.trim();
    if (!name) {
      setStatus('layout', 'Give the layout a name first.');
      return;
    }
    await page('__korvathSaveCustomPreset')(name);
    find('.st-preset-name').value = '';
    setStatus('layout', `Saved the current layout as "${name}".`);
    showPresets();
  });
  find('.st-layout-reset').addEventListener('click', () => {
    if (!window.confirm('Put every panel back where the default layout has it?')) return;
    page('__korvathLoadPreset')('floating');
    setStatus('layout', 'The default layout is back.');
    showPanels();
  });
}

// --- Keys ---------------------------------------------------------------------------------

let recordingFor = null;

// The key a command has when nothing takes it from it: the player's, else its default.
function wantedKey(command) {
  return command.userShortcut ?? command.defaultShortcut ?? null;
}

function holderOf(commands, combination, exceptId) {
  const normalize = page('__korvathNormalizeKey');
  const wanted = normalize(combination);
  return commands.find((c) => c.id !== exceptId && c.shortcut && normalize(c.shortcut) === wanted) ?? null;
}

async function record(commandId) {
  recordingFor = commandId;
  showKeys();
  const combination = await page('__korvathRecordKeystroke')();
  recordingFor = null;
  if (!combination) {
    showKeys();
    return;
  }
  const holder = holderOf(page('__korvathGetCommands')(), combination, commandId);
  if (!holder) {
    await page('__korvathSetKeyBinding')(commandId, combination);
    setStatus('keys', '');
    showKeys();
    return;
  }
  showKeys();
  const row = find(`.st-key[data-command-id="${CSS.escape(commandId)}"]`);
  row.querySelector('.st-key-note').textContent = `${combination} is the key of "${holder.name || holder.id}".`;
  row.querySelector('.st-key-buttons').replaceChildren(
    button('st-key-take', 'Use it here', async () => {
      await page('__korvathSetKeyBinding')(commandId, combination);
      showKeys();
    }),
    button('st-key-cancel', 'Cancel', () => showKeys()));
}

function keyRow(commands, command, names) {
  const row = el('tr', 'st-key');
  row.dataset.commandId = command.id;
  const combo = el('td', 'st-key-combo', command.shortcut || '\u2014');
  const note = el('td', 'st-key-note');
  const wanted = wantedKey(command);
  const normalize = page('__korvathNormalizeKey');
  if (wanted && (!command.shortcut || normalize(wanted) !== normalize(command.shortcut))) {
    const holder = holderOf(commands, wanted, command.id);
    if (holder) note.textContent = `${wanted} is taken by "${names.get(holder.id)}".`;
  }
  const recordButton = recordingFor === command.id
    ? el('button', 'st-key-record', 'Press keys\u2026')
    : button('st-key-record', 'Record', () => record(command.id));
  recordButton.type = 'button';
  recordButton.disabled = recordingFor !== null;
  const reset = button('st-key-reset', 'Reset', async () => {
    await page('__korvathResetKeyBinding')(command.id);
    showKeys();
  });
  reset.disabled = recordingFor !== null || command.userShortcut === null;
  const buttons = el('td', 'st-key-buttons');
  buttons.append(recordButton, reset);
  row.append(el('td', 'st-key-name', names.get(command.id)), combo, note, buttons);
  return row;
}

function showKeys() {
  const commands = page('__korvathGetCommands')();
  const names = new Map(commands.map((c) => [c.id, c.name || c.id]));
  const rows = [];
  let category = null;
  for (const command of commands) {
    if (command.category !== category) {
      category = command.category;
      const heading = el('tr', 'st-key-category');
      const cell = el('td', '', category);
      cell.colSpan = 4;
      heading.append(cell);
      rows.push(heading);
    }
    rows.push(keyRow(commands, command, names));
  }
  find('.st-keys tbody').replaceChildren(...rows);
}

// --- Tabs and showing -------------------------------------------------------------------------

function showAll() {
  showAppearance();
  showPresets();
  showPanels();
  showKeys();
}

function wireTabs() {
  find('.st-tabs').addEventListener('click', (event) => {
    const tab = event.target.closest('.st-tab');
    if (!tab) return;
    for (const node of findAll('.st-tab')) node.classList.toggle('active', node === tab);
    for (const node of findAll('.st-page')) node.classList.toggle('active', node.dataset.page === tab.dataset.tab);
    showAll();
  });
}

if (root) {
  wireTabs();
  wireAppearance();
  wireLayout();
  showAll();
  // What other places change (a theme saved in the editor, a panel closed by its window, a
  // plugin's command) shows whenever the section comes into view.
  new IntersectionObserver((entries) => {
    if (entries.some((entry) => entry.isIntersecting) && recordingFor === null) showAll();
  }).observe(root);
}
