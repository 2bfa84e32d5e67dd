// The Community section's publish view: one of the installed user plugins, zipped by the back
// end, uploaded to the hosted storage with an optional screenshot and listed under its id,
// which belongs to the account that first published it. The page's single script thread.

import { publishedDescription, uploadTooLarge } from '../modules/community-model.js';
import { el } from '../modules/core/dom.js';
import { invoke } from '../modules/core/shell.js';
import { promptForDisplayName } from './accounts.js';
import { refreshCatalogue } from './browse.js';
import { db, serverTime, storage } from './hosted.js';
import { currentUser, currentUserBanned, currentUserName, publicName } from './signed-in-user.js';
import { $, errorText, setStatus } from './ui.js';
import { showView } from './views.js';

function showPublishStatus(text, isError = false) {
  setStatus($('publish-status'), text, isError);
}

export async function showPublishView() {
  showView('community-publish');
  $('publish-description').value = '';
  $('publish-screenshot').value = '';
  showPublishStatus('');
  await populatePublishSelect();
}

async function userPlugins() {
  const manifests = await invoke('get_plugins', {});
  return manifests.filter((m) => !m.builtin);
}

async function populatePublishSelect() {
  const select = $('publish-plugin-select');
  let plugins;
  try {
    plugins = await userPlugins();
  } catch (err) {
    showPublishStatus(`Could not list the installed plugins: ${errorText(err)}`, true);
    return;
  }
  const options = plugins.map((m) => el('option', { value: m.id }, `${m.name} v${m.version}`));
  if (options.length === 0) options.push(el('option', { value: '', disabled: true }, 'No user plugins installed'));
  select.replaceChildren(...options);
  if (plugins.length === 0) select.value = '';
  await updatePublishDescription(plugins);
}

// Fills the description from `known` (the list just read), else from a fresh read.
async function updatePublishDescription(known = null) {
  const id = $('publish-plugin-select').value;
  let plugins = known;
  if (!plugins) {
    try {
      plugins = await userPlugins();
    } catch {
      return;
    }
  }
  $('publish-description').value = plugins.find((m) => m.id === id)?.description || '';
}

// The storage refuses a file over its limit only once it has been sent, and without saying
// why: the size is checked before anything is uploaded.
function checkUploadSize(what, size) {
  const problem = uploadTooLarge(what, size);
  if (problem) throw new Error(problem);
}

function uploadedUrl(path, data, metadata) {
  return storage().ref(path).put(data, metadata).then((snap) => snap.ref.getDownloadURL());
}

async function publishPlugin() {
  const id = $('publish-plugin-select').value;
  const typed = $('publish-description').value;
  if (!currentUser()) return showPublishStatus('Please sign in first.', true);
  if (currentUserBanned()) return showPublishStatus('Your account has been suspended.', true);
  if (!id) return showPublishStatus('Select a plugin to publish.', true);
  if (!typed.trim()) return showPublishStatus('Please provide a description.', true);
  const button = $('publish-submit-btn');
  const user = currentUser();
  // A listing shows its author's display name, never an e-mail: without one, ask first.
  if (!currentUserName()) await promptForDisplayName(user);
  button.disabled = true;
  showPublishStatus('Zipping plugin...');
  try {
    const manifest = (await invoke('get_plugins', {})).find((m) => m.id === id);
    if (!manifest) throw new Error('Plugin not found');
    const ref = db().collection('plugins').doc(manifest.id);
    const existing = await ref.get();
    const owner = existing.exists ? existing.data().authorUid : undefined;
    if (owner && owner !== user.uid) {
      throw new Error('A plugin with this ID has already been published by another user. Please use a unique plugin ID.');
    }
    const file = $('publish-screenshot').files[0];
    if (file) checkUploadSize('The screenshot', file.size);
    const bytes = await invoke('zip_plugin', { pluginId: manifest.id });
    checkUploadSize('The plugin\'s zip', bytes.length);
    showPublishStatus('Uploading zip...');
    const folder = `plugins/${manifest.id}/`;
    const zipUrl = await uploadedUrl(`${folder}${manifest.id}-v${manifest.version}.zip`, new Uint8Array(bytes),
      { contentType: 'application/zip' });
    let screenshotUrl = null;
    if (file) {
      showPublishStatus('Uploading screenshot...');
      const extension = file.name.includes('.') ? file.name.slice(file.name.lastIndexOf('.') + 1) : file.name;
      screenshotUrl = await uploadedUrl(`${folder}screenshot.${extension}`, file);
    }
    showPublishStatus('Publishing to community...');
    const data = {
      pluginId: manifest.id,
      name: manifest.name,
      version: manifest.version,
      authorUid: user.uid,
      authorName: publicName(),
      description: publishedDescription(typed, manifest.minClientVersion),
      zipUrl,
      updatedAt: serverTime(),
    };
    if (manifest.minClientVersion) data.minClientVersion = manifest.minClientVersion;
    if (screenshotUrl) data.screenshotUrl = screenshotUrl;
    if (existing.exists) await ref.update(data);
    else await ref.set({ ...data, publishedAt: serverTime(), likes: 0, archived: false, featured: false });
    showPublishStatus('Published successfully!');
    refreshCatalogue();
  } catch (err) {
    showPublishStatus(`Publish failed: ${errorText(err)}`, true);
  } finally {
    button.disabled = false;
  }
}


export function setupPublishForm() {
  $('community-publish-btn').addEventListener('click', showPublishView);
  $('publish-submit-btn').addEventListener('click', publishPlugin);
  $('publish-plugin-select').addEventListener('change', () => updatePublishDescription());
}
