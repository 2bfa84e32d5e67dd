// Where an onboarding bubble goes beside its anchor, and how it is kept inside the window and clear
// of the other bubbles.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { placeBubble, separateBubbles } from '../../web/coaching-marks.js';

const anchor = { left: 400, top: 100, right: 440, bottom: 120, width: 40, height: 20 };
const size = { width: 280, height: 80 };
const view = { width: 1200, height: 800 };

test('each side puts the bubble 12 px from the anchor, centred on it', () => {
  const cases = [
    ['bottom', { left: 280, top: 132 }],
    ['top', { left: 280, top: 8 }], // 100 - 12 - 80 = 8 exactly at the margin
    ['left', { left: 108, top: 70 }],
    ['right', { left: 452, top: 70 }],
    ['elsewhere', { left: 452, top: 70 }],
  ];
  for (const [side, expected] of cases) assert.deepEqual(placeBubble(anchor, size, side, view), expected, side);
});

test('the bubble keeps 8 px from every edge, left and top winning in a small window', () => {
  const atRightEdge = { left: 1190, top: 780, right: 1200, bottom: 800, width: 10, height: 20 };
  assert.deepEqual(placeBubble(atRightEdge, size, 'right', view), { left: 912, top: 712 });
  const atTopLeft = { left: 0, top: 0, right: 10, bottom: 10, width: 10, height: 10 };
  assert.deepEqual(placeBubble(atTopLeft, size, 'top', view), { left: 8, top: 8 });
  assert.deepEqual(placeBubble(anchor, size, 'bottom', { width: 200, height: 60 }), { left: 8, top: 8 });
});

describe('bubbles keep clear of each other', () => {
  const bubble = (left, top, width = 280, height = 80) => ({ left, top, width, height });
  const overlap = (a, b) => a.left < b.left + b.width && b.left < a.left + a.width
    && a.top < b.top + b.height && b.top < a.top + a.height;

  test('bubbles that do not meet stay where they are', () => {
    const boxes = [bubble(8, 8), bubble(400, 8), bubble(8, 200)];
    assert.deepEqual(separateBubbles(boxes, view), boxes.map(({ left, top }) => ({ left, top })));
  });

  test('a bubble that covers an earlier one moves to the nearest free place', () => {
    // Below the first is nearer than above (no room above it) or beside it.
    assert.deepEqual(separateBubbles([bubble(100, 50), bubble(120, 60)], view), [{ left: 100, top: 50 }, { left: 120, top: 142 }]);
    // Four bubbles in a small window, the last tall, all kept inside it and apart.
    const small = { width: 800, height: 500 };
    const boxes = [bubble(460, 48), bubble(470, 40), bubble(20, 150), bubble(500, 300, 280, 190)];
    const places = separateBubbles(boxes, small).map((p, i) => ({ ...boxes[i], ...p }));
    for (const [i, a] of places.entries()) {
      assert.ok(a.left >= 8 && a.top >= 8 && a.left + a.width <= 792 && a.top + a.height <= 492, JSON.stringify(a));
      for (const b of places.slice(i + 1)) assert.equal(overlap(a, b), false, `${JSON.stringify(a)} ${JSON.stringify(b)}`);
    }
  });

  test('without a free place a bubble stays put', () => {
    const tiny = { width: 300, height: 100 };
    assert.deepEqual(separateBubbles([bubble(8, 8), bubble(10, 10)], tiny), [{ left: 8, top: 8 }, { left: 10, top: 10 }]);
  });
});
