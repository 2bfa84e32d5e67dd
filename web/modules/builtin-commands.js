// The page's thirteen built-in commands, registered in the order the palette lists them. The
// page's single script thread.

import { invoke } from './core/shell.js';
import { registerCommand } from '../keyboard-manager.js';
import { toggle as togglePalette } from '../command-palette.js';
import { openThemeEditor } from '../theme-manager.js';
import { focusCommandLine } from './command-line.js';
import { appendSystemMessage } from './output-view.js';

function clickButton(id) {
  const button = document.getElementById(id);
  if (button && !button.disabled) button.click();
}

function toggleDock(id) {
  return () => document.getElementById(id)?.classList.toggle('hidden');
}

// Lets the player pick another map database file.
async function chooseVorlDatabase() {
  try {
    const path = await window.__SHELL__.dialog.open({
      title: 'Select Vorl Database',
      filters: [{ name: 'SQLite Database', extensions: ['db'] }],
      multiple: false,
    });
    if (!path) return;
    await invoke('set_vorl_db_path', { path });
    appendSystemMessage(`[Vorl] Database path set: ${path}`);
  } catch (err) {
    appendSystemMessage(`[Vorl] Error setting database: ${err}`);
  }
}

export function registerBuiltinCommands() {
  const builtins = [
    ['command-palette', 'Command Palette', 'General', togglePalette],
    ['focus-input', 'Focus Command Input', 'General', focusCommandLine],
    ['connect', 'Connect', 'Connection', () => clickButton('connect-btn')],
    ['disconnect', 'Disconnect', 'Connection', () => clickButton('disconnect-btn')],
    ['toggle-right-dock', 'Toggle Right Dock', 'Layout', toggleDock('dock-right')],
    ['toggle-left-dock', 'Toggle Left Dock', 'Layout', toggleDock('dock-left')],
    ['toggle-top-dock', 'Toggle Top Dock', 'Layout', toggleDock('dock-top')],
    ['toggle-bottom-dock', 'Toggle Bottom Dock', 'Layout', toggleDock('dock-bottom')],
    ['toggle-input-top-dock', 'Toggle Above-Command Dock', 'Layout', toggleDock('dock-input-top')],
    ['automation', 'Open Helpers', 'General', () => clickButton('automation-btn')],
    ['settings', 'Open Settings', 'General', () => clickButton('settings-btn')],
    ['theme-editor', 'Open Theme Editor', 'Appearance', openThemeEditor],
    ['set-vorl-db', 'Set Vorl Database Path', 'Settings', chooseVorlDatabase],
  ];
  for (const [id, name, category, action] of builtins) registerCommand({ id, name, category, action });
}
