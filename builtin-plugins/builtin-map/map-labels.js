// Room names on the map: each centred below its room on a patch of the panel's colour, as wide
// as its measured text, shortened with "…" only where the free space around its room is less,
// and never across the canvas edge. Two names side by side share the room between them: each
// may take what the other does not need, down to half of it. Widths come from a `measure`
// function (text to px); sizes are CSS pixels. Pure: no page, no canvas; any thread.

// px from the bottom of a room's box to the top of its name's patch (clear of the ring around
// the room you are in).
const LABEL_DROP = 6;
// px of patch either side of the text, and above and below it.
export const LABEL_PAD = 2;
// Between a name and another name or a room, this share of a patch's height is kept, so that
// two names side by side don't read as one.
const GAP_SHARE = 0.5;
// A line of text is this share of the font size high.
const LINE_SHARE = 1.25;
// px a fitted view keeps at most beside its outer rooms for their names: an area is not drawn
// smaller so that the names at its edges are whole.
const SIDE_MOST = 32;

const gapOf = (height) => Math.round(height * GAP_SHARE);

// The height of a name's patch for a font of `fontSize` px.
export function patchHeight(fontSize) {
  return Math.ceil(fontSize * LINE_SHARE) + 2 * LABEL_PAD;
}

// The longest start of `text` that, ended with "…", is at most `maxWidth` px wide; `text`
// itself when it fits; '' when not even its first character does.
export function shortened(text, maxWidth, measure) {
  if (measure(text) <= maxWidth) return text;
  let low = 0;
  let high = text.length;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (measure(`${text.slice(0, middle)}…`) <= maxWidth) low = middle;
    else high = middle - 1;
  }
  return low > 0 ? `${text.slice(0, low).trimEnd()}…` : '';
}

// The widths of `texts` and their shortened forms, each measured once with `measure` (text to
// px): `width(i)`, `widest()`, and `fitted(i, maxText)` {text, width}, kept until the room for
// the name changes by a whole pixel.
export function nameFitter(texts, measure) {
  const widths = new Map();
  const fits = new Map();
  let widest = null;
  const width = (i) => {
    if (!widths.has(i)) widths.set(i, measure(texts[i]));
    return widths.get(i);
  };
  return {
    width,
    widest() {
      if (widest === null) widest = texts.reduce((most, _, i) => Math.max(most, width(i)), 0);
      return widest;
    },
    fitted(i, maxText) {
      const budget = Math.floor(maxText);
      const kept = fits.get(i);
      if (kept?.budget === budget) return kept;
      const whole = width(i);
      const text = whole <= budget ? texts[i] : shortened(texts[i], budget, measure);
      const fitted = { budget, text, width: text === texts[i] ? whole : measure(text) };
      fits.set(i, fitted);
      return fitted;
    },
  };
}

// What names need of a fitted view (see chooseView): at a room half size of `half`, with
// patches `height` px high and `widestText` px the widest name's text.
export function labelRoom(half, height, widestText) {
  const widest = widestText + 2 * LABEL_PAD;
  return { depth: half + LABEL_DROP + height, side: Math.min(widest / 2, SIDE_MOST), widest: widest + gapOf(height) };
}

// The first index of `sorted` (ordered by y) whose y is at least `y`.
function firstAtOrBelow(sorted, y) {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle].y < y) low = middle + 1;
    else high = middle;
  }
  return low;
}

// Where the line between two names side by side lies, `a` left of `b` (rooms as for
// layOutLabels), `gap` px to keep between them: a name whose whole patch fits on its side of
// the middle keeps just that, the other name gets the rest; when neither does, the middle.
function boundary(a, b, gap) {
  const apart = b.x - a.x;
  const halfA = a.text / 2 + LABEL_PAD;
  const halfB = b.text / 2 + LABEL_PAD;
  if (halfB + gap / 2 <= apart / 2) return b.x - halfB - gap / 2;
  if (halfA + gap / 2 <= apart / 2) return a.x + halfA + gap / 2;
  return a.x + apart / 2;
}

// Where the names go. `rooms`: the rooms in sight, each {room (any key), x, y (its middle on
// the canvas), reach (px its box or marker reaches from the middle), text (px its full name
// is wide)}; `half` the room box's half size, `height` a patch's height, `size` the canvas
// {w, h}, `edge` px to keep from the canvas edge. Answers, for each room whose name can go on
// the canvas, {room, x, top (of its patch), from, to (the span its patch may take, around x),
// maxText (px its text may take)}, in the order given. Spans of names side by side never meet,
// so a patch may lie anywhere in its span (see patchLeft).
export function layOutLabels(rooms, { half, height, size, edge }) {
  const byY = [...rooms].sort((a, b) => a.y - b.y);
  const reachMost = Math.max(0, ...rooms.map((r) => r.reach));
  const topOf = (room) => room.y + half + LABEL_DROP;
  const fits = (room) => topOf(room) >= edge && topOf(room) + height <= size.h - edge
    && room.x >= edge && room.x <= size.w - edge;
  const gap = gapOf(height);
  const placed = [];
  for (const room of rooms) {
    if (!fits(room)) continue;
    const top = topOf(room);
    let from = edge;
    let to = size.w - edge;
    // Nothing of the patch beyond `px` on the side of `dx` (both sides when 0).
    const limit = (dx, px) => {
      if (dx <= 0) from = Math.max(from, px);
      if (dx >= 0) to = Math.min(to, px);
    };
    const last = Math.max(room.y + height, top + height + reachMost);
    for (let i = firstAtOrBelow(byY, Math.min(room.y - height, top - reachMost)); i < byY.length && byY[i].y <= last; i++) {
      const other = byY[i];
      if (other === room) continue;
      const dx = other.x - room.x;
      if (Math.abs(other.y - room.y) < height && fits(other)) {
        const line = dx < 0 ? boundary(other, room, gap) : boundary(room, other, gap);
        limit(dx, dx < 0 ? line + gap / 2 : line - gap / 2);
      }
      // Its box in this name's way.
      if (other.y + other.reach > top && other.y - other.reach < top + height) {
        limit(dx, dx < 0 ? other.x + other.reach + gap : other.x - other.reach - gap);
      }
    }
    const maxText = to - from - 2 * LABEL_PAD;
    if (maxText > 0 && from <= room.x && room.x <= to) placed.push({ room: room.room, x: room.x, top, from, to, maxText });
  }
  return placed;
}

// The left edge of a patch `width` px wide in a placed name's span: centred under its room
// when the span allows, else as near to that as it does.
export function patchLeft({ x, from, to }, width) {
  return Math.max(from, Math.min(x - width / 2, to - width));
}
