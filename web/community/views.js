// The Community section's tabs (browse, guidelines, developers) and the views shown in their
// place (detail, publish, administration). The page's single script thread.

import { el } from '../modules/core/dom.js';
import { loadPolicyText } from './policy.js';
import { currentUserBanned } from './signed-in-user.js';
import { $, onClickNoNav, openExternal, show } from './ui.js';

const VIEWS = ['community-detail', 'community-publish', 'community-admin'];

function switchCommunityTab(tab) {
  for (const btn of document.querySelectorAll('#community-subnav [data-community-tab]')) {
    btn.classList.toggle('active', btn.dataset.communityTab === tab);
  }
  for (const content of document.querySelectorAll('[data-community-tab-content]')) {
    const visible = content.dataset.communityTabContent === tab && (tab !== 'browse' || !currentUserBanned());
    show(content, visible);
  }
  for (const id of VIEWS) show($(id), false);
  show($('community-subnav'), true);
}

export function returnToBrowse() {
  switchCommunityTab('browse');
}

// One view in place of the tabs (detail, publish, administration).
export function showView(id) {
  for (const content of document.querySelectorAll('[data-community-tab-content]')) show(content, false);
  for (const view of VIEWS) show($(view), view === id);
  show($('community-subnav'), false);
}

export function setupSubnav() {
  for (const btn of document.querySelectorAll('#community-subnav [data-community-tab]')) {
    btn.addEventListener('click', () => switchCommunityTab(btn.dataset.communityTab));
  }
  for (const link of document.querySelectorAll('.community-ext-link')) {
    if (link.dataset.wired) continue;
    link.dataset.wired = '1';
    onClickNoNav(link, () => openExternal(link.dataset.url));
  }
  onClickNoNav($('guidelines-full-policy-link'), () => {
    if ($('community-guidelines-policy')) return;
    const box = el('div', { id: 'community-guidelines-policy', className: 'community-policy-text' }, 'Loading policy...');
    $('community-guidelines').appendChild(box);
    loadPolicyText(box);
  });
}
