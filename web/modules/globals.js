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
import { getContextActions, pluginRegistry } from '../plugin-loader.js';
import {
  applyTheme, getCurrentTheme, getThemes, openThemeEditor, refreshThemeSelectors, saveThemePreference,
} from '../theme-manager.js';

export function publishGlobals() {
  Object.assign(window, {
    // The plugin registry and the plugin host's functions.
    __korvathPlugins: pluginRegistry,
    __korvathGetContextActions: getContextActions,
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
    // Themes and appearance. A plugin that changes the scale or the command line's options
    // stores them itself when they are to last.
    __korvathGetThemes: getThemes,
    __korvathGetCurrentTheme: getCurrentTheme,
    __korvathApplyTheme: (id) => {
      applyTheme(id);
      return saveThemePreference();
    },
    __korvathOpenThemeEditor: openThemeEditor,
    __korvathRefreshThemeSelector: refreshThemeSelectors,
    __korvathApplyUiScale: applyUiScale,
    __korvathMeasureGameSize: measureGameSize,
    __korvathSetKeepLastCommand: setKeepLastCommand,
    __korvathGetKeepLastCommand: getKeepLastCommand,
    __korvathSetCommandEcho: setCommandEcho,
    __korvathGetCommandEcho: getCommandEcho,
    __korvathSetCommandEchoColor: setCommandEchoColor,
    __korvathGetCommandEchoColor: getCommandEchoColor,
  });
}
