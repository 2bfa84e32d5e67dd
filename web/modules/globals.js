// Every window.__korvath* global the page itself defines for plugins, set in this one place at
// start, before any plugin loads. Page modules never call each other through these: they
// import. The page's single script thread.

import { applyUiScale, measureGameSize } from './appearance.js';
import {
  getCommandEcho, getCommandEchoColor, getKeepLastCommand, setCommandEcho, setCommandEchoColor, setKeepLastCommand,
} from './command-line.js';
import { appendSystemMessage } from './output-view.js';
import {
  customTitles, isPlayerSegment, playerColors, playerNameOf, setCustomTitles, setPlayerColors, setShowAnsiDebug,
  showAnsiDebug,
} from './player-settings.js';
import { getContextActions, pluginRegistry, registerPanel } from '../plugin-loader.js';
import {
  autoSaveLayout, deleteCustomPreset, floatPanel, getPresets, layoutOperations, loadPreset, refreshTitlebarButtons,
  saveCustomPreset,
} from '../layout-manager.js';
import { compareSemver } from './semver.js';
import { readableColour } from './theme-values.js';
import { settingsStore } from './core/settings-store.js';
import {
  describeCommands, normalizeKey, recordKeystroke, registerCommand, resetBinding, setUserBinding,
} from '../keyboard-manager.js';
import {
  applyTheme, getCurrentTheme, getThemes, openThemeEditor, refreshThemeSelectors, saveThemePreference,
} from '../theme-manager.js';
import { openTriggerWizardFromLine } from './wizards/trigger-wizard.js';

// A plugin's command: registered under "plugin:{pluginId}:{id or name}", in "Plugins" unless it
// names a category, with the default key it brings (a stored override of the player's wins).
function registerPluginCommand(pluginId, opts = {}) {
  registerCommand({
    id: `plugin:${pluginId}:${opts.id ?? opts.name}`,
    name: opts.name,
    category: opts.category || 'Plugins',
    action: opts.action,
    defaultShortcut: opts.defaultShortcut || opts.shortcut || null,
  });
}

export function publishGlobals() {
  Object.assign(window, {
    // The plugin registry and the plugin host's functions.
    __korvathPlugins: pluginRegistry,
    __korvathGetContextActions: getContextActions,
    __korvathRegisterPanel: registerPanel,
    __korvathCompareSemver: compareSemver,
    __korvathRegisterCommand: registerPluginCommand,
    // The commands with their keys, for a key-binding editor: the list (copies), the lookup form
    // of a combination, the next key combination pressed (null for Escape), and the player's
    // override of a command's key set (stored) or taken away.
    __korvathGetCommands: describeCommands,
    __korvathNormalizeKey: normalizeKey,
    __korvathRecordKeystroke: recordKeystroke,
    __korvathSetKeyBinding: setUserBinding,
    __korvathResetKeyBinding: resetBinding,
    // A plugin's echo: a system message at the end of the output.
    __korvathEcho: appendSystemMessage,
    // The settings behind player links and the ANSI debug markers.
    __korvathIsPlayerColor: isPlayerSegment,
    __korvathExtractPlayerName: playerNameOf,
    __korvathPlayerColors: playerColors,
    __korvathSetPlayerColors: setPlayerColors,
    __korvathShowAnsiDebug: showAnsiDebug,
    __korvathSetShowAnsiDebug: setShowAnsiDebug,
    __korvathCustomTitles: customTitles,
    __korvathSetCustomTitles: setCustomTitles,
    // Layout presets, saving the layout, floating a panel and refreshing a panel's titlebar
    // buttons. The layout operations for the plugin host follow once the layout is set up.
    __korvathGetPresets: getPresets,
    __korvathLoadPreset: loadPreset,
    __korvathSaveCustomPreset: saveCustomPreset,
    __korvathDeleteCustomPreset: deleteCustomPreset,
    __korvathAutoSaveLayout: autoSaveLayout,
    __korvathFloatPanel: floatPanel,
    __korvathRefreshTitlebarButtons: refreshTitlebarButtons,
    __korvathLayout: null,
    // The trigger wizard seeded from a line's segments (the output's "＋ trigger" button).
    openTriggerWizardFromLine,
    // Themes and appearance. A plugin that changes the scale or the command line's options
    // stores them itself when they are to last.
    __korvathGetThemes: getThemes,
    __korvathGetCurrentTheme: getCurrentTheme,
    __korvathApplyTheme: (id) => {
      applyTheme(id);
      return saveThemePreference();
    },
    __korvathOpenThemeEditor: openThemeEditor,
    // A colour made to read on a background at a contrast ratio (hex colours; null otherwise).
    __korvathReadableColour: readableColour,
    __korvathRefreshThemeSelector: refreshThemeSelectors,
    __korvathApplyUiScale: applyUiScale,
    __korvathMeasureGameSize: measureGameSize,
    __korvathSetKeepLastCommand: setKeepLastCommand,
    __korvathGetKeepLastCommand: getKeepLastCommand,
    __korvathSetCommandEcho: setCommandEcho,
    __korvathGetCommandEcho: getCommandEcho,
    __korvathSetCommandEchoColor: setCommandEchoColor,
    __korvathGetCommandEchoColor: getCommandEchoColor,
    // The page's one settings store: `change` is an object of keys to set (or a function that
    // changes the settings); answers the stored settings once written. Writes of the page and of
    // plugins go one after another, so none loses another's keys.
    __korvathUpdateSettings: (change) => settingsStore().update(change),
  });
}

// Publishes the layout operations for the plugin host, once initLayout has run.
export function publishLayout() {
  window.__korvathLayout = layoutOperations();
}
