// The community catalogue in the settings window's Community section: the policy gate,
// accounts, browsing, install and likes, publishing, reports, moderation and the
// administration view, all against the hosted project of firebase-config.js; and the
// start-up's plugin-update banner. Each part is a module of community/. Catalogue text only
// ever becomes DOM text. Access control is the hosted security rules' (firebase/): the page
// only offers what a role may do. The page's single script thread, with every hosted call
// finishing in its own order.

import { setupDeleteAccountModal, setupAuth } from './community/accounts.js';
import { setupAdminTabs, showAdminPanel } from './community/admin.js';
import {
  communityRefresh, gridMessage, refreshCatalogue, renderBrowseView, setupBrowseControls,
} from './community/browse.js';
import { showDetail } from './community/detail.js';
import { db, initFirebase } from './community/hosted.js';
import { setupDeletePluginModal, setupReportModal } from './community/moderation.js';
import { setupPolicyGate } from './community/policy.js';
import { setupPublishForm, showPublishView } from './community/publish.js';
import { currentUserBanned } from './community/signed-in-user.js';
import { $, show } from './community/ui.js';
import { returnToBrowse, setupSubnav } from './community/views.js';
import { loadFirebase } from './firebase-config.js';
import { renderDeveloperGuide } from './modules/developer-guide.js';

export { checkPluginUpdates } from './community/update-check.js';

const UNAVAILABLE_TEXT = {
  'not-configured': 'The community catalogue is not configured. Place community-config.json in the data folder to use it.',
  'invalid-config': 'The community catalogue is not configured: ',
  'sdk-missing': 'Community features are not available: the Firebase scripts could not be loaded.',
};

let started = false;

async function initCommunity() {
  if (started) return;
  started = true;
  // The tabs need no catalogue: the guidelines and the developers' guide are for everyone.
  setupSubnav();
  const sdk = await loadFirebase();
  if (!sdk.ready || !initFirebase()) {
    show($('community-auth-bar'), false);
    gridMessage(UNAVAILABLE_TEXT[sdk.reason] + (sdk.reason === 'invalid-config' ? sdk.message : ''));
    return;
  }
  setupAuth();
  setupAdminTabs();
  $('community-detail-back').addEventListener('click', () => {
    returnToBrowse();
    renderBrowseView();
  });
  $('community-publish-back').addEventListener('click', returnToBrowse);
  $('community-admin-back').addEventListener('click', returnToBrowse);
  $('community-admin-btn').addEventListener('click', showAdminPanel);
  setupBrowseControls(showDetail);
  setupPublishForm();
  setupReportModal();
  setupDeleteAccountModal();
  setupDeletePluginModal();
  await refreshCatalogue();
}

// Wires the Community section: the refresh and publish hooks the settings window and the
// update banner call, and the policy gate (which starts the catalogue once accepted).
export function initCommunitySection() {
  renderDeveloperGuide($('community-developers'));
  window.__communityRefresh = communityRefresh;
  window.__communityShowPublish = () => {
    if (db() && !currentUserBanned()) showPublishView();
  };
  if (setupPolicyGate(initCommunity)) initCommunity();
}
