// Storing rule changes: a change is made on the loaded profile and the whole profile is sent to
// the back end. Changes run one after another, each on the profile as the previous one left it;
// a change whose save fails is taken back, so the page never shows rules that are not stored.
// The page's single script thread.

import { invoke } from '../core/shell.js';
import { activeProfile } from '../core/state.js';
import { appendSystemMessage } from '../output-view.js';
import { saveRefusal } from './rule-problems.js';

let queue = Promise.resolve();

function restore(profile, before) {
  for (const key of Object.keys(profile)) if (!(key in before)) delete profile[key];
  Object.assign(profile, before);
}

async function changeAndSave(change) {
  const profile = activeProfile();
  if (!profile) return { ok: false, error: 'No profile is loaded.' };
  const before = structuredClone(profile);
  try {
    if (change) change(profile);
    await invoke('save_profile', { profile });
    return { ok: true };
  } catch (err) {
    restore(profile, before);
    appendSystemMessage(`Failed to save profile: ${err}`);
    return { ok: false, error: String(err) };
  }
}

// Applies `change(profile)`, when given, to the loaded profile and stores the whole profile.
// Answers {ok: true} once stored; on failure the profile is as it was before the change,
// "Failed to save profile: {error}" is shown and the answer is {ok: false, error}. Without a
// loaded profile nothing is changed or stored.
export function saveActiveProfile(change) {
  const result = queue.then(() => changeAndSave(change));
  queue = result;
  return result;
}

// The same from a window: its button is disabled while the save runs, and a refusal is shown in
// the window's error line. With `rule`, the rule the change adds, nothing is stored when that rule
// would never run (rule-problems.js): the error line says why. Answers whether the profile was
// stored.
export async function saveFromWindow(change, { button, errorLine, rule }) {
  button.disabled = true;
  const refusal = rule ? await saveRefusal(rule) : null;
  const { ok, error } = refusal === null ? await saveActiveProfile(change) : { ok: false };
  button.disabled = false;
  errorLine.textContent = refusal ?? (ok ? '' : `Failed to save profile: ${error}`);
  errorLine.classList.toggle('hidden', ok);
  return ok;
}
