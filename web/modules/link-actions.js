// What a click on a link in the output does: an exit walks, a player name opens the player
// menu (with the soul commands of a soul plugin), a room link shows the room on the map, an
// address opens in the system's browser, and the game's other clickable parts open a menu of
// their commands and the plugins' context actions. The page's single script thread.

import { el } from './core/dom.js';
import { invoke } from './core/shell.js';
import { isConnected } from './core/state.js';
import { putInCommandLine } from './command-line.js';
import { menuCommands } from './line-render.js';
import { addEscapeLayer } from './escape-close.js';
import { appendPlainLine } from './output-view.js';
import { getContextActions, pluginRegistry } from '../plugin-loader.js';

let playerMenu = null;
let adverbSubmenu = null;
let menuPressListener = null;

// Sends a link's command as it stands: no history, echo, session log or plugin interceptors.
function sendDirect(command) {
  if (!isConnected()) return;
  invoke('send_command', { command }).catch((err) => console.error('send_command failed:', err));
}

function onInteractableClick(it, e) {
  if (it.kind === 'exit') {
    const menu = menuCommands(it);
    sendDirect(menu.length > 0 ? menu[0].command : it.name);
  } else if (it.kind === 'player') {
    showPlayerMenu(it.name, e.clientX, e.clientY);
  } else {
    showMxpMenu(it, e.clientX, e.clientY);
  }
}

function makeMenuItem(label, title, onClick) {
  const item = el('div', { className: 'ctx-item' }, label);
  if (title) item.title = title;
  item.addEventListener('click', onClick);
  return item;
}

function makeMenuSeparator() {
  return el('div', { className: 'ctx-sep' });
}

// Moves a fixed-position box back inside the window, 4 px from the edge it passed.
function keepInsideWindow(box) {
  const rect = box.getBoundingClientRect();
  if (rect.bottom > window.innerHeight) {
    box.style.top = `${Math.max(0, window.innerHeight - rect.height - 4)}px`;
  }
  if (rect.right > window.innerWidth) {
    box.style.left = `${Math.max(0, window.innerWidth - rect.width - 4)}px`;
  }
}

function removeAdverbSubmenu() {
  if (adverbSubmenu) adverbSubmenu.remove();
  adverbSubmenu = null;
}

function hidePlayerMenu() {
  removeAdverbSubmenu();
  if (playerMenu) playerMenu.remove();
  playerMenu = null;
  if (menuPressListener) document.removeEventListener('mousedown', menuPressListener);
  menuPressListener = null;
}

function newContextMenu() {
  hidePlayerMenu();
  return el('div', { id: 'player-context-menu' });
}

// Shows the menu at (x, y); a press outside it (or its submenu) closes it. Menus open on a click
// or a context-menu event, both after the press that opened them was dispatched, so the listener
// is added at once: a press that follows straight away (input goes before timers) still closes it.
function placeContextMenu(menu, x, y) {
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;
  document.body.appendChild(menu);
  keepInsideWindow(menu);
  playerMenu = menu;
  menuPressListener = (e) => {
    if (menu.contains(e.target) || (adverbSubmenu && adverbSubmenu.contains(e.target))) return;
    hidePlayerMenu();
  };
  document.addEventListener('mousedown', menuPressListener);
}

function showPlayerMenu(playerName, x, y) {
  const menu = newContextMenu();
  const sending = (label, command) => makeMenuItem(label, command, () => {
    sendDirect(command);
    hidePlayerMenu();
  });
  const typing = (label, text) => makeMenuItem(label, text, () => {
    putInCommandLine(text);
    hidePlayerMenu();
  });
  menu.append(
    sending('Look', `look ${playerName}`),
    sending('Finger', `finger ${playerName}`),
    typing('Tell', `tell ${playerName} `),
    typing('Whisper', `whisper ${playerName} `),
    typing('Sayto', `sayto ${playerName} `),
  );
  appendSoulMenu(menu, playerName);
  placeContextMenu(menu, x, y);
}

function soulList(fn, ...args) {
  const list = typeof fn === 'function' ? fn(...args) : null;
  return Array.isArray(list) ? list : [];
}

function openAdverbSubmenu(entry, cmd, targetName, adverbs) {
  removeAdverbSubmenu();
  const submenu = el('div', { className: 'ctx-submenu' });
  const choose = (label, text) => makeMenuItem(label, text, () => {
    sendDirect(text);
    hidePlayerMenu();
  });
  submenu.appendChild(choose('(default)', `${cmd} ${targetName}`));
  for (const adverb of adverbs) submenu.appendChild(choose(adverb, `${cmd} ${targetName} ${adverb}`));
  const rect = entry.getBoundingClientRect();
  submenu.style.left = `${rect.right}px`;
  submenu.style.top = `${rect.top}px`;
  document.body.appendChild(submenu);
  adverbSubmenu = submenu;
  requestAnimationFrame(() => {
    const box = submenu.getBoundingClientRect();
    if (box.right > window.innerWidth) submenu.style.left = `${rect.left - box.width}px`;
    if (box.bottom > window.innerHeight) {
      submenu.style.top = `${Math.max(0, window.innerHeight - box.height - 4)}px`;
    }
  });
}

function makeSoulEntry(cmd, targetName) {
  const adverbs = soulList(window.__korvathSoulAdverbs, cmd);
  const entry = el('div', { className: 'ctx-item ctx-soul' }, el('span', {}, cmd));
  if (adverbs.length === 0) {
    const text = `${cmd} ${targetName}`;
    entry.title = text;
    entry.addEventListener('click', () => {
      sendDirect(text);
      hidePlayerMenu();
    });
    entry.addEventListener('mouseenter', removeAdverbSubmenu);
  } else {
    entry.appendChild(el('span', { className: 'ctx-arrow' }, '\u25b8'));
    entry.addEventListener('mouseenter', () => openAdverbSubmenu(entry, cmd, targetName, adverbs));
  }
  return entry;
}

// Favourites, then one collapsible group per category of targetable souls; only when a soul
// plugin has defined its globals.
function appendSoulMenu(menu, targetName) {
  if (typeof window.__korvathSoulCategories !== 'function' || typeof window.__korvathSoulEnabled !== 'function') {
    return;
  }
  menu.appendChild(makeMenuSeparator());
  const favourites = soulList(window.__korvathSoulFavourites);
  for (const cmd of favourites) menu.appendChild(makeSoulEntry(cmd, targetName));
  if (favourites.length > 0) menu.appendChild(makeMenuSeparator());
  const isTargetable = (cmd) =>
    typeof window.__korvathSoulIsTargetable === 'function' && window.__korvathSoulIsTargetable(cmd);
  const groups = [];
  for (const category of soulList(window.__korvathSoulCategories)) {
    const souls = (Array.isArray(category.souls) ? category.souls : [])
      .filter((cmd) => window.__korvathSoulEnabled(cmd) && isTargetable(cmd));
    if (souls.length === 0) continue;
    const arrow = el('span', { className: 'ctx-cat-arrow' }, '\u25b8');
    const header = el('div', { className: 'ctx-item ctx-cat-header' },
      el('span', {}, `${category.name} (${souls.length})`), arrow);
    const body = el('div', { className: 'ctx-cat-body hidden' });
    for (const cmd of souls) body.appendChild(makeSoulEntry(cmd, targetName));
    groups.push({ body, arrow });
    header.addEventListener('click', () => {
      const wasHidden = body.classList.contains('hidden');
      for (const group of groups) {
        group.body.classList.add('hidden');
        group.arrow.textContent = '\u25b8';
      }
      if (wasHidden) {
        body.classList.remove('hidden');
        arrow.textContent = '\u25be';
      }
      keepInsideWindow(menu);
    });
    menu.append(header, body);
  }
}

function showMxpMenu(it, x, y) {
  const menu = newContextMenu();
  for (const entry of menuCommands(it)) {
    menu.appendChild(makeMenuItem(entry.label, entry.command, () => {
      sendDirect(entry.command);
      hidePlayerMenu();
    }));
  }
  const actions = getContextActions(it.kind);
  if (actions.length > 0) {
    menu.appendChild(makeMenuSeparator());
    for (const action of actions) {
      menu.appendChild(makeMenuItem(action.label, '', () => {
        try {
          if (typeof action.handler === 'function') action.handler(it.name);
        } catch (err) {
          console.error(`[contextAction] ${action.pluginId}`, err);
        }
        hidePlayerMenu();
      }));
    }
  }
  placeContextMenu(menu, x, y);
}

// Asks the map database for the room and hands it to the map plugin; an unknown room gets a
// notice line, a failed lookup (no map database) is ignored.
function showRoomOnMap(prefix) {
  invoke('vorl_lookup_room_prefix', { prefix })
    .then((room) => {
      if (room) {
        const map = pluginRegistry['builtin-map'];
        if (map?.client) map.client.bus.publish('map.goto', { roomId: room.room_id });
        return;
      }
      appendPlainLine('[Map] Room not found in Vorl database.');
    })
    .catch(() => {});
}

function openUrl(url) {
  invoke('open_external_url', { url }).catch(() => {});
}

// The name of the player a span of the output shows, or null.
function playerNameIn(span) {
  if (span.__interactable) return span.__interactable.kind === 'player' ? span.__interactable.name : null;
  return span.dataset.player ?? null;
}

// Clicks on links of every kind, also on the copies a trigger highlight makes of them; a
// right-click on a player name opens the player menu as a click does.
export function initLinkActions() {
  const gameOutput = document.getElementById('game-output');
  const linkAt = (e) => {
    const span = e.target.closest('span');
    return span && gameOutput.contains(span) ? span : null;
  };
  gameOutput.addEventListener('click', (e) => {
    const span = linkAt(e);
    if (!span) return;
    if (span.__interactable) onInteractableClick(span.__interactable, e);
    else if (span.dataset.exit !== undefined) sendDirect(span.dataset.exit);
    else if (span.dataset.player !== undefined) showPlayerMenu(span.dataset.player, e.clientX, e.clientY);
    else if (span.dataset.roomPrefix !== undefined) showRoomOnMap(span.dataset.roomPrefix);
    else if (span.dataset.url !== undefined) openUrl(span.dataset.url);
  });
  gameOutput.addEventListener('contextmenu', (e) => {
    const span = linkAt(e);
    const name = span && playerNameIn(span);
    if (name === null || name === undefined) return;
    e.preventDefault();
    showPlayerMenu(name, e.clientX, e.clientY);
  });
  addEscapeLayer(() => playerMenu, hidePlayerMenu);
}
