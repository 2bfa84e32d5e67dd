// The administration view's report queue: every report, newest first, with the count of
// pending ones; a pending report is actioned (its plugin taken out of public view) or
// dismissed. The page's single script thread.

import { el } from '../modules/core/dom.js';
import { refreshCatalogue } from './browse.js';
import { db, logModAction, serverTime } from './hosted.js';
import { currentUser, privateName } from './signed-in-user.js';
import { $, errorText, localDateTime, placeholder, setStatus, show, showAdminError } from './ui.js';

export async function loadAdminReports() {
  placeholder('admin-reports-list', 'Loading reports...');
  let snap;
  try {
    snap = await db().collection('reports').orderBy('createdAt', 'desc').get();
  } catch (err) {
    placeholder('admin-reports-list', `Failed to load reports: ${errorText(err)}`);
    return;
  }
  const pending = snap.docs.filter((d) => d.data().status === 'pending').length;
  const count = $('admin-report-count');
  count.textContent = String(pending);
  show(count, pending > 0);
  if (snap.empty) {
    placeholder('admin-reports-list', 'No reports.');
    return;
  }
  $('admin-reports-list').replaceChildren(...snap.docs.map((doc) => reportCard(doc.id, doc.data())));
}

function reportCard(id, r) {
  const status = String(r.status || '');
  const kind = status === 'pending' || status === 'actioned' ? status : 'dismissed';
  const card = el('div', { className: `community-report-card community-report-${kind}`, dataset: { reportId: id } },
    el('div', {}, el('b', {}, r.pluginName || r.pluginId || ''), ' ',
      el('span', { className: 'community-report-status' }, status.charAt(0).toUpperCase() + status.slice(1))),
    el('div', { className: 'community-muted' },
      `Reported by ${r.reporterName || 'Unknown'} on ${localDateTime(r.createdAt)}`),
    el('div', { className: 'community-report-reason' }, r.reason || ''),
    r.handledByName ? el('div', { className: 'community-muted' },
      `Handled by ${r.handledByName}${r.resolution ? `: ${r.resolution}` : ''}`) : null);
  if (status === 'pending') {
    const action = el('button', { className: 'btn-danger btn-small' }, 'Action (Remove Plugin)');
    const dismiss = el('button', { className: 'btn-secondary btn-small' }, 'Dismiss');
    action.addEventListener('click', () => handleReport(id, 'actioned'));
    dismiss.addEventListener('click', () => handleReport(id, 'dismissed'));
    card.appendChild(el('div', { className: 'community-report-actions' }, action, dismiss));
  }
  return card;
}

// Whether a plugin is listed and in public view, so that actioning a report takes it out.
async function inPublicView(pluginId) {
  const snap = await db().collection('plugins').doc(pluginId).get();
  return snap.exists && snap.data().archived !== true;
}

// A report is handled once: one another moderator handled meanwhile keeps that record, and
// so does a plugin already taken out of view.
async function handleReport(reportId, newStatus) {
  const resolution = newStatus === 'dismissed' ? (window.prompt('Reason for dismissal (optional):') ?? '') : '';
  try {
    const ref = db().collection('reports').doc(reportId);
    const report = (await ref.get()).data() || {};
    if (report.status !== 'pending') {
      const by = report.handledByName ? `already handled by ${report.handledByName}` : 'no longer pending';
      setStatus($('admin-status'), `This report is ${by}.`, true);
      loadAdminReports();
      return;
    }
    await ref.update({
      status: newStatus,
      handledBy: currentUser().uid,
      handledByName: privateName(),
      handledAt: serverTime(),
      resolution,
    });
    if (newStatus === 'actioned' && report.pluginId && await inPublicView(report.pluginId)) {
      await db().collection('plugins').doc(report.pluginId).update({
        archived: true, archivedBy: currentUser().uid, archivedAt: serverTime(), archiveReason: 'report_actioned',
      });
      await logModAction('archive_plugin', 'plugin', report.pluginId, report.pluginName || '',
        `Via report: ${report.reason || ''}`);
    } else {
      await logModAction(newStatus === 'actioned' ? 'action_report' : 'dismiss_report', 'report', reportId,
        report.pluginName || '', resolution);
    }
    loadAdminReports();
    refreshCatalogue();
  } catch (err) {
    console.error('[Community] Handle report error:', err);
    showAdminError(err);
  }
}
