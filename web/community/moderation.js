// Reports and the moderators' actions on catalogue entries: the report dialog, taking an entry
// out of public view and back, featuring it, and its permanent deletion with its votes,
// reports and stored files. Each action is recorded in the moderation log. The page's single
// script thread.

import { pluginName } from '../modules/community-model.js';
import { hideModal, showModal } from '../modules/core/modals.js';
import { dropEntry, entryById, renderBrowseView } from './browse.js';
import { db, logModAction, serverTime, storage } from './hosted.js';
import { currentUser, isSuperAdmin, privateName } from './signed-in-user.js';
import { $, errorText, setStatus } from './ui.js';
import { returnToBrowse } from './views.js';

let reportTargetDocId = null;
let deletePluginDocId = null;

export function setupReportModal() {
  $('report-modal-close').addEventListener('click', closeReportModal);
  $('report-cancel-btn').addEventListener('click', closeReportModal);
  $('report-submit-btn').addEventListener('click', submitReport);
}

export function openReportModal(docId, name) {
  reportTargetDocId = docId;
  $('report-plugin-name').textContent = `Plugin: ${name}`;
  $('report-reason').value = '';
  setStatus($('report-status'), '');
  showModal('community-report-modal');
}

function closeReportModal() {
  hideModal('community-report-modal');
  reportTargetDocId = null;
}

async function submitReport() {
  const docId = reportTargetDocId;
  if (!currentUser() || !docId) return;
  const status = $('report-status');
  const reason = $('report-reason').value.trim();
  if (!reason) {
    setStatus(status, 'Please describe the issue.', true);
    return;
  }
  const button = $('report-submit-btn');
  button.disabled = true;
  setStatus(status, 'Submitting...');
  try {
    await db().collection('reports').add({
      pluginId: docId,
      pluginName: pluginName(entryById(docId), docId),
      reporterUid: currentUser().uid,
      reporterName: privateName(),
      reason,
      status: 'pending',
      createdAt: serverTime(),
    });
    setStatus(status, 'Report submitted. Thank you.');
    setTimeout(closeReportModal, 1500);
  } catch (err) {
    setStatus(status, `Error: ${errorText(err)}`, true);
  } finally {
    button.disabled = false;
  }
}

// A moderation change of one plugin's fields, then its log entry and the local record's
// change; fails when the write is refused or fails.
async function moderatePlugin(docId, fields, action, local) {
  const p = entryById(docId);
  await db().collection('plugins').doc(docId).update(fields);
  await logModAction(action, 'plugin', docId, pluginName(p, docId));
  if (p) Object.assign(p, local);
}

export function archivePlugin(docId, archive) {
  const uid = currentUser().uid;
  return archive
    ? moderatePlugin(docId, { archived: true, archivedBy: uid, archivedAt: serverTime() }, 'archive_plugin',
      { archived: true })
    : moderatePlugin(docId, { archived: false, archivedBy: null, archivedAt: null }, 'restore_plugin',
      { archived: false });
}

export function featurePlugin(docId, feature) {
  const uid = currentUser().uid;
  return feature
    ? moderatePlugin(docId, { featured: true, featuredBy: uid, featuredAt: serverTime() }, 'feature_plugin',
      { featured: true })
    : moderatePlugin(docId, { featured: false, featuredBy: null, featuredAt: null }, 'unfeature_plugin',
      { featured: false });
}

export function setupDeletePluginModal() {
  const field = $('delete-plugin-confirm');
  field.addEventListener('input', () => { $('delete-plugin-confirm-btn').disabled = field.value.trim() !== 'DELETE'; });
  $('delete-plugin-modal-close').addEventListener('click', closeDeletePluginModal);
  $('delete-plugin-cancel-btn').addEventListener('click', closeDeletePluginModal);
  $('delete-plugin-confirm-btn').addEventListener('click', executeDeletePlugin);
}

export function openDeletePluginModal(docId) {
  deletePluginDocId = docId;
  $('delete-plugin-name').textContent = pluginName(entryById(docId), docId);
  $('delete-plugin-confirm').value = '';
  setStatus($('delete-plugin-status'), '');
  $('delete-plugin-confirm-btn').disabled = true;
  showModal('community-delete-plugin-modal');
}

function closeDeletePluginModal() {
  hideModal('community-delete-plugin-modal');
  deletePluginDocId = null;
}

async function deleteAll(query) {
  const snap = await query.get();
  const batch = db().batch();
  snap.forEach((doc) => batch.delete(doc.ref));
  await batch.commit();
}

async function executeDeletePlugin() {
  const docId = deletePluginDocId;
  if (!currentUser() || !isSuperAdmin() || !docId) return;
  const status = $('delete-plugin-status');
  const button = $('delete-plugin-confirm-btn');
  const p = entryById(docId);
  const folderId = p?.pluginId || docId;
  const ref = db().collection('plugins').doc(docId);
  button.disabled = true;
  try {
    setStatus(status, 'Removing votes...');
    await deleteAll(ref.collection('votes'));
    setStatus(status, 'Removing reports...');
    await deleteAll(db().collection('reports').where('pluginId', '==', docId));
    setStatus(status, 'Removing files...');
    try {
      const listing = await storage().ref(`plugins/${folderId}`).listAll();
      await Promise.all(listing.items.map((item) => item.delete()));
    } catch (err) {
      console.warn('[Community] Removing files failed:', err);
    }
    setStatus(status, 'Removing plugin document...');
    await ref.delete();
  } catch (err) {
    setStatus(status, `Error: ${errorText(err)}`, true);
    button.disabled = false;
    return;
  }
  await logModAction('delete_plugin', 'plugin', docId, pluginName(p, docId));
  dropEntry(docId);
  closeDeletePluginModal();
  returnToBrowse();
  renderBrowseView();
}

