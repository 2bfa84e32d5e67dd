// Storing a change of the active profile's rule lists: the change is made on the page's copy,
// the whole profile goes to `save_profile`, and when the back end refuses it the lists are put
// back as they were, so the page never shows rules that were not stored. The page's single
// script thread.

import { invoke } from '../core/shell.js';
import { activeProfile } from '../core/state.js';
import { appendSystemMessage } from '../output-view.js';

const RULE_LISTS = ['triggers', 'aliases', 'timers', 'vitals_triggers'];

// Runs `change(profile)` on the active profile and stores it. Answers null once stored, or the
// error text after the rollback (also shown as a system message).
export async function saveProfileChange(change) {
  const profile = activeProfile();
  const before = Object.fromEntries(RULE_LISTS.map((key) => [key, profile[key]]));
  for (const key of RULE_LISTS) profile[key] = [...(profile[key] ?? [])];
  change(profile);
  try {
    await invoke('save_profile', { profile });
    return null;
  } catch (err) {
    Object.assign(profile, before);
    appendSystemMessage(`Failed to save profile: ${err}`);
    return String(err);
  }
}

// The same from a window: its button is disabled while the save runs, and a refusal is shown in
// the window's error line. Answers whether the profile was stored.
export async function saveFromWindow(change, { button, errorLine }) {
  button.disabled = true;
  const error = await saveProfileChange(change);
  button.disabled = false;
  errorLine.textContent = error === null ? '' : `Failed to save profile: ${error}`;
  errorLine.classList.toggle('hidden', error === null);
  return error === null;
}
