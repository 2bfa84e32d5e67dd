// Profiles in the connection bar: the profile list with the last used profile, the profile editor
// with its stored password and default layout, and applying that layout after a connect. The
// stored password never enters the editor: it is only reported, and replaced when the player types
// a new one. The page's single script thread.

import { el } from './core/dom.js';
import { hideModal, showModal } from './core/modals.js';
import { invoke } from './core/shell.js';
import { settingsStore } from './core/settings-store.js';
import { activeProfile, setActiveProfile } from './core/state.js';
import { uuidv4 } from './core/uuid.js';
import { appendSystemMessage } from './output-view.js';

const GAME_HOST = 'threnmoor.net';
const DEFAULT_GAME_PORT = 4242;

let profileSelect = null;
// The editor's elements.
let form = null;
let editingProfileId = null;
// The profile open in the editor has a stored password, and the player chose to forget it.
let editingHasPassword = false;
let editingForgetPassword = false;

function makeOption(value, text) {
  return el('option', { value }, text);
}

export async function selectProfile(id) {
  if (!id) {
    setActiveProfile(null);
    return;
  }
  try {
    setActiveProfile(await invoke('load_profile', { id }));
  } catch (err) {
    setActiveProfile(null);
    appendSystemMessage(`Failed to load profile: ${err}`);
  }
}

// Rebuilds the list and loads the last used profile when it is still there; when it is gone the
// list shows no option at all. The list shows the profile once it is loaded, so Connect never
// meets a shown profile that is not active yet.
export async function loadProfiles() {
  try {
    const profiles = await invoke('get_profiles');
    profileSelect.replaceChildren(makeOption('', '-- No Profile --'));
    for (const p of profiles) profileSelect.appendChild(makeOption(p.id, `${p.name} (${p.host}:${p.port})`));
    const lastId = (await settingsStore().get()).last_profile_id;
    if (!lastId) return;
    if ([...profileSelect.options].some((option) => option.value === lastId)) {
      await selectProfile(lastId);
      profileSelect.value = lastId;
    } else {
      profileSelect.selectedIndex = -1;
    }
  } catch (err) {
    console.error('Failed to load profiles:', err);
  }
}

// The password field always starts empty: a stored password is only reported, and replaced when
// the player types a new one.
function showPasswordState() {
  form.password.value = '';
  const stored = editingHasPassword && !editingForgetPassword;
  form.password.placeholder = stored ? 'Stored (type to replace)' : 'Password';
  form.passwordStatus.textContent = editingForgetPassword
    ? 'The stored password will be removed on Save.'
    : stored ? 'A password is stored.' : 'No password stored.';
  form.passwordForget.classList.toggle('hidden', !stored);
}

// The layout presets, from the layout manager's functions for plugins; none while it is absent.
function layoutPresets() {
  if (typeof window.__korvathGetPresets !== 'function') return [];
  const presets = window.__korvathGetPresets();
  return Array.isArray(presets) ? presets : [];
}

function updateLayoutUpdateButtonState() {
  const value = form.layout.value;
  const preset = value ? layoutPresets().find((p) => p.id === value) : undefined;
  const custom = Boolean(preset) && !preset.builtin;
  form.layoutUpdate.disabled = !custom;
  if (custom) form.layoutUpdate.title = `Overwrite "${preset.name}" with the current layout`;
  else if (value) form.layoutUpdate.title = 'Built-in presets cannot be modified \u2014 use Save as new';
  else form.layoutUpdate.title = 'Select a custom preset to update, or use Save as new';
}

function populateLayoutDropdown(selectedId) {
  const presets = layoutPresets();
  form.layout.replaceChildren(makeOption('', '\u2014 None (keep current layout) \u2014'));
  for (const p of presets) form.layout.appendChild(makeOption(p.id, p.builtin ? `${p.name} (built-in)` : p.name));
  if (selectedId && !presets.some((p) => p.id === selectedId)) {
    const missing = makeOption(selectedId, `\u2014 missing: ${selectedId} \u2014`);
    missing.disabled = true;
    form.layout.appendChild(missing);
  }
  form.layout.value = selectedId || '';
  updateLayoutUpdateButtonState();
}

async function updateSelectedLayout() {
  if (typeof window.__korvathSaveCustomPreset !== 'function' || typeof window.__korvathGetPresets !== 'function') {
    appendSystemMessage('Layout manager not ready.');
    return;
  }
  const preset = layoutPresets().find((p) => p.id === form.layout.value);
  if (!preset || preset.builtin) return;
  try {
    const id = await window.__korvathSaveCustomPreset(preset.name);
    populateLayoutDropdown(id);
    appendSystemMessage(`[Korvath] Updated layout preset "${preset.name}".`);
  } catch (err) {
    appendSystemMessage(`Failed to update layout: ${err}`);
  }
}

async function saveLayoutAsNew() {
  if (typeof window.__korvathSaveCustomPreset !== 'function') {
    appendSystemMessage('Layout manager not ready.');
    return;
  }
  const base = form.charName.value.trim() || form.name.value.trim() || 'Profile';
  const answer = window.prompt('Name for this layout preset:', `${base} layout`);
  if (!answer || answer.trim() === '') return;
  try {
    populateLayoutDropdown(await window.__korvathSaveCustomPreset(answer.trim()));
  } catch (err) {
    appendSystemMessage(`Failed to save layout: ${err}`);
  }
}

function closeProfileEditor() {
  form.password.value = '';
  hideModal('profile-modal');
}

function openNewProfile() {
  editingProfileId = null;
  editingHasPassword = false;
  editingForgetPassword = false;
  form.title.textContent = 'New Profile';
  form.name.value = '';
  form.host.value = GAME_HOST;
  form.port.value = String(DEFAULT_GAME_PORT);
  form.autoConnect.checked = false;
  form.delay.value = '0';
  form.autoLogin.checked = false;
  form.charName.value = '';
  showPasswordState();
  populateLayoutDropdown(null);
  form.deleteBtn.classList.add('hidden');
  showModal('profile-modal');
}

// Whether a password is stored for the profile; the password itself is dropped at once.
async function hasStoredPassword(profileId) {
  try {
    const stored = await invoke('get_password', { profileId });
    return typeof stored === 'string' && stored !== '';
  } catch {
    return false;
  }
}

async function openActiveProfile() {
  const profile = activeProfile();
  if (!profile) {
    appendSystemMessage('No profile selected.');
    return;
  }
  editingProfileId = profile.id;
  editingForgetPassword = false;
  form.title.textContent = 'Edit Profile';
  form.name.value = profile.name;
  form.host.value = profile.host;
  form.port.value = String(profile.port);
  form.autoConnect.checked = Boolean(profile.auto_connect);
  form.delay.value = String(profile.inter_command_delay_ms ?? 0);
  form.autoLogin.checked = Boolean(profile.auto_login);
  form.charName.value = profile.character_name ?? '';
  populateLayoutDropdown(profile.default_layout_id ?? null);
  form.deleteBtn.classList.remove('hidden');
  editingHasPassword = await hasStoredPassword(profile.id);
  showPasswordState();
  showModal('profile-modal');
}

function readInteger(text, fallback) {
  const value = parseInt(text, 10);
  return Number.isNaN(value) ? fallback : value;
}

// The profile as stored now, so rules that others saved since the page loaded it (a plugin, the
// console) survive the editor's save; the page's copy when the stored one cannot be read.
async function storedProfile(id) {
  try {
    return await invoke('get_profile', { id });
  } catch {
    const profile = activeProfile();
    return profile && profile.id === id ? profile : null;
  }
}

async function saveEditedProfile() {
  const isNew = editingProfileId === null;
  const id = isNew ? uuidv4() : editingProfileId;
  const rules = isNew ? null : await storedProfile(id);
  const profile = {
    id,
    name: form.name.value.trim() || 'Unnamed',
    host: form.host.value.trim(),
    port: readInteger(form.port.value, 0) || DEFAULT_GAME_PORT,
    auto_connect: form.autoConnect.checked,
    auto_login: form.autoLogin.checked,
    character_name: form.charName.value.trim() || null,
    default_layout_id: form.layout.value || null,
    inter_command_delay_ms: readInteger(form.delay.value, 0),
    triggers: rules ? rules.triggers : [],
    aliases: rules ? rules.aliases : [],
    timers: rules ? rules.timers : [],
    vitals_triggers: rules ? rules.vitals_triggers : [],
  };
  try {
    await invoke('save_profile', { profile });
  } catch (err) {
    appendSystemMessage(`Failed to save profile: ${err}`);
    return;
  }
  const typed = form.password.value;
  if (typed !== '') {
    try {
      await invoke('store_password', { profileId: id, password: typed });
    } catch (err) {
      appendSystemMessage(`Warning: Failed to store password: ${err}`);
    }
  } else if (!editingHasPassword || editingForgetPassword) {
    await invoke('delete_password', { profileId: id }).catch(() => {});
  }
  closeProfileEditor();
  await loadProfiles();
  profileSelect.value = id;
  await selectProfile(id);
}

async function deleteEditedProfile() {
  if (editingProfileId === null || !window.confirm('Delete this profile?')) return;
  const id = editingProfileId;
  try {
    await invoke('delete_password', { profileId: id });
    await invoke('delete_profile', { id });
  } catch (err) {
    appendSystemMessage(`Failed to delete profile: ${err}`);
    return;
  }
  closeProfileEditor();
  setActiveProfile(null);
  await loadProfiles();
}

// After a connect: the profile's default layout, when the layout manager has it.
export function applyProfileLayout(profile) {
  const id = profile?.default_layout_id;
  if (!id || typeof window.__korvathGetPresets !== 'function' || typeof window.__korvathLoadPreset !== 'function') {
    return;
  }
  if (!layoutPresets().some((p) => p.id === id)) {
    appendSystemMessage('[Korvath] Default layout for this profile is missing; current layout kept.');
    return;
  }
  const failed = (err) => appendSystemMessage(`[Korvath] Failed to apply default layout: ${err}`);
  try {
    Promise.resolve(window.__korvathLoadPreset(id)).catch(failed);
  } catch (err) {
    failed(err);
  }
}

export function initProfiles() {
  const byId = (id) => document.getElementById(id);
  profileSelect = byId('profile-select');
  form = {
    modal: byId('profile-modal'),
    title: byId('profile-modal-title'),
    name: byId('prof-name'),
    host: byId('prof-host'),
    port: byId('prof-port'),
    autoConnect: byId('prof-auto-connect'),
    delay: byId('prof-delay'),
    autoLogin: byId('prof-auto-login'),
    charName: byId('prof-char-name'),
    password: byId('prof-password'),
    passwordStatus: byId('prof-password-status'),
    passwordForget: byId('prof-password-forget'),
    layout: byId('prof-layout'),
    layoutUpdate: byId('prof-layout-update'),
    layoutSave: byId('prof-layout-save'),
    deleteBtn: byId('prof-delete-btn'),
  };

  profileSelect.addEventListener('change', () => {
    if (profileSelect.value) selectProfile(profileSelect.value);
    else setActiveProfile(null);
  });
  form.layout.addEventListener('change', updateLayoutUpdateButtonState);
  form.layoutUpdate.addEventListener('click', updateSelectedLayout);
  form.layoutSave.addEventListener('click', saveLayoutAsNew);
  // A typed password does not stay in the page once the editor closes, however it was closed.
  form.modal.addEventListener('click', (e) => {
    if (e.target === form.modal || e.target.closest('.modal-close')) form.password.value = '';
  });
  byId('new-profile-btn').addEventListener('click', openNewProfile);
  byId('edit-profile-btn').addEventListener('click', openActiveProfile);
  form.passwordForget.addEventListener('click', () => {
    editingForgetPassword = true;
    showPasswordState();
  });
  byId('prof-save-btn').addEventListener('click', saveEditedProfile);
  byId('prof-cancel-btn').addEventListener('click', closeProfileEditor);
  form.deleteBtn.addEventListener('click', deleteEditedProfile);
}
