// Map: the room you stand in (GMCP "room.info" gives its map identifier), its area drawn from
// the map database with the area's image when one ships, the room's exits, and walking: a
// click on a room of the area walks there along the shortest route. Other parts of the page
// move the map to a room with the bus topic "map.goto" {roomId}, and ask for a walk with
// "map.walk" {roomId}. Keeps window.__korvathCurrentExits, the exits of the room you are in.
const root = window.__korvathPlugins['builtin-map'].panelEl;
const find = (selector) => root?.querySelector(selector);

let currentRoomId = null;
let shownRoom = null;
let drawnMapId = null;

function setStatus(text) {
  const status = find('.map-status');
  if (status) status.textContent = text;
}

function button(className, text, title, onClick) {
  const node = document.createElement('button');
  node.className = className;
  node.textContent = text;
  if (title) node.title = title;
  node.addEventListener('click', onClick);
  return node;
}

// Walks from the room you are in to `roomId` along the map's shortest route.
async function walkTo(roomId) {
  if (!currentRoomId) {
    setStatus('Your location is not known yet.');
    return;
  }
  try {
    const path = await client.invoke('vorl_find_path', { fromRoomId: currentRoomId, toRoomId: roomId });
    if (path === null) setStatus('No route to that room.');
    else if (path.length === 0) setStatus('You are already there.');
    else {
      await client.invoke('speedwalk_path', { directions: path });
      setStatus(`Walking ${path.length} step${path.length === 1 ? '' : 's'}…`);
    }
  } catch (error) {
    setStatus(`Walk failed: ${error}`);
  }
}

// Scales the area's rooms into the canvas: over the image by its own pixels when one ships,
// else over the rooms' bounding box.
function placeRooms(rooms, image) {
  const layer = find('.map-rooms');
  layer.replaceChildren();
  const xs = rooms.map((r) => r.xpos);
  const ys = rooms.map((r) => r.ypos);
  const box = image && image.naturalWidth > 0
    ? { x0: 0, y0: 0, w: image.naturalWidth, h: image.naturalHeight, pad: 0 }
    : { x0: Math.min(...xs), y0: Math.min(...ys), w: Math.max(...xs) - Math.min(...xs) || 1, h: Math.max(...ys) - Math.min(...ys) || 1, pad: 8 };
  for (const room of rooms) {
    const dot = button('map-room', '', `Walk to ${room.room_short}`, () => walkTo(room.room_id));
    dot.dataset.roomId = room.room_id;
    const left = box.pad + ((room.xpos - box.x0) / box.w) * (100 - 2 * box.pad);
    const top = box.pad + ((room.ypos - box.y0) / box.h) * (100 - 2 * box.pad);
    dot.style.left = `${left}%`;
    dot.style.top = `${top}%`;
    layer.appendChild(dot);
  }
  markRooms();
}

function markRooms() {
  for (const dot of root.querySelectorAll('.map-room')) {
    dot.classList.toggle('current', dot.dataset.roomId === currentRoomId);
    dot.classList.toggle('shown', dot.dataset.roomId === shownRoom?.room_id);
  }
}

async function drawArea(mapId) {
  if (drawnMapId === mapId) {
    markRooms();
    return;
  }
  drawnMapId = mapId;
  const [rooms, imageUrl] = await Promise.all([
    client.invoke('vorl_get_area', { mapId }).catch(() => []),
    client.invoke('vorl_get_map_image', { mapId }).catch(() => null),
  ]);
  if (drawnMapId !== mapId) return;
  const image = find('.map-image');
  if (imageUrl) {
    image.src = imageUrl;
    image.hidden = false;
    await image.decode().catch(() => {});
  } else {
    image.removeAttribute('src');
    image.hidden = true;
  }
  placeRooms(Array.isArray(rooms) ? rooms : [], imageUrl ? image : null);
}

function drawExits(info) {
  const exits = find('.map-exits');
  exits.replaceChildren();
  const here = info.room.room_id === currentRoomId;
  for (const exit of info.exits) {
    const title = here ? `Go ${exit.exit}` : 'Show that room';
    exits.appendChild(button('map-exit', exit.exit, title, () => (here ? client.send(exit.exit) : showRoom(exit.connect_id))));
  }
}

// Moves the map to a room of the database; a room it does not know leaves the map as it was.
async function showRoom(roomId) {
  let info;
  try {
    info = await client.invoke('vorl_get_room_info', { roomId });
  } catch (error) {
    setStatus(`Map unavailable: ${error}`);
    return;
  }
  if (!info) {
    setStatus('That room is not on the map.');
    return;
  }
  shownRoom = info.room;
  const away = shownRoom.room_id !== currentRoomId;
  find('.map-room-name').textContent = shownRoom.room_short;
  find('.map-walk').hidden = !away;
  find('.map-here').hidden = !away || !currentRoomId;
  setStatus('');
  drawExits(info);
  await drawArea(shownRoom.map_id);
}

// The map's exits of the room you entered, else the names the game's message gives.
async function enterRoom(data) {
  const fromGame = data.exits && typeof data.exits === 'object' ? Object.keys(data.exits) : [];
  const id = typeof data.identifier === 'string' ? data.identifier : null;
  currentRoomId = id;
  window.__korvathCurrentExits = [];
  const gameName = data.short ?? data.name;
  if (root && typeof gameName === 'string') find('.map-room-name').textContent = gameName;
  const known = id ? await client.invoke('vorl_get_exits', { roomId: id }).catch(() => []) : [];
  if (currentRoomId !== id) return;
  window.__korvathCurrentExits = Array.isArray(known) && known.length > 0 ? known.map((e) => e.exit) : fromGame;
  if (id) await showRoom(id);
}

if (root) {
  find('.map-walk').addEventListener('click', () => shownRoom && walkTo(shownRoom.room_id));
  find('.map-here').addEventListener('click', () => currentRoomId && showRoom(currentRoomId));
}

client.on('gmcp', ({ module, data }) => {
  if (module === 'room.info' && data && typeof data === 'object' && !Array.isArray(data)) enterRoom(data);
});
client.bus.subscribe('map.goto', (data) => {
  if (typeof data?.roomId === 'string') showRoom(data.roomId);
});
client.bus.subscribe('map.walk', (data) => {
  if (typeof data?.roomId === 'string') walkTo(data.roomId);
});
if (client.room.identifier) enterRoom(client.room);
