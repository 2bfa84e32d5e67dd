// The settings window: a sidebar of entries, each showing one section. The sidebar is built
// again at every opening (and when the plugin manager changes the set of plugins), so plugins
// whose panel lives here rather than in a dock get an entry and a section of their own. Each
// opening also fills the version and re-reads the change log. The page's single script thread.

import { el } from './core/dom.js';
import { showModal } from './core/modals.js';
import { invoke } from './core/shell.js';
import { appVersion } from './core/state.js';
import { renderChangelogMarkdown } from './changelog.js';
import { wireGameSetup } from './game-setup.js';
import { renderHelpKeys } from './help-keys.js';
import { onPluginSetChanged, onShowPluginSection, renderPluginManager } from './plugin-manager.js';
import { pluginRegistry } from './plugin-registry.js';
import { loadLogSettings } from './session-log.js';
import { bindSiteLink, openSitePage } from './site-pages.js';

let sidebar = null;
let main = null;
let footer = null;

function navEntry(label, sectionId, extraClass = '') {
  return el('button', {
    type: 'button',
    className: `settings-nav-item settings-nav-dynamic ${extraClass}`.trim(),
    dataset: { settingsSection: sectionId },
  }, label);
}

function separator() {
  return el('div', { className: 'settings-nav-sep settings-nav-dynamic' });
}

// Marks one entry and the section it names as the shown ones.
function activate(entry) {
  for (const node of sidebar.querySelectorAll('.settings-nav-item.active')) node.classList.remove('active');
  for (const node of main.querySelectorAll('.settings-section-content.active')) node.classList.remove('active');
  entry.classList.add('active');
  document.getElementById(entry.dataset.settingsSection)?.classList.add('active');
  if (entry.dataset.settingsSection === 'help-section') renderHelpKeys();
}

// Shows the section of a plugin whose panel lives in this window.
function showPluginSection(pluginId) {
  const entry = sidebar.querySelector(`[data-settings-section="${CSS.escape(pluginSectionId(pluginId))}"]`);
  if (entry) activate(entry);
}

// Plugin panels shown in the window go back to the end of the page, hidden, before their
// sections are removed, so the panels live on.
function returnPluginPanels() {
  for (const panel of main.querySelectorAll('.settings-section-dynamic .plugin-panel-content')) {
    document.body.appendChild(panel);
    panel.style.display = 'none';
    panel.style.height = '';
    panel.style.overflow = '';
    panel.classList.remove('active');
  }
}

// Registry entries, in registry order, of the enabled plugins whose panel asks not to be docked.
function settingsPlugins() {
  return Object.entries(pluginRegistry).filter(([, entry]) => entry?.manifest?.panel?.no_dock === true
    && !entry._disabled && !entry.manifest._disabled);
}

function pluginPanel(pluginId) {
  return [...document.querySelectorAll('.plugin-panel-content[data-plugin-panel]')]
    .find((panel) => panel.dataset.pluginPanel === pluginId);
}

function pluginSectionId(pluginId) {
  return `plugin-section-${pluginId}`;
}

function addPluginSection(pluginId, manifest) {
  const sectionId = pluginSectionId(pluginId);
  sidebar.appendChild(navEntry(manifest.panel.title || manifest.name || pluginId, sectionId));
  const section = el('div', { id: sectionId, className: 'settings-section-content settings-section-dynamic' });
  main.appendChild(section);
  const panel = pluginPanel(pluginId);
  if (!panel) return;
  section.appendChild(panel);
  panel.style.display = 'block';
  panel.style.height = 'auto';
  panel.style.overflow = 'visible';
  panel.classList.add('active');
}

// The version the back end reported at start; without one the footer names the program only.
function showVersion() {
  const version = appVersion();
  footer.textContent = version ? `Korvath v${version}` : 'Korvath';
  if (version) document.getElementById('about-version').textContent = `Version ${version}`;
}

function bindSiteLinks() {
  bindSiteLink(document.getElementById('automation-rules-link'), 'automation');
  bindSiteLink(document.getElementById('website-link'), 'product');
  for (const link of document.querySelectorAll('[id^="feedback-link-"]')) bindSiteLink(link, 'feedback');
}

// The change log file is read afresh each time, so an edited file shows at the next opening.
function loadChangelog() {
  const target = document.getElementById('about-changelog-content');
  invoke('get_changelog').then(
    (text) => target.replaceChildren(renderChangelogMarkdown(text)),
    () => target.replaceChildren('Changelog not available.'),
  );
}

function buildSettingsSidebar() {
  returnPluginPanels();
  for (const node of sidebar.querySelectorAll('.settings-nav-dynamic')) node.remove();
  for (const node of main.querySelectorAll('.settings-section-dynamic')) node.remove();

  sidebar.append(navEntry('Community', 'community-section'), navEntry('Logging', 'logging-section'),
    navEntry('Game Setup', 'game-setup-section'));

  const plugins = settingsPlugins();
  if (plugins.length > 0) sidebar.appendChild(separator());
  for (const [pluginId, entry] of plugins) addPluginSection(pluginId, entry.manifest);

  const feedback = el('button', { type: 'button', className: 'settings-nav-item settings-nav-dynamic settings-nav-feedback' },
    'Feedback');
  sidebar.append(separator(), navEntry('Help', 'help-section'), navEntry('About', 'about-section'),
    navEntry('Danger Zone', 'danger-zone-section', 'settings-nav-danger'), feedback, footer);
}

// Opens the window on the entry of `sectionId`; the Settings button opens it on the first
// entry, whatever was shown when the window closed.
export function openSettingsWindow(sectionId = null) {
  buildSettingsSidebar();
  showVersion();
  loadChangelog();
  renderPluginManager();
  loadLogSettings();
  const wanted = sectionId && sidebar.querySelector(`[data-settings-section="${CSS.escape(sectionId)}"]`);
  activate(wanted || sidebar.querySelector('.settings-nav-item'));
  showModal('settings-modal');
}

function onSidebarClick(event) {
  const entry = event.target.closest('.settings-nav-item');
  if (!entry) return;
  if (entry.classList.contains('settings-nav-feedback')) {
    openSitePage('feedback');
    return;
  }
  activate(entry);
  if (entry.dataset.settingsSection === 'community-section' && typeof window.__communityRefresh === 'function') {
    window.__communityRefresh();
  }
}

export function initSettingsWindow() {
  sidebar = document.getElementById('settings-sidebar');
  main = document.getElementById('settings-main');
  footer = el('div', { id: 'settings-sidebar-footer', className: 'settings-sidebar-footer' });
  wireGameSetup();
  bindSiteLinks();
  document.getElementById('settings-btn').addEventListener('click', () => openSettingsWindow());
  sidebar.addEventListener('click', onSidebarClick);
  onPluginSetChanged(buildSettingsSidebar);
  onShowPluginSection(showPluginSection);
}
