// The first-launch disclaimer: shown at every start until the player agrees once. It closes only
// through "I Agree", since start-up waits for it. The page's single script thread.

import { hideModal, showModal } from './core/modals.js';
import { invoke } from './core/shell.js';

const DISCLAIMER_ACCEPTED_KEY = 'korvath-disclaimer-accepted';

export function disclaimerAccepted() {
  try {
    return Boolean(localStorage.getItem(DISCLAIMER_ACCEPTED_KEY));
  } catch {
    return false;
  }
}

// The page's own disclaimer file as elements; its links open in the system's browser.
async function loadDisclaimerText(area) {
  let html;
  try {
    const response = await fetch('disclaimer.html');
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    html = await response.text();
  } catch {
    area.textContent = 'Failed to load disclaimer.';
    return;
  }
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  area.replaceChildren(...parsed.body.childNodes);
  for (const link of area.querySelectorAll('a[href]')) {
    link.addEventListener('click', (e) => {
      e.preventDefault();
      invoke('open_external_url', { url: link.href }).catch(() => {});
    });
  }
}

// Settles once the player agreed; at once when the page has no disclaimer window.
export function showDisclaimer() {
  const modal = document.getElementById('disclaimer-modal');
  if (!modal) return Promise.resolve();
  const area = document.getElementById('disclaimer-content');
  const agree = document.getElementById('disclaimer-agree-btn');
  return new Promise((resolve) => {
    agree.addEventListener('click', () => {
      try {
        localStorage.setItem(DISCLAIMER_ACCEPTED_KEY, '1');
      } catch (error) {
        console.error('Failed to store the disclaimer agreement:', error);
      }
      hideModal('disclaimer-modal');
      resolve();
    }, { once: true });
    showModal('disclaimer-modal');
    loadDisclaimerText(area);
  });
}
