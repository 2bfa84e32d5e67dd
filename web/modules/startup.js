// The page's start-up sequence: the disclaimer, the update banner, commands and key bindings,
// appearance, profiles, plugins, the layout with the onboarding tips, and the automatic
// connection, one after the other. It runs once, after every module has loaded and every event
// listener is in place. The page's single script thread.

import { settingsStore } from './core/settings-store.js';
import { initCommandPalette } from '../command-palette.js';
import { loadKeybindings } from '../keyboard-manager.js';
import { loadAllPlugins } from '../plugin-loader.js';
import { registerBuiltinCommands } from './builtin-commands.js';
import { autoConnect } from './connection.js';
import { disclaimerAccepted, showDisclaimer } from './disclaimer.js';
import { loadCustomTitles, loadPlayerSettings } from './player-settings.js';
import { loadProfiles } from './profiles.js';
import { loadLogSettings } from './session-log.js';
import { showUpdateBanner } from './update-banner.js';

// Whether the settings hold a saved panel layout.
async function hasSavedLayout() {
  try {
    const { layout } = await settingsStore().get();
    return layout !== null && typeof layout === 'object';
  } catch {
    return false;
  }
}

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
  // 3. Commands, the palette and the player's key bindings.
  registerBuiltinCommands();
  initCommandPalette();
  await loadKeybindings();
  // 4. Appearance: the settings read in the background.
  loadPlayerSettings();
  loadCustomTitles();
  loadLogSettings();
  // 5. Profiles: the list and the last used profile.
  await loadProfiles();
  // 6. Plugins.
  await loadAllPlugins();
  // 7. The saved layout; the onboarding tips only at a start without one.
  if (!(await hasSavedLayout())) await offerCoachingMarks();
  // 8. The automatic connection of the loaded profile.
  await autoConnect();
}
