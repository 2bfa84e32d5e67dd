// Search: rooms, NPCs and items of the map database, nearest to the room you are in first (GMCP
// "room.info" identifier), each with its distance in steps and a Walk button, and for an item
// the shops and NPCs that sell it. Walking goes through the map plugin ("map.walk" on the bus).
const root = window.__korvathPlugins['builtin-search'].panelEl;
const find = (selector) => root?.querySelector(selector);
const DISTANCES_SHOWN = 20;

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

// The route length from the player's room, filled in when the map answers.
function fillDistance(target, roomId, run) {
  const from = playerRoomId();
  if (!from) return;
  client.invoke('vorl_find_path', { fromRoomId: from, toRoomId: roomId }).then((path) => {
    if (run !== searchNumber) return;
    if (path === null) target.textContent = 'no route';
    else target.textContent = path.length === 0 ? 'here' : `${path.length} step${path.length === 1 ? '' : 's'}`;
  }, () => {});
}

function walkButton(roomId) {
  const walk = el('button', 'search-walk', 'Walk');
  walk.type = 'button';
  walk.title = 'Walk there';
  walk.addEventListener('click', () => client.bus.publish('map.walk', { roomId }));
  return walk;
}

// One result row: its name, where it is, its distance and a Walk button when it has a room.
function resultRow(name, where, roomId, index, run) {
  const row = el('li', 'search-result');
  row.appendChild(el('span', 'search-name', name));
  if (where) row.appendChild(el('span', 'search-where', where));
  if (roomId) {
    const distance = el('span', 'search-distance', '');
    row.append(distance, walkButton(roomId));
    if (index < DISTANCES_SHOWN) fillDistance(distance, roomId, run);
  }
  return row;
}

async function showSellers(row, itemName, run) {
  const sellers = await client.invoke('vorl_get_item_locations', { itemName, playerRoomId: playerRoomId() });
  if (run !== searchNumber) return;
  if (sellers.length === 0) {
    row.appendChild(el('span', 'search-where', 'Nobody sells it.'));
    return;
  }
  sellers.forEach((seller, i) => {
    const who = seller.source_type === 'npc' ? `${seller.npc_name}, ${seller.room_short}` : seller.room_short;
    const price = seller.sale_price ? ` (${seller.sale_price})` : '';
    row.appendChild(resultRow(`${who}${price}`, '', seller.room_id, i, run));
  });
}

const KINDS = {
  rooms: {
    command: 'vorl_search_rooms',
    rows: (list, run) => list.map((room, i) => resultRow(room.room_short, '', room.room_id, i, run)),
  },
  npcs: {
    command: 'vorl_search_npcs',
    rows: (list, run) => list.map((npc, i) => resultRow(npc.npc_name, '', npc.room_id, i, run)),
  },
  items: {
    command: 'vorl_search_items',
    rows: (list, run) => list.map((item) => {
      const row = resultRow(item.item_name, item.dollar_value, null, 0, run);
      const sellers = el('button', 'search-sellers', 'Sellers');
      sellers.type = 'button';
      sellers.addEventListener('click', () => {
        sellers.disabled = true;
        showSellers(row, item.item_name, run).catch((error) => setStatus(`Search failed: ${error}`));
      });
      row.appendChild(sellers);
      return row;
    }),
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
    const list = await client.invoke(kind.command, { query, playerRoomId: playerRoomId() });
    if (run !== searchNumber) return;
    setStatus(list.length === 0 ? 'Nothing found.' : `${list.length} found${playerRoomId() ? ', nearest first' : ''}.`);
    results.append(...kind.rows(list, run));
  } catch (error) {
    if (run === searchNumber) setStatus(`Search failed: ${error}`);
  }
}

find('.search-form')?.addEventListener('submit', (e) => {
  e.preventDefault();
  search();
});
