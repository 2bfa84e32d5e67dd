// The "＋ trigger" button: while Alt is held it sits at the game line under the pointer, and a
// click opens the trigger wizard seeded from that line. One button for the page; lines without
// segments (system messages, echoed commands) are passed over. The page's single script thread.

import { el } from '../core/dom.js';
import { openTriggerWizardFromLine } from './trigger-wizard.js';

const LEFT_OFFSET_PX = 10;

let button = null;
let output = null;
let altHeld = false;
let hoveredLine = null;

function place() {
  if (!altHeld || !hoveredLine || !hoveredLine.isConnected) {
    button.classList.add('hidden');
    return;
  }
  const outputBox = output.getBoundingClientRect();
  const lineBox = hoveredLine.getBoundingClientRect();
  button.style.top = `${Math.max(outputBox.top, lineBox.top)}px`;
  button.style.left = `${outputBox.left + LEFT_OFFSET_PX}px`;
  button.classList.remove('hidden');
}

function release() {
  altHeld = false;
  button.classList.add('hidden');
}

export function initLineTriggerButton() {
  output = document.getElementById('game-output');
  if (!output) return;
  button = el('button', {
    id: 'trigger-add-btn',
    className: 'trigger-add-btn hidden',
    title: 'Create a trigger from this line',
  }, '\uFF0B trigger');
  document.body.appendChild(button);

  output.addEventListener('mousemove', (e) => {
    const line = e.target.closest?.('.game-line');
    if (!line || !line.__segments) return;
    hoveredLine = line;
    if (altHeld) place();
  });
  document.addEventListener('keydown', (e) => {
    if (!e.altKey || altHeld) return;
    altHeld = true;
    place();
  });
  document.addEventListener('keyup', (e) => {
    if (!e.altKey) release();
  });
  window.addEventListener('blur', release);
  button.addEventListener('mousedown', (e) => e.preventDefault());
  button.addEventListener('click', () => {
    release();
    if (hoveredLine?.__segments) openTriggerWizardFromLine(hoveredLine.__segments);
  });
}
