// The page's start-up sequence: the disclaimer, the update banner, commands and key bindings,
// appearance, profiles, plugins, the layout with the onboarding tips, and the automatic
// connection, one after the other. It runs once, after every module has loaded and every event
// listener is in place. The page's single script thread.

import { checkPluginUpdates } from '../community.js';
import { initCommandPalette } from '../command-palette.js';
import { loadKeybindings } from '../keyboard-manager.js';
import { applyDefaultLayout, initLayout, initLayoutSelector, loadSavedLayout } from '../layout-manager.js';
import { loadAllPlugins } from '../plugin-loader.js';
import { initThemeSelector, loadTheme } from '../theme-manager.js';
import { loadScaleSettings } from './appearance.js';
import { registerBuiltinCommands } from './builtin-commands.js';
import { autoConnect } from './connection.js';
import { disclaimerAccepted, showDisclaimer } from './disclaimer.js';
import { publishLayout } from './globals.js';
import { loadCustomTitles, loadPlayerSettings } from './player-settings.js';
import { loadProfiles } from './profiles.js';
import { restoreSessionLog } from './session-log.js';
import { showUpdateBanner } from './update-banner.js';

async function offerCoachingMarks() {
  try {
    const { maybeShowCoachingMarks } = await import('../coaching-marks.js');
    maybeShowCoachingMarks();
  } catch (error) {
    console.error('Failed to load the onboarding tips:', error);
  }
}

export async function init() {
  // 1. The disclaimer, until the player agreed once.
  if (!disclaimerAccepted()) await showDisclaimer();
  // 2. The update banner.
  await showUpdateBanner();
  // 3. The community catalogue's plugin updates (bounded by its own time-out).
  await checkPluginUpdates();
  // 4. Commands, the palette and the player's key bindings.
  registerBuiltinCommands();
  initCommandPalette();
  await loadKeybindings();
  // 5. Appearance: the theme, the theme drop-downs, scale, fonts and the command line's stored
  // options; then the settings read in the background, and the session log the back end has open.
  await loadTheme();
  initThemeSelector();
  await loadScaleSettings();
  loadPlayerSettings();
  loadCustomTitles();
  restoreSessionLog();
  // 6. The layout, published for the plugin host.
  await initLayout();
  publishLayout();
  // 7. Profiles: the list and the last used profile.
  await loadProfiles();
  // 8. Plugins.
  await loadAllPlugins();
  // 9. The saved layout; without one the default preset and the onboarding tips.
  if (!(await loadSavedLayout())) {
    applyDefaultLayout();
    await offerCoachingMarks();
  }
  // 10. The layout selector.
  initLayoutSelector();
  // 11. The automatic connection of the loaded profile.
  await autoConnect();
}
