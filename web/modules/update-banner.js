// The banner that says a newer version of the program exists, at the top of the page, with links
// to its changes and its download. The back end's update information is outside text: the
// version is shown as text and the addresses open only through the back end's URL opener. The
// page's single script thread.

import { el } from './core/dom.js';
import { invoke } from './core/shell.js';

function openLink(id, text, url) {
  const link = el('a', { id, href: '#' }, text);
  link.addEventListener('click', (e) => {
    e.preventDefault();
    invoke('open_external_url', { url }).catch(() => {});
  });
  return link;
}

// The banner for update information {update_available, latest_version, changelog_url,
// download_url}, or null when no update is available.
export function buildUpdateBanner(info) {
  if (!info || info.update_available !== true) return null;
  const present = (value) => typeof value === 'string' && value !== '';
  const version = present(info.latest_version) ? info.latest_version : '?';
  const dismiss = el('button', { id: 'update-dismiss-btn', title: 'Dismiss' }, '\u00d7');
  const banner = el('div', { id: 'update-banner' },
    el('span', { className: 'update-text' }, `A new version of Korvath Desktop is available (v${version})`),
    present(info.changelog_url) ? openLink('update-changelog-link', 'See Changes', info.changelog_url) : null,
    present(info.download_url) ? openLink('update-download-link', 'Download Update', info.download_url) : null,
    dismiss);
  dismiss.addEventListener('click', () => banner.remove());
  return banner;
}

// Asks the back end for its update information and shows the banner when an update exists; any
// failure leaves the page without banner.
export async function showUpdateBanner() {
  try {
    const text = await invoke('get_update_info');
    if (typeof text !== 'string') return;
    const banner = buildUpdateBanner(JSON.parse(text));
    if (banner) document.body.prepend(banner);
  } catch {
    // No update information: no banner.
  }
}
