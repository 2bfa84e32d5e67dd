// Escape closes the topmost thing open: a modal window (through its close button, so each
// window's own closing runs) or a layer an area registered (a menu, the palette). One thing per
// press. The disclaimer is the exception: it closes only through its agree button, and nothing
// beneath it closes while it shows. A press that a field or overlay handled itself (default
// prevented, propagation stopped) or that ends a key recording closes nothing. The page's single
// script thread.

import { hideModal } from './core/modals.js';

const DISCLAIMER_ID = 'disclaimer-modal';

// {find: () => the layer's open element or null, close: () => void}
const layers = [];

// An area's closable layer: `find` answers its element while it is open, `close` closes it.
export function addEscapeLayer(find, close) {
  layers.push({ find, close });
}

function stackLevel(element) {
  const level = parseInt(getComputedStyle(element).zIndex, 10);
  return Number.isFinite(level) ? level : 0;
}

// Whether `a` is drawn above `b`: a higher stacking level, else later in the page.
function isAbove(a, b) {
  const levelA = stackLevel(a);
  const levelB = stackLevel(b);
  if (levelA !== levelB) return levelA > levelB;
  return Boolean(b.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING);
}

function closeModal(modal) {
  const button = modal.querySelector('.modal-close');
  if (button) button.click();
  else hideModal(modal.id);
}

function openThings() {
  const modals = [...document.querySelectorAll('.modal:not(.hidden)')].map((element) => ({
    element,
    close: element.id === DISCLAIMER_ID ? null : () => closeModal(element),
  }));
  const open = layers.map((layer) => ({ element: layer.find(), close: layer.close })).filter((thing) => thing.element);
  return [...modals, ...open];
}

function onEscape(event) {
  if (event.key !== 'Escape' || event.defaultPrevented) return;
  const things = openThings();
  if (things.length === 0) return;
  const top = things.reduce((best, thing) => (isAbove(thing.element, best.element) ? thing : best));
  event.preventDefault();
  top.close?.();
}

// On the window, so that every handler of the page's elements and of the document runs first.
export function initEscapeClose() {
  window.addEventListener('keydown', onEscape);
}
