// The page's entry module: it imports every area of the page and starts them once the document
// is parsed (module scripts run then). Nothing else in the page runs at import time. Start-up
// runs synchronously up to the first wait, so every event listener is in place before the shell
// hands over the events that arrived while the page loaded.

import { initModals } from './modules/core/modals.js';
import { invoke } from './modules/core/shell.js';
import { setAppVersion } from './modules/core/state.js';
import { loadScaleSettings } from './modules/appearance.js';
import { initCommandLine } from './modules/command-line.js';
import { autoConnect, initConnectionBar } from './modules/connection.js';
import { initEvents } from './modules/events.js';
import { publishGlobals } from './modules/globals.js';
import { initLinkActions } from './modules/link-actions.js';
import { initOutputView } from './modules/output-view.js';
import { initProfiles, loadProfiles } from './modules/profiles.js';
import { initSessionLog, loadLogSettings } from './modules/session-log.js';
import { initSound } from './modules/sound.js';
import { initSpeedwalkBar } from './modules/speedwalk-bar.js';
import { initOutputSearch } from './output-search.js';
import { initTabComplete } from './tab-complete.js';
import { initThemeSelector, loadTheme } from './theme-manager.js';

function start() {
  publishGlobals();
  initTabComplete();
  initOutputSearch();
  initOutputView();
  initLinkActions();
  initCommandLine();
  initProfiles();
  initConnectionBar();
  initSessionLog();
  initSpeedwalkBar();
  initSound();
  initEvents();
  initModals();

  // The look: the stored theme, the theme drop-downs, then scale, fonts and the command line's
  // stored options.
  loadTheme().then(initThemeSelector).then(loadScaleSettings);

  invoke('get_app_version')
    .then(setAppVersion)
    .catch((err) => console.error('get_app_version failed:', err));

  // The connection bar and the session log at start: the log settings, the profile list with the
  // last used profile, then the automatic connection of a profile that asks for it.
  loadLogSettings();
  loadProfiles().then(autoConnect);
}

start();
