// Onboarding tips: four bubbles pointing at the Settings button, a panel's title bar and the
// edges where panels dock, shown at a start without a saved layout until the player finished
// them once. Loaded on demand by the start-up. The page's single script thread.

import { el } from './modules/core/dom.js';

const COACHING_SHOWN_KEY = 'coachingMarksShown';

const SHOW_DELAY_MS = 250;
const GAP = 12;
const MARGIN = 8;
const FALLBACK_WIDTH = 280;
const FALLBACK_HEIGHT = 80;
const EDGE_STRIP_WIDTH = 8;
const EDGE_STRIP_HEIGHT = 40;
// The modal windows' stacking level, which the tips share.
const TIP_LAYER = 100000;

// A strip at one edge of the main row, centred at `at` of its height.
function edgeStrip(side, at) {
  return (element) => {
    const row = element.getBoundingClientRect();
    const top = row.top + row.height * at - EDGE_STRIP_HEIGHT / 2;
    const left = side === 'left' ? row.left : row.right - EDGE_STRIP_WIDTH;
    return { left, top, right: left + EDGE_STRIP_WIDTH, bottom: top + EDGE_STRIP_HEIGHT, width: EDGE_STRIP_WIDTH, height: EDGE_STRIP_HEIGHT };
  };
}

function firstPanelTitlebar() {
  return document.querySelector('.dock-window .dock-window-titlebar')
    ?? document.querySelector('.floating-window .floating-titlebar')
    ?? document.querySelector('.floating-window');
}

const TIPS = [
  {
    n: 1,
    title: 'Settings',
    body: 'Open Settings to manage plugins, browse Community, switch layouts, and read Help.',
    side: 'bottom',
    anchor: () => document.getElementById('settings-btn'),
  },
  {
    n: 2,
    title: 'Move panels',
    body: 'Drag a panel by its titlebar to move it. Hold Shift to snap, Alt to free-position.',
    side: 'right',
    anchor: firstPanelTitlebar,
  },
  {
    n: 3,
    title: 'Dock panels',
    body: 'Drop a panel on a screen edge to dock it. Drop on another panel to stack.',
    side: 'right',
    anchor: () => document.getElementById('main-row'),
    anchorRect: edgeStrip('left', 0.3),
  },
  {
    n: 4,
    title: 'Split docks',
    body: 'Drop on the edge of an already-docked panel to split that dock into a new column or row.',
    side: 'left',
    anchor: () => document.getElementById('main-row'),
    anchorRect: edgeStrip('right', 0.75),
    diagram: [
      '\u250c\u2500\u2500\u2500\u2500\u252c\u2500\u2500\u2500\u2500\u2510',
      '\u2502 A  \u2502 B  \u2502   left/right edge \u2192 column',
      '\u251c\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2524',
      '\u2502 C       \u2502   top/bottom edge \u2192 row',
      '\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518',
    ].join('\n'),
  },
];

// Where a bubble of `size` goes beside the anchor rectangle on `side`, kept MARGIN inside a
// viewport of `view` (the left and top limits win when the viewport is too small).
export function placeBubble(anchor, size, side, view) {
  let left;
  let top;
  if (side === 'bottom' || side === 'top') {
    left = anchor.left + anchor.width / 2 - size.width / 2;
    top = side === 'bottom' ? anchor.bottom + GAP : anchor.top - GAP - size.height;
  } else {
    top = anchor.top + anchor.height / 2 - size.height / 2;
    left = side === 'left' ? anchor.left - GAP - size.width : anchor.right + GAP;
  }
  left = Math.max(MARGIN, Math.min(left, view.width - MARGIN - size.width));
  top = Math.max(MARGIN, Math.min(top, view.height - MARGIN - size.height));
  return { left, top };
}

function overlaps(a, b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

// Keeps the bubbles {left, top, width, height} from covering each other: in order, a bubble
// that overlaps one placed before it moves to the nearest free place beside, below or above a
// bubble it meets, inside the viewport's margin; where there is none it stays. Answers the
// places {left, top}.
export function separateBubbles(boxes, view) {
  const placed = [];
  for (const box of boxes) {
    let place = box;
    if (placed.some((other) => overlaps(box, other))) {
      const candidates = placed.flatMap((other) => [
        { ...box, top: other.top + other.height + GAP },
        { ...box, top: other.top - GAP - box.height },
        { ...box, left: other.left + other.width + GAP },
        { ...box, left: other.left - GAP - box.width },
      ]);
      const fits = (c) => c.left >= MARGIN && c.top >= MARGIN && c.left + c.width <= view.width - MARGIN
        && c.top + c.height <= view.height - MARGIN && !placed.some((other) => overlaps(c, other));
      const distance = (c) => Math.abs(c.left - box.left) + Math.abs(c.top - box.top);
      const free = candidates.filter(fits).sort((a, b) => distance(a) - distance(b));
      if (free.length > 0) place = free[0];
    }
    placed.push(place);
  }
  return placed.map(({ left, top }) => ({ left, top }));
}

// The bubbles on screen: {tip, element}.
let bubbles = [];
let showing = false;

function tipsFinishedBefore() {
  try {
    return localStorage.getItem(COACHING_SHOWN_KEY) === '1';
  } catch {
    return false;
  }
}

// The bubble's place beside its anchor, {left, top, width, height}; null while the anchor is gone.
function bubbleBox({ tip, element }, view) {
  const anchor = tip.anchor();
  if (!anchor) return null;
  const rect = tip.anchorRect ? tip.anchorRect(anchor) : anchor.getBoundingClientRect();
  const measured = element.getBoundingClientRect();
  const size = {
    width: measured.width || FALLBACK_WIDTH,
    height: measured.height || FALLBACK_HEIGHT,
  };
  return { ...placeBubble(rect, size, tip.side, view), ...size };
}

function positionAll() {
  const view = { width: window.innerWidth, height: window.innerHeight };
  const shown = [];
  for (const bubble of bubbles) {
    const box = bubbleBox(bubble, view);
    bubble.element.style.visibility = box ? '' : 'hidden';
    if (box) shown.push({ bubble, box });
  }
  const places = separateBubbles(shown.map(({ box }) => box), view);
  shown.forEach(({ bubble }, i) => {
    bubble.element.style.left = `${places[i].left}px`;
    bubble.element.style.top = `${places[i].top}px`;
  });
}

function finish() {
  try {
    localStorage.setItem(COACHING_SHOWN_KEY, '1');
  } catch {
    // The tips show again at a later start.
  }
  window.removeEventListener('resize', positionAll);
  for (const { element } of bubbles) element.remove();
  bubbles = [];
  showing = false;
}

// The others spread again into the room the closed one leaves.
function closeBubble(bubble) {
  bubble.element.remove();
  bubbles = bubbles.filter((b) => b !== bubble);
  if (bubbles.length === 0) finish();
  else positionAll();
}

function buildBubble(tip, isLast) {
  const close = el('button', { className: 'coaching-close', title: 'Dismiss this tip' }, '\u2715');
  const element = el('div', { className: 'coaching-mark', dataset: { tip: String(tip.n) } },
    el('div', { className: 'coaching-head' },
      el('span', { className: 'coaching-badge' }, String(tip.n)),
      el('span', { className: 'coaching-title' }, tip.title),
      close),
    el('div', { className: 'coaching-body' }, tip.body),
    tip.diagram ? el('pre', { className: 'coaching-diagram' }, tip.diagram) : null);
  // Where a window too small keeps bubbles from standing apart, an earlier tip lies above a
  // later one, so each close button can be reached in turn.
  element.style.zIndex = String(TIP_LAYER + TIPS.length - tip.n);
  const bubble = { tip, element };
  close.addEventListener('click', () => closeBubble(bubble));
  if (isLast) {
    const gotIt = el('button', { className: 'coaching-got-it btn-primary btn-small' }, 'Got it');
    gotIt.addEventListener('click', finish);
    element.appendChild(el('div', { className: 'coaching-foot' }, gotIt));
  }
  return bubble;
}

function showTips() {
  TIPS.forEach((tip, index) => {
    if (!tip.anchor()) return;
    const bubble = buildBubble(tip, index === TIPS.length - 1);
    document.body.appendChild(bubble.element);
    bubbles.push(bubble);
  });
  if (bubbles.length === 0) {
    showing = false;
    return;
  }
  positionAll();
  window.addEventListener('resize', positionAll);
}

export function maybeShowCoachingMarks() {
  if (showing || tipsFinishedBefore()) return;
  showing = true;
  setTimeout(showTips, SHOW_DELAY_MS);
}

export function resetCoachingMarks() {
  try {
    localStorage.removeItem(COACHING_SHOWN_KEY);
  } catch {
    // Nothing stored to remove.
  }
  maybeShowCoachingMarks();
}
