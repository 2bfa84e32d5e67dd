// The Danger Zone's wipe confirmation: the wipe runs only after the player types the word
// DELETE, and its module is loaded only then; a tab that outlives the restart says where the
// program is now. The page's single script thread.

import { hideModal, showModal } from './core/modals.js';
import { expectProgramRestart } from './connection.js';

const CONFIRM_WORD = 'DELETE';
const FOCUS_DELAY_MS = 50;
// What the shell answers a call when the bridge to the program closed under it.
const BRIDGE_CLOSED = /^The connection to Korvath (?:was|is) closed/;
const RESTARTED = 'Korvath restarted in a clean state. This tab is no longer connected: open the new address '
  + 'Korvath printed in the terminal where it runs.';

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
    expectProgramRestart(RESTARTED);
    try {
      const { wipeAllLocalData } = await import('../wipe-local-data.js');
      await wipeAllLocalData();
    } catch (err) {
      // A wipe that worked never answers: the program restarts. Where the page lives on (the
      // browser mode's tab), the bridge closing is that restart.
      if (BRIDGE_CLOSED.test(String(err))) {
        status.textContent = RESTARTED;
        return;
      }
      expectProgramRestart(null);
      status.textContent = `Failed: ${err}`;
      submit.disabled = false;
    }
  });
}
