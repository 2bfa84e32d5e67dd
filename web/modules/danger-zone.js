// The Danger Zone's wipe confirmation: the wipe runs only after the player types the word
// DELETE, and its module is loaded only then. The page's single script thread.

import { hideModal, showModal } from './core/modals.js';

const CONFIRM_WORD = 'DELETE';
const FOCUS_DELAY_MS = 50;

export function initWipeLocalData() {
  const input = document.getElementById('wipe-confirm-input');
  const submit = document.getElementById('wipe-confirm-submit');
  const status = document.getElementById('wipe-confirm-status');

  document.getElementById('wipe-local-data-btn').addEventListener('click', () => {
    input.value = '';
    submit.disabled = true;
    status.textContent = '';
    showModal('wipe-confirm-modal');
    setTimeout(() => input.focus(), FOCUS_DELAY_MS);
  });
  input.addEventListener('input', () => {
    submit.disabled = input.value.trim() !== CONFIRM_WORD;
  });
  document.getElementById('wipe-confirm-cancel').addEventListener('click', () => hideModal('wipe-confirm-modal'));
  submit.addEventListener('click', async () => {
    submit.disabled = true;
    status.textContent = 'Wiping local data and restarting\u2026';
    try {
      const { wipeAllLocalData } = await import('../wipe-local-data.js');
      await wipeAllLocalData();
    } catch (err) {
      status.textContent = `Failed: ${err}`;
      submit.disabled = false;
    }
  });
}
