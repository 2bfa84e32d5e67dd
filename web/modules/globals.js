// Every window.__korvath* global the page itself defines for plugins, set in this one place at
// start, before any plugin loads. Page modules never call each other through these: they
// import. The page's single script thread.

import { appendSystemMessage } from './output-view.js';
import {
  customTitles, isPlayerSegment, playerColors, playerNameOf, setCustomTitles, setPlayerColors, setShowAnsiDebug,
  showAnsiDebug,
} from './player-settings.js';
import { getContextActions, pluginRegistry, registerPanel } from '../plugin-loader.js';
import { compareSemver } from './plugin-support.js';

export function publishGlobals() {
  Object.assign(window, {
    // The plugin registry and the plugin host's functions.
    __korvathPlugins: pluginRegistry,
    __korvathGetContextActions: getContextActions,
    __korvathRegisterPanel: registerPanel,
    __korvathCompareSemver: compareSemver,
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
  });
}
