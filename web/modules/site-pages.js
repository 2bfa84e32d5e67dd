// The web pages the settings window links to: the game's automation rules, the product page and
// the feedback page. Their sites are the settings `game_site_url` and `maker_site_url` (the
// game's own site when unset); a page opens in the system's browser through the back end, which
// lets only http and https addresses through. The page's single script thread.

import { settingsStore } from './core/settings-store.js';
import { invoke } from './core/shell.js';

const DEFAULT_SITE = 'https://threnmoor.net';

const PAGES = {
  automation: { site: 'game_site_url', path: '/lpc/playing/documentation.c?path=/concepts/automation' },
  product: { site: 'maker_site_url', path: '/korvath.html' },
  feedback: { site: 'maker_site_url', path: '/feedback.php' },
};

// The page's address on `site` ("https://host", a trailing "/" allowed), or on the default
// site when `site` is unset or blank.
function sitePageAddress(site, path) {
  const base = typeof site === 'string' && site.trim() !== '' ? site.trim() : DEFAULT_SITE;
  return base.replace(/\/+$/, '') + path;
}

// Opens one of PAGES by name; failures are ignored.
export async function openSitePage(name) {
  const page = PAGES[name];
  let settings = {};
  try {
    settings = await settingsStore().get();
  } catch {
    // The default site serves.
  }
  invoke('open_external_url', { url: sitePageAddress(settings[page.site], page.path) }).catch(() => {});
}

// Makes a link open one of PAGES instead of navigating.
export function bindSiteLink(link, name) {
  link.addEventListener('click', (event) => {
    event.preventDefault();
    openSitePage(name);
  });
}
