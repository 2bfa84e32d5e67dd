// The speedwalk bar: the progress of a running speedwalk, its end, and its Cancel button. The
// page's single script thread.

import { invoke } from './core/shell.js';
import { appendSystemMessage } from './output-view.js';

const SPEEDWALK_HIDE_DELAY_MS = 2000;

let speedwalkBar = null;
let speedwalkLabel = null;
let speedwalkFill = null;
let speedwalkHideTimer = null;

function hideSpeedwalkLater() {
  speedwalkHideTimer = setTimeout(() => {
    speedwalkHideTimer = null;
    speedwalkBar.classList.add('hidden');
  }, SPEEDWALK_HIDE_DELAY_MS);
}

export function showSpeedwalkProgress(progress) {
  clearTimeout(speedwalkHideTimer);
  speedwalkHideTimer = null;
  const current = progress.current_step;
  const total = progress.total_steps;
  speedwalkBar.classList.remove('hidden');
  speedwalkLabel.textContent = `Speedwalk: ${current}/${total}`;
  speedwalkFill.style.width = `${total > 0 ? (current / total) * 100 : 0}%`;
  if (progress.finished) {
    speedwalkLabel.textContent = `Speedwalk: Complete (${total} steps)`;
    speedwalkFill.style.width = '100%';
    hideSpeedwalkLater();
  } else if (progress.cancelled) {
    speedwalkLabel.textContent = `Speedwalk: Cancelled at ${current}/${total}`;
    hideSpeedwalkLater();
  }
}

export function initSpeedwalkBar() {
  speedwalkBar = document.getElementById('speedwalk-bar');
  speedwalkLabel = document.getElementById('speedwalk-label');
  speedwalkFill = document.getElementById('speedwalk-fill');
  document.getElementById('speedwalk-cancel-btn').addEventListener('click', () => {
    invoke('speedwalk_cancel_cmd').catch((err) => appendSystemMessage(`Cancel error: ${err}`));
  });
}
