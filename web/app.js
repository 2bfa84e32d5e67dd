// The page's entry module: it imports every area of the page and starts them once the document
// is parsed (module scripts run then). Nothing else in the page runs at import time. Every event
// listener and window global is in place before the start-up sequence (`init`) begins, and
// before the shell hands over the events that arrived while the page loaded.

import { initCommunitySection } from './community.js';
import { initHelpersWindow } from './modules/helpers-window.js';
import { initModals } from './modules/core/modals.js';
import { invoke } from './modules/core/shell.js';
import { setAppVersion } from './modules/core/state.js';
import { initCommandLine } from './modules/command-line.js';
import { initConnectionBar } from './modules/connection.js';
import { initWipeLocalData } from './modules/danger-zone.js';
import { initEscapeClose } from './modules/escape-close.js';
import { initEvents } from './modules/events.js';
import { publishGlobals } from './modules/globals.js';
import { initLinkActions } from './modules/link-actions.js';
import { initOutputView } from './modules/output-view.js';
import { initProfiles } from './modules/profiles.js';
import { initSessionLog } from './modules/session-log.js';
import { initPluginManager } from './modules/plugin-manager.js';
import { initSettingsWindow } from './modules/settings-window.js';
import { initSound } from './modules/sound.js';
import { initSpeedwalkBar } from './modules/speedwalk-bar.js';
import { init } from './modules/startup.js';
import { initKeyboard } from './keyboard-manager.js';
import { initOutputSearch } from './output-search.js';
import { initTabComplete } from './tab-complete.js';
import { initLineTriggerButton } from './modules/wizards/line-trigger-button.js';
import { initAliasWizard } from './modules/wizards/alias-wizard.js';
import { initTriggerWizard } from './modules/wizards/trigger-wizard.js';
import { initPluginHost } from './plugin-loader.js';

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
  initSettingsWindow();
  initWipeLocalData();
  initSpeedwalkBar();
  initSound();
  initHelpersWindow();
  initEvents();
  initModals();
  initEscapeClose();
  initCommunitySection();
  initKeyboard();
  initTriggerWizard();
  initAliasWizard();
  initLineTriggerButton();
  initPluginHost();
  initPluginManager();

  invoke('get_app_version')
    .then(setAppVersion)
    .catch((err) => console.error('get_app_version failed:', err));

  init().catch((err) => console.error('Start-up failed:', err));
}

start();
