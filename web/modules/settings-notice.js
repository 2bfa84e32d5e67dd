// What went wrong with something the player did in the settings window. The window dims the
// output behind it, so a refusal or an error is shown where the player acted (a section, or the
// card acted on) as well as written to the output. The page's single script thread.

import { el } from './core/dom.js';
import { appendSystemMessage } from './output-view.js';

// The notice line of `place`: the one it holds, or a new one at its end.
function noticeLine(place) {
  let line = place.querySelector(':scope > .settings-notice');
  if (!line) {
    line = el('p', { className: 'settings-notice', attrs: { role: 'alert' } });
    place.appendChild(line);
  }
  return line;
}

// Writes `text` to the output and shows `shown` (the same text unless given) in `place`.
export function reportInSettings(place, text, shown = text) {
  appendSystemMessage(text);
  if (!place) return;
  const line = noticeLine(place);
  line.textContent = shown;
  line.hidden = false;
}

// Hides the notice of `place` once what the player did there went well.
export function clearSettingsNotice(place) {
  const line = place?.querySelector(':scope > .settings-notice');
  if (!line) return;
  line.textContent = '';
  line.hidden = true;
}
