// The Community section's policy gate: the terms are accepted once (remembered in local
// storage) before the catalogue shows anything. The page's single script thread.

import { $, onClickNoNav, openExternal, show } from './ui.js';

const POLICY_KEY = 'korvath-community-policy-accepted';

function checkPolicyAccepted() {
  return localStorage.getItem(POLICY_KEY) === '1';
}

function showCommunityView() {
  show($('community-policy-gate'), false);
  show($('community-view'), true);
}

export async function loadPolicyText(box) {
  try {
    const response = await fetch('community-policy.html');
    if (!response.ok) throw new Error(`status ${response.status}`);
    const doc = new DOMParser().parseFromString(await response.text(), 'text/html');
    box.replaceChildren(...[...doc.body.childNodes].map((n) => document.adoptNode(n)));
    for (const link of box.querySelectorAll('a[href]')) {
      onClickNoNav(link, () => openExternal(link.getAttribute('href')));
    }
  } catch (err) {
    box.textContent = 'Failed to load policy.';
  }
}

// True when the policy was accepted before; otherwise the gate shows, `onAccepted` runs once
// the player accepts it, and false.
export function setupPolicyGate(onAccepted) {
  if (checkPolicyAccepted()) {
    showCommunityView();
    return true;
  }
  const box = $('community-policy-text');
  const checkbox = $('community-policy-checkbox');
  const button = $('community-policy-continue');
  box.textContent = 'Loading policy...';
  loadPolicyText(box);
  checkbox.addEventListener('change', () => { button.disabled = !checkbox.checked; });
  button.addEventListener('click', () => {
    localStorage.setItem(POLICY_KEY, '1');
    showCommunityView();
    onAccepted();
  });
  return false;
}
