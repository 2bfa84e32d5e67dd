// Where an onboarding bubble goes beside its anchor, and how it is kept inside the window.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { placeBubble } from '../../web/coaching-marks.js';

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
