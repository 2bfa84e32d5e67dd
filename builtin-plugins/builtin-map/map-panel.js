// The map panel: the area of the room you stand in (GMCP "room.info" gives its map identifier),
// drawn from the map database on a canvas: rooms, exits as lines (up and down dashed and marked
// in the room, exits to other areas as arrows out of it), the room you are in, the room you
// look at, room names where they fit, and the route of a walk the map started until the walk
// ends. The wheel zooms, dragging pans, the ◎ button re-centres; a click on a room shows it with
// "Walk here". Other parts of the page move the map to a room with the bus topic "map.goto"
// {roomId}, which brings that room into view, and ask for a walk with "map.walk" {roomId}.
// Keeps window.__korvathCurrentExits, the exits of the room you are in. Colours are the
// theme's, each made to read on the panel (graphics at 3:1, text at 4.5:1); a theme change, a
// resize and a change of pixel density draw the map again. The page's script thread.

// px around a hit point within which a click or hover finds an exit out of the area.
const STUB_HIT_REACH = 8;
// px beyond a room's box within which a click or hover finds the room.
const ROOM_HIT_PAD = 4;

// Starts the panel of the plugin whose client is `client`, unless that client has ended, with
// the plugin's modules: `area` (map-area.js), `view` (map-view.js), `labels` (map-labels.js),
// `draw` (map-draw.js) and `colours` (map-colours.js).
export function startMap(client, { area: areas, view: views, labels: names, draw: drawing, colours }) {
  const PLUGIN_ID = 'builtin-map';
  // This instance runs until the host reloads or unloads the plugin, which ends its client (maybe
  // while its modules were loading).
  const alive = () => window.__korvathPlugins[PLUGIN_ID]?.client === client;
  if (!alive()) return;
  const root = window.__korvathPlugins[PLUGIN_ID].panelEl;
  const find = (selector) => root?.querySelector(selector);

  let currentRoomId = null;
  let gameRoom = null;  // {name, exits} of the room you are in, as the game said
  // Whether the game is connected: GMCP came since the connection opened (the host hands a new
  // instance the messages seen since then), or the connection's status said so since.
  let connected = typeof client.room.identifier === 'string';
  let shown = null;     // the RoomInfo the panel shows
  let area = null;      // the area drawn: the shown room's
  let image = null;     // the area's image, if it has one
  let walk = null;      // {rooms, path} of the walk the map started, until it ends
  let showNumber = 0;

  const size = { w: 0, h: 0 };
  let view = { scale: 1, cx: 0, cy: 0 };
  // The player zoomed or panned since the map last chose its view.
  let viewMoved = false;
  // The last frame's scene, for finding what lies under the pointer.
  let frame = null;

  const canvas = find('.map-canvas');
  const ctx = canvas?.getContext('2d', { alpha: false });

  let palette = null;

  function applyPalette(next) {
    palette = next;
    root.style.setProperty('--map-muted', palette.muted);
    root.style.setProperty('--map-accent', palette.accent);
  }

  // ---- Names: measured once per area and font ------------------------------------------------

  let fitter = null;

  // The fitter of the drawn area's names in the palette's font, which `ctx` is set to.
  function nameFitter() {
    ctx.font = palette.font;
    if (fitter?.area !== area || fitter.font !== palette.font) {
      const measure = (text) => ctx.measureText(text).width;
      fitter = { area, font: palette.font, names: names.nameFitter(area.rooms.map((r) => r.name), measure) };
    }
    return fitter.names;
  }

  // The room names need at the map's distances with names (see chooseView).
  function labelRoom() {
    const { half } = views.roomGeometry(views.LABELS_FROM);
    return names.labelRoom(half, names.patchHeight(palette.fontSize), nameFitter().widest());
  }

  // The names in sight, placed: [{left, top, text, width}] (left of the text).
  function namesInSight(scene) {
    if (scene.spacingPx < views.LABELS_FROM) return [];
    const { xs, ys, geometry, hereAt, shownAt } = scene;
    const height = names.patchHeight(palette.fontSize);
    const near = geometry.reach + height;
    const fitting = nameFitter();
    const rooms = [];
    for (let at = 0; at < area.rooms.length; at++) {
      if (!drawing.roomInSight(scene, at, near)) continue;
      const reach = at === hereAt || at === shownAt ? geometry.reach : geometry.half;
      rooms.push({ room: at, x: xs[at], y: ys[at], reach, text: fitting.width(at) });
    }
    const placed = names.layOutLabels(rooms, { half: geometry.half, height, size, edge: views.EDGE_GAP });
    return placed.map((place) => {
      const { text, width } = fitting.fitted(place.room, place.maxText);
      return { left: names.patchLeft(place, width + 2 * names.LABEL_PAD) + names.LABEL_PAD, top: place.top, text, width };
    }).filter((name) => name.text !== '');
  }

  // ---- The view -----------------------------------------------------------------------------

  // The room the view keeps in sight: the one the panel shows, else the one you are in.
  function focusRoom() {
    if (!area) return null;
    const at = area.index.get(shown?.room.room_id) ?? area.index.get(currentRoomId);
    return at === undefined ? null : area.rooms[at];
  }

  function chooseView() {
    viewMoved = false;
    if (!area || size.w === 0 || size.h === 0) return;
    view = views.chooseView(area, size, focusRoom(), labelRoom());
  }

  // After the panel shows a room: the map's own view follows the room you are in; a room you
  // look at, or any room once you moved the view, is centred when it is out of sight.
  function keepFocusInView() {
    const browsing = shown && shown.room.room_id !== currentRoomId;
    if (!viewMoved && !browsing) {
      chooseView();
      return;
    }
    const focus = focusRoom();
    if (!focus || size.w === 0) return;
    const margin = views.roomGeometry(area.spacing * view.scale).reach + views.EDGE_GAP;
    if (!views.inSight(view, size, focus.x, focus.y, margin)) view = { ...view, cx: focus.x, cy: focus.y };
  }

  function zoomAt(x, y, factor) {
    if (!area) return;
    view = views.zoomedView(view, size, x, y, factor, area.spacing);
    viewMoved = true;
    requestDraw();
  }

  // ---- Drawing ------------------------------------------------------------------------------

  let drawPending = false;

  function requestDraw() {
    if (drawPending || !ctx) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      draw();
    });
  }

  // The rooms still ahead of the walk, by place: from the room you are in when it is on the route.
  function routeAhead() {
    if (!walk || !area) return [];
    const at = walk.rooms.lastIndexOf(currentRoomId);
    const ahead = walk.rooms.slice(Math.max(at, 0)).map((id) => area.index.get(id));
    const gap = ahead.indexOf(undefined);
    return gap < 0 ? ahead : ahead.slice(0, gap);
  }

  function sceneNow() {
    const spacingPx = area ? area.spacing * view.scale : 0;
    const { xs, ys } = area ? views.project(area.rooms, view, size) : { xs: [], ys: [] };
    const placeOf = (id) => area?.index.get(id) ?? -1;
    const scene = {
      area, xs, ys, size, view, spacingPx, palette, image,
      geometry: views.roomGeometry(spacingPx),
      hereAt: placeOf(currentRoomId),
      shownAt: placeOf(shown?.room.room_id),
      route: routeAhead(),
      names: [],
    };
    if (area) scene.names = namesInSight(scene);
    return scene;
  }

  function draw() {
    if (!ctx || size.w === 0 || size.h === 0) return;
    const dpr = window.devicePixelRatio || 1;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const scene = sceneNow();
    const height = names.patchHeight(palette.fontSize);
    const drawn = drawing.drawScene(ctx, scene, { height, pad: names.LABEL_PAD });
    frame = scene;
    // What was drawn, for tools that look at the map: the counts, the view and each name's
    // text and patch [text, left, top, width, height].
    Object.assign(canvas.dataset, {
      rooms: drawn.rooms, exits: drawn.exits, stubs: drawn.stubs, labels: scene.names.length,
      scale: view.scale, cx: view.cx, cy: view.cy,
      names: JSON.stringify(scene.names.map(({ text, left, top, width }) => [
        text, left - names.LABEL_PAD, top, width + 2 * names.LABEL_PAD, height,
      ])),
    });
  }

  // The room or the way out of the area under a point of the canvas, if any.
  function hitAt(x, y) {
    if (!frame?.area) return null;
    const { area: drawnArea, xs, ys, geometry } = frame;
    const reach = geometry.half + ROOM_HIT_PAD;
    let best = null;
    let bestDistance = Infinity;
    drawnArea.rooms.forEach((room, at) => {
      const distance = Math.max(Math.abs(xs[at] - x), Math.abs(ys[at] - y));
      if (distance <= reach && distance < bestDistance) {
        best = { room };
        bestDistance = distance;
      }
    });
    if (best) return best;
    const near = ([px, py]) => Math.max(Math.abs(px - x), Math.abs(py - y)) <= STUB_HIT_REACH;
    for (const stub of drawnArea.stubs) {
      const { to, tip } = drawing.stubPlace(frame, stub);
      if (near(to) || near(tip)) return { stub };
    }
    return null;
  }

  // ---- The panel ----------------------------------------------------------------------------

  function setStatus(text) {
    const status = find('.map-status');
    if (status) status.textContent = text;
  }

  function button(className, text, title, onClick) {
    const node = document.createElement('button');
    node.type = 'button';
    node.className = className;
    node.textContent = text;
    if (title) node.title = title;
    node.addEventListener('click', onClick);
    return node;
  }

  function plural(count, word) {
    return `${count} ${word}${count === 1 ? '' : 's'}`;
  }

  // The rooms a route passes, from the area's exits or, outside it, the map's.
  async function routeRooms(from, path) {
    const rooms = [from];
    let at = from;
    for (const step of path) {
      let next = area?.exitsFrom.get(at)?.find((e) => e.exit === step)?.to;
      if (next === undefined) {
        const exits = await client.invoke('vorl_get_exits', { roomId: at }).catch(() => []);
        next = exits.find((e) => e.exit === step)?.connect_id;
      }
      if (next === undefined) break;
      rooms.push(next);
      at = next;
    }
    return rooms;
  }

  // Walks from the room you are in to `roomId` along the map's shortest route.
  async function walkTo(roomId) {
    if (!connected) {
      setStatus('Not connected: connect to the game to walk there.');
      return;
    }
    if (!currentRoomId) {
      setStatus('Your location is not known yet.');
      return;
    }
    try {
      const from = currentRoomId;
      const path = await client.invoke('vorl_find_path', { fromRoomId: from, toRoomId: roomId });
      if (path === null) {
        setStatus('No route to that room.');
        return;
      }
      if (path.length === 0) {
        setStatus('You are already there.');
        return;
      }
      walk = { rooms: await routeRooms(from, path), path };
      setStatus(`Walking ${plural(path.length, 'step')}…`);
      requestDraw();
      await client.invoke('speedwalk_path', { directions: path });
    } catch (error) {
      walk = null;
      requestDraw();
      setStatus(`Walk failed: ${error}`);
    }
  }

  function endWalk(status) {
    walk = null;
    setStatus(status);
    requestDraw();
  }

  // A walk's progress: its route stays drawn until it ends, or until another walk takes over.
  function onWalkProgress({ payload }) {
    if (!walk || !payload) return;
    const ours = payload.total_steps === walk.path.length
      && (payload.cancelled || payload.direction === walk.path[payload.current_step - 1]);
    if (!ours || payload.finished) endWalk('');
    else if (payload.cancelled) endWalk('Walk cancelled.');
  }

  // The connection's status: a walk ends with the connection, without a word from its runner.
  function onConnectionStatus({ payload }) {
    if (payload === 'connected') {
      connected = true;
    } else if (payload === 'disconnected' || payload === 'connection-lost') {
      connected = false;
      if (walk) endWalk('Walk stopped: the game is not connected.');
    }
  }

  // The header and the buttons for a room: you are in it or you look at it; its exits
  // [{exit, connect_id}] as "Go" buttons that send the exit, or "Show" buttons.
  function showHeader(name, here, exits) {
    find('.map-root').classList.toggle('browsing', !here);
    find('.map-state').textContent = here ? 'You are in' : 'Viewing';
    find('.map-room-name').textContent = name;
    find('.map-walk').hidden = here;
    find('.map-here').hidden = here || !currentRoomId;
    find('.map-exits').replaceChildren(...exits.map((exit) => (here
      ? button('map-exit', `Go ${exit.exit}`, `Go ${exit.exit}`, () => client.send(exit.exit))
      : button('map-exit', `Show ${exit.exit}`, 'Show the room this way leads to', () => showRoom(exit.connect_id)))));
  }

  function showInfo(info) {
    showHeader(info.room.room_short, info.room.room_id === currentRoomId, info.exits);
    canvas.setAttribute('aria-label', `Map of the area of ${info.room.room_short}`);
  }

  // The room you are in as the game describes it, when the map has no answer for it.
  function showGameRoom() {
    if (typeof gameRoom?.name === 'string') showHeader(gameRoom.name, true, gameRoom.exits.map((exit) => ({ exit })));
  }

  async function loadImage(url) {
    if (!url) return null;
    const element = new Image();
    element.src = url;
    return element.decode().then(() => element, () => null);
  }

  async function loadArea(mapId) {
    const [rooms, exits, areaImage] = await Promise.all([
      client.invoke('vorl_get_area', { mapId }).catch(() => []),
      client.invoke('vorl_get_area_exits', { mapId }).catch(() => []),
      client.invoke('vorl_get_map_image', { mapId }).catch(() => null).then(loadImage),
    ]);
    return { loaded: areas.buildArea(mapId, rooms, exits), areaImage };
  }

  // Moves the map to a room of the database and keeps it in view; a room it does not know
  // leaves the map as it was.
  async function showRoom(roomId) {
    const run = ++showNumber;
    let info;
    try {
      info = await client.invoke('vorl_get_room_info', { roomId });
    } catch (error) {
      if (roomId === currentRoomId) showGameRoom();
      setStatus(`Map unavailable: ${error}`);
      return;
    }
    if (run !== showNumber) return;
    if (!info) {
      if (roomId === currentRoomId) showGameRoom();
      setStatus(roomId === currentRoomId ? 'This room is not on the map.' : 'That room is not on the map.');
      return;
    }
    if (info.room.room_id === currentRoomId && info.exits.length > 0) {
      window.__korvathCurrentExits = info.exits.map((e) => e.exit);
    }
    const other = area?.mapId === info.room.map_id ? null : await loadArea(info.room.map_id);
    if (run !== showNumber) return;
    shown = info;
    if (other) {
      area = other.loaded;
      image = other.areaImage;
      chooseView();
    }
    if (!walk) setStatus('');
    showInfo(info);
    keepFocusInView();
    requestDraw();
  }

  // The room you entered: the map shows it with the map's answer, all of the panel at once, or
  // with the game's name and exits when the map has none.
  function enterRoom(data) {
    const id = typeof data.identifier === 'string' ? data.identifier : null;
    currentRoomId = id;
    connected = true;
    const exits = data.exits && typeof data.exits === 'object' ? Object.keys(data.exits) : [];
    window.__korvathCurrentExits = exits;
    gameRoom = { name: data.short ?? data.name, exits };
    if (!root) return;
    requestDraw();
    if (id) showRoom(id);
    else showGameRoom();
  }

  // The canvas takes the view's whole size in whole CSS pixels, its backing store that size
  // times the pixel density.
  function fitCanvas(w, h) {
    const dpr = window.devicePixelRatio || 1;
    Object.assign(size, { w, h });
    canvas.width = Math.round(w * dpr);
    canvas.height = Math.round(h * dpr);
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
  }

  // A shell event to `handler` while this instance runs; an ended instance stops listening at
  // the next.
  function listenWhileAlive(name, handler) {
    let stop = null;
    window.__SHELL__?.event.listen(name, (event) => {
      if (alive()) handler(event);
      else stop?.();
    }).then((unlisten) => {
      stop = unlisten;
    }, () => {});
  }

  // The pixel density the canvas was made for: a change (another screen, the browser's zoom)
  // makes the backing store anew and draws again.
  function watchDensity() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      if (!alive()) return;
      fitCanvas(size.w, size.h);
      draw();
      watchDensity();
    }, { once: true });
  }

  function wireButtons() {
    find('.map-walk').addEventListener('click', () => shown && walkTo(shown.room.room_id));
    find('.map-here').addEventListener('click', () => currentRoomId && showRoom(currentRoomId));
    find('.map-recentre').addEventListener('click', () => {
      chooseView();
      requestDraw();
    });
  }

  // Hovering names what lies under the pointer; a click shows it; dragging pans; the wheel zooms.
  function wirePointer() {
    const tip = find('.map-tip');
    const hideTip = () => {
      tip.hidden = true;
      canvas.classList.remove('over-room');
    };
    const showTip = (x, y) => {
      const hit = hitAt(x, y);
      canvas.classList.toggle('over-room', hit !== null);
      if (!hit) {
        tip.hidden = true;
        return;
      }
      tip.textContent = hit.room
        ? `${hit.room.name}${hit.room.id === currentRoomId ? ' (you are here)' : ''}`
        : `${hit.stub.exit}: to another area`;
      tip.hidden = false;
      tip.style.left = `${Math.min(x + 12, Math.max(size.w - tip.offsetWidth - 4, 0))}px`;
      tip.style.top = `${y + 16 + tip.offsetHeight > size.h ? y - tip.offsetHeight - 8 : y + 16}px`;
    };

    let drag = null;
    canvas.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      drag = { id: e.pointerId, x: e.offsetX, y: e.offsetY, cx: view.cx, cy: view.cy, moved: false };
      canvas.setPointerCapture(e.pointerId);
    });
    canvas.addEventListener('pointermove', (e) => {
      if (!drag || e.pointerId !== drag.id) {
        showTip(e.offsetX, e.offsetY);
        return;
      }
      const dx = e.offsetX - drag.x;
      const dy = e.offsetY - drag.y;
      if (!drag.moved && Math.hypot(dx, dy) < 4) return;
      if (!drag.moved) {
        drag.moved = true;
        hideTip();
        canvas.classList.add('dragging');
      }
      view = { ...view, cx: drag.cx - dx / view.scale, cy: drag.cy - dy / view.scale };
      viewMoved = true;
      requestDraw();
    });
    canvas.addEventListener('pointerup', (e) => {
      if (!drag || e.pointerId !== drag.id) return;
      const clicked = !drag.moved;
      drag = null;
      canvas.classList.remove('dragging');
      if (!clicked) return;
      const hit = hitAt(e.offsetX, e.offsetY);
      if (hit) showRoom(hit.room ? hit.room.id : hit.stub.targetId);
    });
    canvas.addEventListener('pointercancel', () => {
      drag = null;
      canvas.classList.remove('dragging');
    });
    canvas.addEventListener('pointerleave', hideTip);
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      hideTip();
      const pixels = e.deltaMode === 1 ? e.deltaY * 40 : e.deltaY;
      zoomAt(e.offsetX, e.offsetY, Math.exp(-pixels * 0.0015));
    }, { passive: false });
  }

  // Draws again on a resize, a change of pixel density or of the theme; follows walks and the
  // connection.
  function watchChanges() {
    const resizes = new ResizeObserver(([entry]) => {
      if (!alive()) {
        resizes.disconnect();
        return;
      }
      const w = Math.floor(entry.contentRect.width);
      const h = Math.floor(entry.contentRect.height);
      if (w === size.w && h === size.h) return;
      fitCanvas(w, h);
      if (!viewMoved) chooseView();
      draw();
    });
    resizes.observe(find('.map-view'));
    watchDensity();

    // A theme is applied as custom properties on the document root.
    const themeChanges = new MutationObserver(() => {
      if (!alive()) {
        themeChanges.disconnect();
        return;
      }
      const next = colours.themePalette(root);
      if (next.key === palette.key) return;
      applyPalette(next);
      // Names of another size need other margins.
      if (!viewMoved) chooseView();
      requestDraw();
    });
    themeChanges.observe(document.documentElement, { attributes: true, attributeFilter: ['style', 'class'] });

    listenWhileAlive('speedwalk-progress', onWalkProgress);
    listenWhileAlive('mud-status', onConnectionStatus);
  }

  if (root) {
    applyPalette(colours.themePalette(root));
    wireButtons();
    wirePointer();
    watchChanges();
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
}
