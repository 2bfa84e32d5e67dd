// Search: rooms, NPCs and items of the map database, nearest to the room you are in (GMCP
// "room.info" identifier) by the walk first: every room-bound row shows its route length in
// steps and is ordered by it, rooms without a route last. An item shows its value and weight,
// and on request the shops and NPCs that sell it, ordered the same way, and where it is found
// when the map says. Walking goes through the map plugin ("map.walk" on the bus). The muted
// texts are made to read at 4.5:1 on the panel, on every theme.
const PLUGIN_ID = 'builtin-search';
const root = window.__korvathPlugins[PLUGIN_ID].panelEl;
const find = (selector) => root?.querySelector(selector);
const TEXT_CONTRAST = 4.5;

// The theme's muted text colour as it reads on the panel, for the panel's muted texts; the
// theme's own when its colours are not hex.
function applyMutedColour() {
  const style = getComputedStyle(root);
  const property = (name) => style.getPropertyValue(name).trim();
  const muted = window.__korvathReadableColour(property('--text-muted'), property('--bg-secondary'), TEXT_CONTRAST);
  if (muted) root.style.setProperty('--search-muted', muted);
  else root.style.removeProperty('--search-muted');
}

let searchNumber = 0;

function el(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

function playerRoomId() {
  return typeof client.room.identifier === 'string' ? client.room.identifier : null;
}

function setStatus(text) {
  find('.search-status').textContent = text;
}

// The route length in steps from `from` to `roomId`; null when there is no route.
async function stepsBetween(from, roomId) {
  const path = await client.invoke('vorl_find_path', { fromRoomId: from, toRoomId: roomId }).catch(() => null);
  return Array.isArray(path) ? path.length : null;
}

// `list` with each entry's steps from the room you are in, nearest by the walk first and those
// without a route last; the map's own order stays among equals. Without a known room, as it came.
async function byWalk(list, roomOf) {
  const from = playerRoomId();
  if (!from) return list.map((entry) => ({ entry, steps: undefined }));
  const steps = await Promise.all(list.map((entry) => stepsBetween(from, roomOf(entry))));
  const rank = (s) => (s === null ? Number.MAX_SAFE_INTEGER : s);
  return list.map((entry, i) => ({ entry, steps: steps[i] })).sort((a, b) => rank(a.steps) - rank(b.steps));
}

function stepsText(steps) {
  if (steps === null) return 'no route';
  if (steps === 0) return 'here';
  return `${steps} step${steps === 1 ? '' : 's'}`;
}

function walkButton(roomId) {
  const walk = el('button', 'search-walk', 'Walk');
  walk.type = 'button';
  walk.title = 'Walk there';
  walk.addEventListener('click', () => client.bus.publish('map.walk', { roomId }));
  return walk;
}

// One result row: its name, details, its distance when known and a Walk button when it has a room.
function resultRow(name, details, roomId, steps) {
  const row = el('li', 'search-result');
  row.appendChild(el('span', 'search-name', name));
  for (const detail of details) row.appendChild(el('span', 'search-where', detail));
  if (roomId) {
    if (steps !== undefined) row.appendChild(el('span', 'search-distance', stepsText(steps)));
    row.appendChild(walkButton(roomId));
  }
  return row;
}

// Labelled texts of the fields that hold something.
const labelled = (pairs) => pairs.filter(([, value]) => value !== '').map(([label, value]) => `${label}: ${value}`);

// The shops and NPCs that sell the item, nearest first, then where it is found, if the map says.
async function showSellers(row, item, run) {
  const sellers = await client.invoke('vorl_get_item_locations', { itemName: item.item_name, playerRoomId: playerRoomId() });
  const ordered = await byWalk(sellers, (seller) => seller.room_id);
  if (run !== searchNumber) return;
  if (ordered.length === 0) row.appendChild(el('span', 'search-where search-aside', 'Nobody sells it.'));
  for (const { entry: seller, steps } of ordered) {
    const who = seller.source_type === 'npc' ? `${seller.npc_name}, ${seller.room_short}` : seller.room_short;
    row.appendChild(resultRow(who, labelled([['Price', seller.sale_price]]), seller.room_id, steps));
  }
  if (item.special_find_note) row.appendChild(el('span', 'search-where search-aside', item.special_find_note));
}

function itemRow(item, run) {
  const row = resultRow(item.item_name, labelled([['Value', item.dollar_value], ['Weight', item.weight]]), null);
  const sellers = el('button', 'search-sellers', 'Sellers');
  sellers.type = 'button';
  sellers.addEventListener('click', () => {
    sellers.disabled = true;
    showSellers(row, item, run).catch((error) => setStatus(`Search failed: ${error}`));
  });
  row.appendChild(sellers);
  return row;
}

// Each kind: its command, its rows from the answer, and whether they come nearest by the walk first.
const KINDS = {
  rooms: {
    command: 'vorl_search_rooms',
    rows: async (list) => (await byWalk(list, (room) => room.room_id))
      .map(({ entry: room, steps }) => resultRow(room.room_short, [], room.room_id, steps)),
    nearestFirst: true,
  },
  npcs: {
    command: 'vorl_search_npcs',
    rows: async (list) => (await byWalk(list, (npc) => npc.room_id))
      .map(({ entry: npc, steps }) => resultRow(npc.npc_name, [], npc.room_id, steps)),
    nearestFirst: true,
  },
  items: {
    command: 'vorl_search_items',
    rows: async (list, run) => list.map((item) => itemRow(item, run)),
    nearestFirst: false,
  },
};

async function search() {
  const query = find('.search-query').value.trim();
  const kind = KINDS[find('.search-kind').value] ?? KINDS.npcs;
  const run = ++searchNumber;
  const results = find('.search-results');
  results.replaceChildren();
  if (query === '') {
    setStatus('Type what to look for.');
    return;
  }
  setStatus('Searching…');
  try {
    const from = playerRoomId();
    const list = await client.invoke(kind.command, { query, playerRoomId: from });
    const rows = await kind.rows(list, run);
    if (run !== searchNumber) return;
    const order = from && kind.nearestFirst ? ', nearest by the walk first' : '';
    setStatus(list.length === 0 ? 'Nothing found.' : `${list.length} found${order}.`);
    results.append(...rows);
  } catch (error) {
    if (run === searchNumber) setStatus(`Search failed: ${error}`);
  }
}

find('.search-form')?.addEventListener('submit', (e) => {
  e.preventDefault();
  search();
});

if (root) {
  applyMutedColour();
  // A theme is applied as custom properties on the document root; an ended instance stops watching.
  const themeChanges = new MutationObserver(() => {
    if (window.__korvathPlugins[PLUGIN_ID]?.client !== client) themeChanges.disconnect();
    else applyMutedColour();
  });
  themeChanges.observe(document.documentElement, { attributes: true, attributeFilter: ['style', 'class'] });
}
