// The community catalogue in the real page against the in-memory hosted services: the policy
// gate and an unconfigured catalogue, accounts, roles and bans, browsing, install from a
// loopback server, likes, publishing, reports, moderation, administration and the start-up's
// plugin-update banner. Every page ends with no write its role may not make.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { call, profileRecord } from './connection_session.mjs';
import { waitUntil } from './support.mjs';
import {
  account, cardIds, fakeDoc, openCommunitySession, plugin, seedOf, startZipServer, text, violations, visible,
  waitForText,
} from './community_session.mjs';

const MOD = account('mod', 'moderator');
const ADMIN = account('boss', 'admin');
const SUPER = account('root', 'superadmin');
const PLAYER = account('ava');
const OTHER = account('bram');

let session;
let zips;
let pages = [];

async function openPage(seed, options) {
  const page = await session.openPage(seed, options);
  pages.push(page);
  return page;
}

// The catalogue's detail view of `docId`, opened from its card.
async function openDetail(page, docId) {
  await page.click(`#community-grid .community-card[data-doc-id="${docId}"]`);
  await page.waitForSelector('#community-detail:not(.hidden)');
}

before(async () => {
  session = await openCommunitySession();
  zips = await startZipServer();
});

after(async () => {
  await zips?.close();
  await session?.close();
});

afterEach(async () => {
  for (const page of pages) {
    assert.deepEqual(await violations(page), [], 'the page attempted writes its role may not make');
    assert.deepEqual(page.errors, []);
  }
  pages = [];
});

describe('without a catalogue configuration', () => {
  test('the policy gate comes first; then the section says the catalogue is not configured', async () => {
    const page = await openPage({}, { policy: false });
    await waitForText(page, '#community-policy-text', '1. Information We Collect');
    assert.equal(await visible(page, '#community-view'), false);
    const continueBtn = page.locator('#community-policy-continue');
    assert.equal(await continueBtn.isDisabled(), true);
    await page.check('#community-policy-checkbox');
    assert.equal(await continueBtn.isDisabled(), false);
    await page.uncheck('#community-policy-checkbox');
    assert.equal(await continueBtn.isDisabled(), true);
    await page.check('#community-policy-checkbox');
    await continueBtn.click();
    assert.equal(await page.evaluate(() => localStorage.getItem('korvath-community-policy-accepted')), '1');
    assert.equal(await visible(page, '#community-policy-gate'), false);
    await waitForText(page, '#community-grid', 'The community catalogue is not configured.');
    assert.equal(await visible(page, '#community-auth-bar'), false);
    // The guides need no catalogue.
    await page.click('[data-community-tab="developers"]');
    assert.equal(await visible(page, '#community-developers'), true);
    assert.equal(await visible(page, '#community-browse'), false);
    assert.notEqual((await text(page, '#community-developers')).trim(), '');
    await page.click('[data-community-tab="guidelines"]');
    await waitForText(page, '#community-guidelines', 'Community Guidelines');
  });

  test('a configuration with unknown keys is refused and named', async () => {
    session.configure({ apiKey: 'k', databaseURL: 'https://x.invalid' });
    try {
      const page = await openPage({});
      await waitForText(page, '#community-grid', 'Invalid community-config.json: unknown key `databaseURL`');
    } finally {
      session.configure(null);
    }
  });
});

describe('with a configured catalogue', () => {
  before(() => session.configure());

  test('account creation checks its fields before the hosted service and maps its error codes', async () => {
    const page = await openPage(seedOf({ accounts: [PLAYER] }));
    await page.click('#community-sign-up-btn');
    assert.equal(await text(page, '#community-sign-up-btn'), 'Submit');
    assert.equal(await text(page, '#community-sign-in-btn'), 'Back to Sign In');
    assert.equal(await visible(page, '#community-auth-display-name'), true);

    const submit = async (email, password, name) => {
      await page.fill('#community-auth-email', email);
      await page.fill('#community-auth-password', password);
      await page.fill('#community-auth-display-name', name);
      await page.click('#community-sign-up-btn');
    };
    const error = () => text(page, '#community-auth-error');
    await submit('', 'secret', 'Ava');
    assert.equal(await error(), 'Email and password required.');
    await submit('new@example.org', '12345', 'Ava');
    assert.equal(await error(), 'Password must be at least 6 characters.');
    await submit('new@example.org', '123456', '  ');
    assert.equal(await error(), 'Display name required.');
    assert.deepEqual(await page.evaluate(() => window.__fake.calls.filter((c) => c.op === 'signUp')), []);

    await submit('ava@example.org', '123456', 'Ava');
    await waitForText(page, '#community-auth-error', 'An account with this email already exists.');
    await submit('not-an-address', '123456', 'Ava');
    await waitForText(page, '#community-auth-error', 'Invalid email address.');

    await page.click('#community-sign-in-btn');
    assert.equal(await text(page, '#community-sign-up-btn'), 'Create Account');
    const signIn = async (password, failure) => {
      if (failure) await page.evaluate((f) => window.__fake.failures.push(f), failure);
      await page.fill('#community-auth-email', 'ava@example.org');
      await page.fill('#community-auth-password', password);
      await page.click('#community-sign-in-btn');
    };
    await signIn('wrong-pw');
    await waitForText(page, '#community-auth-error', 'Invalid email or password.');
    const codes = [
      ['auth/too-many-requests', 'Too many attempts. Try again later.'],
      ['auth/user-not-found', 'No account found with this email.'],
      ['auth/network-request-failed', 'Authentication error: auth/network-request-failed'],
    ];
    for (const [code, message] of codes) {
      await signIn('secret-pw', { op: 'signIn', code, once: true });
      await waitForText(page, '#community-auth-error', message);
    }
  });

  test('a new account signs in with its display name, a user document of role user and no prompt', async () => {
    const page = await openPage(seedOf({}));
    await page.click('#community-sign-up-btn');
    await page.fill('#community-auth-email', 'cora@example.org');
    await page.fill('#community-auth-password', 'cora-pw');
    await page.fill('#community-auth-display-name', ' Cora ');
    await page.press('#community-auth-password', 'Enter');
    await waitForText(page, '#community-user-info', 'Cora');
    assert.equal(await text(page, '#community-sign-up-btn'), 'Create Account');
    const user = await fakeDoc(page, 'users/new-user-1');
    assert.deepEqual({ ...user, createdAt: typeof user.createdAt.seconds },
      { email: 'cora@example.org', displayName: 'Cora', role: 'user', banned: false, createdAt: 'number' });
    assert.equal(await visible(page, '#community-user-role-badge'), false);
    assert.equal(await visible(page, '#community-publish-btn'), true);
    assert.equal(await visible(page, '#community-delete-account-btn'), true);
    // The display-name prompt would open 100 ms after sign-in: past that on the page's own clock.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 101)));
    assert.deepEqual(page.dialogs, []);
  });

  test('an account without a display name is asked for one, which spreads to its plugins', async () => {
    const nameless = { account: { uid: 'anon', email: 'anon@example.org', password: 'secret-pw' },
      user: { email: 'anon@example.org', displayName: '', role: 'user', banned: false } };
    const page = await openPage(seedOf({
      accounts: [nameless], signedIn: 'anon',
      plugins: { one: plugin('one', { authorUid: 'anon', authorName: 'anon@example.org' }), two: plugin('two') },
    }), { answers: ['  Nia  '] });
    await waitForText(page, '#community-user-info', 'Nia');
    assert.match(page.dialogs[0], /^Pick a display name for the community\.\n\nThis is what other players see/);
    assert.equal((await fakeDoc(page, 'users/anon')).displayName, 'Nia');
    assert.equal((await fakeDoc(page, 'plugins/one')).authorName, 'Nia');
    assert.equal((await fakeDoc(page, 'plugins/two')).authorName, 'Author');
  });

  test('role badges and buttons follow the role; a banned account sees only the notice', async () => {
    const roles = [
      [MOD, 'Moderator', true, true],
      [ADMIN, 'Admin', true, true],
      [SUPER, 'Superadmin', true, false],
      [PLAYER, null, false, true],
    ];
    for (const [who, badge, adminBtn, deleteBtn] of roles) {
      const page = await openPage(seedOf({ accounts: [who], signedIn: who.account.uid }));
      await waitForText(page, '#community-user-info', who.account.uid);
      assert.equal(await visible(page, '#community-user-role-badge'), badge !== null, who.account.uid);
      if (badge) assert.equal(await text(page, '#community-user-role-badge'), badge);
      assert.equal(await visible(page, '#community-admin-btn'), adminBtn, who.account.uid);
      assert.equal(await visible(page, '#community-delete-account-btn'), deleteBtn, who.account.uid);
    }

    const banned = account('exile', 'moderator', { banned: true });
    const page = await openPage(seedOf({ accounts: [banned], signedIn: 'exile', plugins: { one: plugin('one') } }));
    await page.waitForSelector('#community-banned-notice:not(.hidden)');
    for (const id of ['community-browse', 'community-publish-btn', 'community-admin-btn', 'community-delete-account-btn']) {
      assert.equal(await visible(page, `#${id}`), false, id);
    }
    await page.click('[data-community-tab="guidelines"]');
    await page.click('[data-community-tab="browse"]');
    await page.evaluate(() => window.__communityRefresh());
    assert.equal(await visible(page, '#community-browse'), false);
    await page.evaluate(() => window.__communityShowPublish());
    assert.equal(await visible(page, '#community-publish'), false);
    await page.click('#community-sign-out-btn');
    await page.waitForSelector('#community-browse:not(.hidden)');
    assert.equal(await visible(page, '#community-banned-notice'), false);
    assert.deepEqual(await cardIds(page), ['one']);

    // An account record that can't be read signs in as a plain user, and says why.
    const unread = await openPage(seedOf({ accounts: [MOD], signedIn: 'mod',
      failures: [{ op: 'get', path: 'users/mod', message: 'The service is unavailable.' }] }));
    await waitForText(unread, '#community-account-status', 'Error: The service is unavailable.');
    assert.equal(await visible(unread, '#community-admin-btn'), false);
  });

  test('deleting an account archives its plugins, removes its user document and signs it out', async () => {
    const plugins = { mine: plugin('mine', { authorUid: 'ava' }), theirs: plugin('theirs', { authorUid: 'bram' }),
      shelved: plugin('shelved', { authorUid: 'ava', archived: true, archivedBy: 'mod', archiveReason: 'report_actioned' }) };
    const page = await openPage(seedOf({ accounts: [PLAYER, OTHER], signedIn: 'ava', plugins,
      failures: [{ op: 'deleteUser', code: 'auth/requires-recent-login', message: 'Log in again first.', once: true }] }));
    await page.click('#community-delete-account-btn');
    await page.fill('#delete-account-confirm', 'delete');
    assert.equal(await page.isDisabled('#delete-account-confirm-btn'), true);
    await page.fill('#delete-account-confirm', 'DELETE ');
    await page.click('#delete-account-confirm-btn');
    // The hosted service refuses the first time: the steps before stay done.
    await waitForText(page, '#delete-account-status', 'Error: Log in again first.');
    assert.equal(await page.isDisabled('#delete-account-confirm-btn'), false);
    const mine = await fakeDoc(page, 'plugins/mine');
    assert.deepEqual([mine.archived, mine.archivedBy, mine.archiveReason], [true, 'ava', 'account_deleted']);
    assert.equal((await fakeDoc(page, 'plugins/theirs')).archived, false);
    const shelved = await fakeDoc(page, 'plugins/shelved');
    assert.deepEqual([shelved.archivedBy, shelved.archiveReason], ['mod', 'report_actioned'], 'a moderator\'s record stays');
    assert.equal(await fakeDoc(page, 'users/ava'), null);

    await page.click('#delete-account-confirm-btn');
    await page.waitForSelector('#community-delete-account-modal.hidden', { state: 'attached' });
    await page.waitForSelector('#community-auth-logged-out:not(.hidden)');
    assert.deepEqual(await page.evaluate(() => window.__fake.accounts.map((a) => a.uid)), ['bram']);
  });

  test('browse: featured first under every order, archived only for moderators, search over four fields', async () => {
    const plugins = {
      alpha: plugin('alpha', { name: 'Alpha', likes: 1, publishedAt: { ts: 300 } }),
      beta: plugin('beta', { name: 'Beta', likes: 9, publishedAt: { ts: 100 }, authorName: 'Quill' }),
      gamma: plugin('gamma', { name: 'Gamma', likes: 0, publishedAt: { ts: 50 }, featured: true }),
      hidden: plugin('hidden', { name: 'Hidden', likes: 50, archived: true }),
      xss: plugin('xss', { name: '<img src=x onerror="window.hacked=1">', publishedAt: { ts: 10 },
        description: '\u26A0 Requires Korvath v1.14.0+ \u2014 Shows <b>maps</b>' }),
    };
    const page = await openPage(seedOf({ plugins }));
    assert.deepEqual(await cardIds(page), ['gamma', 'alpha', 'beta', 'xss']);
    // The search box and the sort menu are drawn in the theme's colours, as the cards are.
    const borders = await page.evaluate(() => ['#community-search', '#community-sort', '[data-doc-id="alpha"]']
      .map((s) => getComputedStyle(document.querySelector(s)).borderTopColor));
    assert.equal(new Set(borders).size, 1, `borders ${borders}`);
    await page.selectOption('#community-sort', 'popular');
    assert.deepEqual(await cardIds(page), ['gamma', 'beta', 'alpha', 'xss']);
    await page.selectOption('#community-sort', 'name');
    assert.deepEqual(await cardIds(page), ['gamma', 'xss', 'alpha', 'beta']);

    const xss = '#community-grid [data-doc-id="xss"]';
    assert.equal(await text(page, `${xss} .community-card-name`), '<img src=x onerror="window.hacked=1">');
    assert.equal(await text(page, `${xss} .community-card-desc`), 'Shows <b>maps</b>');
    assert.equal(await page.$$eval('#community-grid img, #community-grid b', (n) => n.length), 0);
    assert.equal(await page.evaluate(() => window.hacked), undefined);

    await page.fill('#community-search', 'QUILL');
    assert.deepEqual(await cardIds(page), ['beta']);
    await page.fill('#community-search', 'hidden');
    assert.equal(await text(page, '#community-grid'), 'No plugins match your search.');

    const modPage = await openPage(seedOf({ accounts: [MOD], signedIn: 'mod', plugins }));
    await modPage.waitForSelector('#community-grid [data-doc-id="hidden"]');
    assert.equal(await text(modPage, '[data-doc-id="hidden"] .community-badge-archived'), 'Archived');
    assert.equal(await text(modPage, '[data-doc-id="gamma"] .community-badge-featured'), 'Featured');

    const empty = await openPage(seedOf({}));
    assert.equal(await text(empty, '#community-grid'), 'No plugins published yet. Be the first!');
  });

  test('a failed catalogue read says so in the grid', async () => {
    const page = await openPage(seedOf({ plugins: { one: plugin('one') }, failures: [{ op: 'query', path: 'plugins' }] }));
    assert.equal(await text(page, '#community-grid'), 'Failed to load plugins. Check your connection.');
  });

  test('update pills and buttons compare installed versions part by part', async () => {
    session.installPlugin({ id: 'pill-same', name: 'Same', version: '1.2' });
    session.installPlugin({ id: 'pill-newer', name: 'Newer', version: '1.2.9' });
    try {
      const page = await openPage(seedOf({ plugins: {
        'pill-same': plugin('pill-same', { version: '1.2.0' }),
        'pill-newer': plugin('pill-newer', { version: '1.10.0' }),
      } }));
      const pill = (id) => text(page, `[data-doc-id="${id}"] .community-pill`);
      assert.equal(await pill('pill-same'), 'Installed');
      assert.equal(await pill('pill-newer'), 'Update v1.10.0');
      assert.equal(await page.getAttribute('[data-doc-id="pill-newer"] .community-pill', 'title'),
        'Installed v1.2.9 \u2014 update to v1.10.0 available');
      assert.equal(await page.$eval('[data-doc-id="pill-newer"]', (c) => c.classList.contains('community-card-update')), true);

      await openDetail(page, 'pill-newer');
      assert.equal(await text(page, '#community-install-btn'), 'Update to v1.10.0');
      await page.click('#community-install-btn'); // its zip address answers nothing
      await waitForText(page, '#community-detail-status', 'Install failed: Download failed');
      assert.equal(await text(page, '#community-install-btn'), 'Update to v1.10.0');
      assert.equal(await page.isDisabled('#community-install-btn'), false);
      await page.click('#community-detail-back');
      await openDetail(page, 'pill-same');
      assert.equal(await page.isDisabled('#community-install-btn'), true);
    } finally {
      session.uninstallPlugin('pill-same');
      session.uninstallPlugin('pill-newer');
    }
  });

  test('install downloads the entry zip into the plugin folder; a zip of another id is refused', async () => {
    const manifest = (id) => JSON.stringify({ id, name: `Plugin ${id}`, version: '2.1.0', main: 'main.js' });
    const goodUrl = zips.add('fresh', { 'manifest.json': manifest('fresh'), 'main.js': '// fresh\n' });
    const impostorUrl = zips.add('impostor', { 'manifest.json': manifest('fresh'), 'main.js': '// not yours\n' });
    const page = await openPage(seedOf({ plugins: {
      fresh: plugin('fresh', { version: '2.1.0', zipUrl: goodUrl, minClientVersion: '1.14.0',
        description: '\u26A0 Requires Korvath v1.14.0+ \u2014 Fresh things' }),
      victim: plugin('victim', { zipUrl: impostorUrl }),
      nourl: plugin('nourl', { zipUrl: '' }),
    } }));
    const pluginDir = (id) => path.join(session.korvath.dataDir, 'plugins', id);

    await openDetail(page, 'victim');
    await page.click('#community-install-btn');
    await waitForText(page, '#community-detail-status', 'Install failed: Plugin id mismatch: the zip holds "fresh", expected "victim"');
    assert.equal(await text(page, '#community-install-btn'), 'Install');
    assert.equal(existsSync(pluginDir('fresh')), false);

    await page.click('#community-detail-back');
    await openDetail(page, 'nourl');
    await page.click('#community-install-btn');
    await waitForText(page, '#community-detail-status', 'No download URL available.');

    await page.click('#community-detail-back');
    await openDetail(page, 'fresh');
    assert.equal(await text(page, '.community-detail-desc'), 'Fresh things');
    assert.match(await text(page, '.community-detail-facts'), /^Requires: Korvath v1\.14\.0\+ · Published: /);
    await page.click('#community-install-btn');
    await waitForText(page, '#community-detail-status', 'Installed Plugin fresh v2.1.0 successfully!');
    assert.equal(await text(page, '#community-install-btn'), 'Installed');
    assert.equal(await page.isDisabled('#community-install-btn'), true);
    assert.equal(readFileSync(path.join(pluginDir('fresh'), 'main.js'), 'utf8'), '// fresh\n');
    await page.click('#community-detail-back');
    await waitForText(page, '[data-doc-id="fresh"] .community-pill', 'Installed');
    session.uninstallPlugin('fresh');
  });

  test('the detail view shows no stray text; its enlarged screenshot covers everything and closes alone', async () => {
    const shot = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    const page = await openPage(seedOf({ accounts: [PLAYER], signedIn: 'ava',
      plugins: { plain: plugin('plain'), pictured: plugin('pictured', { screenshotUrl: shot }) } }));
    await openDetail(page, 'plain');
    assert.doesNotMatch(await text(page, '#community-detail-content'), /null/);
    await page.click('#community-detail-back');
    await openDetail(page, 'pictured');
    assert.doesNotMatch(await text(page, '#community-detail-content'), /null/);

    // Topmost at the corners and the middle, over the settings window.
    const covered = () => page.evaluate(() => [[2, 2], [innerWidth - 3, innerHeight - 3], [innerWidth / 2, innerHeight / 2]]
      .map(([x, y]) => Boolean(document.elementFromPoint(x, y)?.closest('.community-screenshot-overlay'))));
    await page.evaluate(() => {
      window.escapesSeen = 0;
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') window.escapesSeen += 1; }, true);
    });
    await page.click('.community-detail-screenshot');
    assert.deepEqual(await covered(), [true, true, true]);
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.community-screenshot-overlay'), null);
    assert.equal(await page.evaluate(() => window.escapesSeen), 0, 'the Escape reached no other handler');
    assert.equal(await visible(page, '#settings-modal'), true);

    await page.click('.community-detail-screenshot');
    await page.mouse.click(5, 5);
    assert.equal(await page.$('.community-screenshot-overlay'), null);
    // The window closing under it takes it along.
    await page.click('.community-detail-screenshot');
    await page.evaluate(() => document.getElementById('settings-modal').classList.add('hidden'));
    await page.waitForSelector('.community-screenshot-overlay', { state: 'detached' });
  });

  test('likes change the vote and the counter in one batch; signed out, a like asks to sign in', async () => {
    const plugins = { one: plugin('one', { likes: 4 }) };
    const page = await openPage(seedOf({ accounts: [PLAYER], signedIn: 'ava', plugins }));
    await openDetail(page, 'one');
    const batches = () => page.evaluate(() => window.__fake.batchSizes.slice());
    const before = (await batches()).length;
    await page.click('#community-like-btn');
    await waitForText(page, '#community-like-count', '5');
    assert.equal(await page.$eval('#community-like-btn', (b) => b.classList.contains('community-liked')), true);
    assert.equal((await fakeDoc(page, 'plugins/one')).likes, 5);
    assert.notEqual(await fakeDoc(page, 'plugins/one/votes/ava'), null);
    await page.click('#community-like-btn');
    await waitForText(page, '#community-like-count', '4');
    assert.equal((await fakeDoc(page, 'plugins/one')).likes, 4);
    assert.equal(await fakeDoc(page, 'plugins/one/votes/ava'), null);
    assert.deepEqual((await batches()).slice(before), [2, 2]);

    const guest = await openPage(seedOf({ plugins }));
    await openDetail(guest, 'one');
    assert.equal(await guest.getAttribute('#community-like-btn', 'title'), 'Sign in to like');
    await guest.click('#community-like-btn');
    await waitForText(guest, '#community-detail-status', 'Sign in to like plugins.');
    assert.equal(await guest.$eval('#community-detail-status', (s) => s.classList.contains('community-status-error')), true);
    assert.equal(await guest.$('#community-report-btn'), null);
  });

  test('publish: an id owned by another account is refused before any upload', async () => {
    session.installPlugin({ id: 'taken', name: 'Taken', version: '1.0.0', description: 'Mine now' });
    try {
      const page = await openPage(seedOf({ accounts: [PLAYER], signedIn: 'ava',
        plugins: { taken: plugin('taken', { authorUid: 'bram' }) } }));
      await page.click('#community-publish-btn');
      await waitForText(page, '#publish-plugin-select', 'Taken v1.0.0');
      assert.equal(await page.inputValue('#publish-description'), 'Mine now');
      await page.click('#publish-submit-btn');
      await waitForText(page, '#publish-status', 'Publish failed: A plugin with this ID has already been published by another user. Please use a unique plugin ID.');
      assert.deepEqual(await page.evaluate(() => [...window.__fake.objects.keys()]), []);
      assert.equal((await fakeDoc(page, 'plugins/taken')).authorUid, 'bram');
    } finally {
      session.uninstallPlugin('taken');
    }
  });

  test('publish: first publish creates the listing; republishing keeps its history and state', async () => {
    session.installPlugin({ id: 'mapper', name: 'Mapper', version: '1.1.0', minClientVersion: '1.14.0', description: 'Maps' });
    try {
      const page = await openPage(seedOf({ accounts: [PLAYER], signedIn: 'ava' }));
      await page.click('#community-publish-btn');
      await waitForText(page, '#publish-plugin-select', 'Mapper v1.1.0');
      await page.fill('#publish-description', '   ');
      await page.click('#publish-submit-btn');
      await waitForText(page, '#publish-status', 'Please provide a description.');
      await page.fill('#publish-description', '  Draws the map  ');
      await page.setInputFiles('#publish-screenshot', { name: 'shot.png', mimeType: 'image/png', buffer: Buffer.from('png') });
      await page.click('#publish-submit-btn');
      await waitForText(page, '#publish-status', 'Published successfully!');
      const first = await fakeDoc(page, 'plugins/mapper');
      assert.equal(first.description, '\u26A0 Requires Korvath v1.14.0+ \u2014 Draws the map');
      assert.deepEqual(
        [first.pluginId, first.version, first.authorUid, first.authorName, first.likes, first.archived, first.featured,
          first.minClientVersion],
        ['mapper', '1.1.0', 'ava', 'ava', 0, false, false, '1.14.0']);
      assert.equal(first.zipUrl, 'https://storage.fake.invalid/plugins/mapper/mapper-v1.1.0.zip');
      assert.equal(first.screenshotUrl, 'https://storage.fake.invalid/plugins/mapper/screenshot.png');
      const zip = await page.evaluate(() => window.__fake.objects.get('plugins/mapper/mapper-v1.1.0.zip'));
      assert.equal(zip.contentType, 'application/zip');
      assert.ok(zip.size > 100);

      // Meanwhile the listing was liked, featured and archived; then a new version comes.
      await page.evaluate(() => {
        const doc = window.__fake.docs.get('plugins/mapper');
        Object.assign(doc, { likes: 7, featured: true, archived: true });
      });
      session.installPlugin({ id: 'mapper', name: 'Mapper', version: '1.2.0', description: 'Maps' });
      await page.click('#community-publish-back');
      await page.click('#community-publish-btn');
      await waitForText(page, '#publish-plugin-select', 'Mapper v1.2.0');
      await page.fill('#publish-description', '\u26A0 Requires Korvath v1.14.0+ \u2014 Draws it better');
      await page.click('#publish-submit-btn');
      await waitForText(page, '#publish-status', 'Published successfully!');
      const second = await fakeDoc(page, 'plugins/mapper');
      assert.deepEqual(second.publishedAt, first.publishedAt);
      assert.deepEqual([second.likes, second.featured, second.archived, second.version], [7, true, true, '1.2.0']);
      assert.equal(second.description, '\u26A0 Requires Korvath v1.14.0+ \u2014 Draws it better');
      assert.equal(second.screenshotUrl, first.screenshotUrl, 'the earlier screenshot stays');
      assert.equal(second.minClientVersion, '1.14.0', 'the earlier minimum version stays');
      assert.notDeepEqual(second.updatedAt, first.updatedAt);
    } finally {
      session.uninstallPlugin('mapper');
    }
  });

  test('publish: a screenshot or zip over 32 MiB is refused before any upload, naming the limit', async () => {
    // Random bytes do not compress: the zip is a little larger than its one big file.
    session.installPlugin({ id: 'hefty', name: 'Hefty', version: '1.0.0', description: 'Big' },
      { 'data.bin': randomBytes(32 * 1024 * 1024) });
    const screenshot = path.join(session.korvath.dataDir, 'huge.png');
    writeFileSync(screenshot, '');
    truncateSync(screenshot, 33 * 1024 * 1024);
    try {
      const page = await openPage(seedOf({ accounts: [PLAYER], signedIn: 'ava' }));
      await page.click('#community-publish-btn');
      await waitForText(page, '#publish-plugin-select', 'Hefty v1.0.0');
      await page.setInputFiles('#publish-screenshot', screenshot);
      await page.click('#publish-submit-btn');
      await waitForText(page, '#publish-status',
        'Publish failed: The screenshot is too large (33.0 MiB): the catalogue takes files under 32 MiB.');
      await page.setInputFiles('#publish-screenshot', []);
      await page.click('#publish-submit-btn');
      await waitForText(page, '#publish-status',
        'Publish failed: The plugin\'s zip is too large (32.1 MiB): the catalogue takes files under 32 MiB.', 60000);
      assert.equal(await page.isDisabled('#publish-submit-btn'), false);
      assert.deepEqual(await page.evaluate(() => window.__fake.calls.filter((c) => c.op === 'put')), []);
      assert.deepEqual(await page.evaluate(() => [...window.__fake.objects.keys()]), []);
      assert.equal(await fakeDoc(page, 'plugins/hefty'), null);
    } finally {
      session.uninstallPlugin('hefty');
      rmSync(screenshot, { force: true });
    }
  });

  test('publish with only built-in plugins offers none', async () => {
    const page = await openPage(seedOf({ accounts: [PLAYER], signedIn: 'ava' }));
    await page.evaluate(() => window.__communityShowPublish());
    await waitForText(page, '#publish-plugin-select', 'No user plugins installed');
    await page.fill('#publish-description', 'Anything');
    await page.click('#publish-submit-btn');
    await waitForText(page, '#publish-status', 'Select a plugin to publish.');
  });

  test('publishing without a display name asks for one, else shows the author as Anonymous, never the e-mail', async () => {
    session.installPlugin({ id: 'quiet', name: 'Quiet', version: '1.0.0', description: 'Hush' });
    const nameless = { account: { uid: 'nia', email: 'nia@example.org', password: 'secret-pw' },
      user: { email: 'nia@example.org', displayName: '', role: 'user', banned: false } };
    try {
      // The sign-in's prompt and the first publish's are both dismissed.
      const page = await openPage(seedOf({ accounts: [nameless], signedIn: 'nia' }));
      await page.waitForFunction(() => document.getElementById('community-user-info').textContent === 'nia@example.org');
      // The sign-in asks shortly after; a press that straddles that dialog is lost, so press after it.
      await waitUntil(() => page.dialogs.length === 1, 'the sign-in\'s display-name prompt');
      await page.click('#community-publish-btn');
      await waitForText(page, '#publish-plugin-select', 'Quiet v1.0.0');
      await page.click('#publish-submit-btn');
      await waitForText(page, '#publish-status', 'Published successfully!');
      assert.equal(page.dialogs.filter((d) => d.startsWith('Pick a display name')).length, 2);
      assert.match(page.dialogs[1], /Without one, you are shown as Anonymous\.$/);
      assert.equal((await fakeDoc(page, 'plugins/quiet')).authorName, 'Anonymous');

      page.dialogAnswers.push('Nia');
      await page.click('#publish-submit-btn');
      await page.waitForFunction(() => window.__fake.doc('plugins/quiet').authorName === 'Nia');
      await waitForText(page, '#publish-status', 'Published successfully!');
      assert.equal((await fakeDoc(page, 'users/nia')).displayName, 'Nia');
      assert.doesNotMatch(JSON.stringify(await fakeDoc(page, 'plugins/quiet')), /nia@example\.org/);
    } finally {
      session.uninstallPlugin('quiet');
    }
  });

  test('reports need a reason and are written as pending', async () => {
    const page = await openPage(seedOf({ accounts: [PLAYER], signedIn: 'ava', plugins: { bad: plugin('bad', { name: 'Bad One' }) } }));
    await openDetail(page, 'bad');
    await page.click('#community-report-btn');
    assert.equal(await text(page, '#report-plugin-name'), 'Plugin: Bad One');
    await page.fill('#report-reason', '   ');
    await page.click('#report-submit-btn');
    await waitForText(page, '#report-status', 'Please describe the issue.');
    await page.fill('#report-reason', ' Steals passwords \n');
    await page.click('#report-submit-btn');
    await waitForText(page, '#report-status', 'Report submitted. Thank you.');
    await page.waitForSelector('#community-report-modal.hidden', { state: 'attached' });
    const reports = await page.evaluate(() => [...window.__fake.docs].filter(([p]) => p.startsWith('reports/')).map(([, d]) => d));
    assert.equal(reports.length, 1);
    assert.deepEqual({ ...reports[0], createdAt: undefined }, {
      pluginId: 'bad', pluginName: 'Bad One', reporterUid: 'ava', reporterName: 'ava', reason: 'Steals passwords',
      status: 'pending', createdAt: undefined,
    });
  });

  test('moderator buttons follow the role matrix; remove and restore are logged', async () => {
    const plugins = { one: plugin('one') };
    const matrix = [[MOD, ['Remove Plugin']], [ADMIN, ['Remove Plugin', 'Feature']],
      [SUPER, ['Remove Plugin', 'Feature', 'Delete Permanently']], [PLAYER, null]];
    for (const [who, buttons] of matrix) {
      const page = await openPage(seedOf({ accounts: [who], signedIn: who.account.uid, plugins }));
      await waitForText(page, '#community-user-info', who.account.uid);
      await openDetail(page, 'one');
      const shown = await page.$$eval('#community-detail-mod-actions button', (b) => b.map((x) => x.textContent));
      assert.deepEqual(shown, buttons ?? [], who.account.uid);
    }

    const page = await openPage(seedOf({ accounts: [MOD], signedIn: 'mod', plugins }));
    await openDetail(page, 'one');
    await page.click('#community-detail-mod-actions >> text=Remove Plugin');
    await waitForText(page, '#community-detail-status', 'Plugin removed from public view.');
    assert.equal(await text(page, '.community-detail-header .community-badge-archived'), 'Archived');
    assert.equal(await page.$('#community-install-btn'), null);
    assert.equal((await fakeDoc(page, 'plugins/one')).archivedBy, 'mod');
    await page.click('#community-detail-mod-actions >> text=Restore Plugin');
    await waitForText(page, '#community-detail-status', 'Plugin restored.');
    const log = await page.evaluate(() => [...window.__fake.docs].filter(([p]) => p.startsWith('modlog/')).map(([, d]) => d.action));
    assert.deepEqual(log, ['archive_plugin', 'restore_plugin']);
  });

  test('a superadmin deletes a plugin with its votes, reports and files', async () => {
    const votes = Object.fromEntries(Array.from({ length: 3 }, (_, i) => [`plugins/gone/votes/v${i}`, { likedAt: { ts: 5 } }]));
    const page = await openPage(seedOf({
      accounts: [SUPER], signedIn: 'root',
      plugins: { gone: plugin('gone', { likes: 3 }), kept: plugin('kept') },
      docs: { ...votes, 'reports/r1': { pluginId: 'gone', status: 'pending', reason: 'x', createdAt: { ts: 9 } },
        'reports/r2': { pluginId: 'kept', status: 'pending', reason: 'y', createdAt: { ts: 9 } } },
      objects: { 'plugins/gone/gone-v1.0.0.zip': { size: 10 }, 'plugins/gone/screenshot.png': { size: 5 },
        'plugins/kept/kept-v1.0.0.zip': { size: 10 } },
    }));
    await openDetail(page, 'gone');
    await page.click('#community-detail-mod-actions >> text=Delete Permanently');
    await page.fill('#delete-plugin-confirm', 'delete');
    assert.equal(await page.isDisabled('#delete-plugin-confirm-btn'), true);
    await page.fill('#delete-plugin-confirm', ' DELETE ');
    await page.click('#delete-plugin-confirm-btn');
    await page.waitForSelector('#community-delete-plugin-modal.hidden', { state: 'attached' });
    assert.deepEqual(await cardIds(page), ['kept']);
    const left = await page.evaluate(() => ({ docs: [...window.__fake.docs.keys()].filter((k) => !k.startsWith('users/')),
      objects: [...window.__fake.objects.keys()] }));
    assert.deepEqual(left.docs.filter((k) => !k.startsWith('modlog/')).sort(), ['plugins/kept', 'reports/r2']);
    assert.deepEqual(left.objects, ['plugins/kept/kept-v1.0.0.zip']);
    assert.equal(left.docs.filter((k) => k.startsWith('modlog/')).length, 1);
  });

  test('administration: users, the report queue and the mod log', async () => {
    const page = await openPage(seedOf({
      accounts: [MOD, ADMIN, PLAYER, OTHER, SUPER], signedIn: 'mod',
      plugins: { bad: plugin('bad', { name: 'Bad' }) },
      docs: {
        'reports/r1': { pluginId: 'bad', pluginName: 'Bad', reporterName: 'ava', reason: 'Spam\nand more', status: 'pending', createdAt: { ts: 20 } },
        'reports/r2': { pluginId: 'bad', pluginName: 'Bad', reporterName: 'bram', reason: 'Meh', status: 'pending', createdAt: { ts: 10 } },
        'modlog/old': { action: 'mystery_action', performedByName: 'ghost', targetName: '', details: '', timestamp: { ts: 1 } },
      },
    }));
    page.dialogAnswers.push('');
    await page.click('#community-admin-btn');
    await page.waitForSelector('#admin-users-list table');
    const row = (uid) => `#admin-users-list tr[data-uid="${uid}"]`;
    assert.equal(await text(page, `${row('mod')} td:last-child`), 'You');
    assert.equal(await text(page, `${row('root')} td:last-child`), 'Super Admin');
    assert.deepEqual(await page.$$eval(`${row('ava')} option`, (o) => o.map((x) => x.textContent)), ['User', 'Moderator']);

    // A moderator may not demote an administrator: the select goes back and nothing is written.
    assert.equal(await page.inputValue(`${row('boss')} select`), 'admin');
    assert.deepEqual(await page.$$eval(`${row('boss')} option:not([disabled])`, (o) => o.map((x) => x.textContent)),
      ['User', 'Moderator']);
    await page.selectOption(`${row('boss')} select`, 'user');
    assert.equal(await page.inputValue(`${row('boss')} select`), 'admin');
    assert.equal((await fakeDoc(page, 'users/boss')).role, 'admin');
    await page.selectOption(`${row('ava')} select`, 'moderator');
    await page.waitForFunction(() => window.__fake.doc('users/ava').role === 'moderator');

    // Ban with an empty reason; a cancelled prompt bans nobody.
    await page.click(`${row('bram')} button:has-text("Ban")`);
    await page.waitForFunction(() => window.__fake.doc('users/bram').banned === true);
    assert.equal((await fakeDoc(page, 'users/bram')).banReason, '');
    await page.waitForSelector(`${row('bram')} button:has-text("Unban")`);
    await page.click(`${row('ava')} button:has-text("Ban")`);
    assert.equal((await fakeDoc(page, 'users/ava')).banned, false);
    // Only a superadmin bans an administrator: the button is not offered.
    assert.equal(await page.$(`${row('boss')} button`), null);

    // A write the rules refuse (the moderator was demoted meanwhile) says why.
    await page.evaluate(() => { window.__fake.docs.get('users/mod').role = 'user'; });
    page.dialogAnswers.push('spam');
    await page.click(`${row('ava')} button:has-text("Ban")`);
    await waitForText(page, '#admin-status', 'Error: Missing or insufficient permissions.');
    assert.equal(await page.$eval('#admin-status', (s) => s.classList.contains('community-status-error')), true);
    await page.evaluate(() => {
      window.__fake.docs.get('users/mod').role = 'moderator';
      window.__fake.violations.splice(0);
    });

    await page.click('[data-admin-tab="reports"]');
    assert.equal(await text(page, '#admin-report-count'), '2');
    const cards = await page.$$eval('#admin-reports-list .community-report-card', (c) => c.map((x) => x.dataset.reportId));
    assert.deepEqual(cards, ['r1', 'r2']);
    await page.click('[data-report-id="r1"] >> text=Action (Remove Plugin)');
    await waitForText(page, '[data-report-id="r1"]', 'Handled by mod');
    assert.equal(await page.$('[data-report-id="r1"] button'), null);
    const bad = await fakeDoc(page, 'plugins/bad');
    assert.deepEqual([bad.archived, bad.archiveReason, bad.archivedBy], [true, 'report_actioned', 'mod']);
    await waitForText(page, '#admin-report-count', '1');

    page.dialogAnswers.push('Duplicate');
    await page.click('[data-report-id="r2"] >> text=Dismiss');
    await waitForText(page, '[data-report-id="r2"]', 'Handled by mod: Duplicate');
    assert.equal((await fakeDoc(page, 'reports/r2')).status, 'dismissed');
    assert.equal(await visible(page, '#admin-report-count'), false);

    await page.click('#community-admin-back');
    await page.click('#community-admin-btn');
    await page.click('[data-admin-tab="modlog"]');
    await page.waitForFunction(() => document.querySelectorAll('#admin-modlog-list .community-modlog-entry').length === 5);
    const entries = await page.$$eval('#admin-modlog-list .community-modlog-entry', (e) => e.map((x) => x.textContent));
    assert.match(entries[0], /mod Dismissed report Bad Duplicate$/);
    assert.match(entries[1], /mod Removed plugin Bad Via report: Spam\nand more$/);
    assert.match(entries[2], /mod Banned user$/);
    assert.match(entries[3], /mod Changed role Changed role from user to moderator$/);
    assert.match(entries[4], /ghost mystery_action$/);
  });

  test('a report is handled once; a plugin another moderator removed keeps that record', async () => {
    const page = await openPage(seedOf({
      accounts: [MOD, ADMIN], signedIn: 'mod',
      plugins: { gone: plugin('gone', { archived: true, archivedBy: 'boss', archivedAt: { ts: 30 } }), spam: plugin('spam') },
      docs: {
        'reports/r1': { pluginId: 'gone', pluginName: 'Gone', reporterName: 'ava', reason: 'Bad', status: 'pending', createdAt: { ts: 20 } },
        'reports/r2': { pluginId: 'spam', pluginName: 'Spam', reporterName: 'bram', reason: 'Spam', status: 'pending', createdAt: { ts: 10 } },
      },
    }));
    await page.click('#community-admin-btn');
    await page.click('[data-admin-tab="reports"]');
    await page.waitForSelector('[data-report-id="r2"] button');

    // Another moderator dismisses r2 while this queue still shows it pending.
    await page.evaluate(() => Object.assign(window.__fake.docs.get('reports/r2'),
      { status: 'dismissed', handledBy: 'boss', handledByName: 'boss', resolution: 'Fine' }));
    await page.click('[data-report-id="r2"] >> text=Action (Remove Plugin)');
    await waitForText(page, '#admin-status', 'This report is already handled by boss.');
    await waitForText(page, '[data-report-id="r2"]', 'Handled by boss: Fine');
    assert.deepEqual([(await fakeDoc(page, 'reports/r2')).status, (await fakeDoc(page, 'plugins/spam')).archived],
      ['dismissed', false]);

    await page.click('[data-report-id="r1"] >> text=Action (Remove Plugin)');
    await waitForText(page, '[data-report-id="r1"]', 'Handled by mod');
    assert.equal((await fakeDoc(page, 'reports/r1')).status, 'actioned');
    const gone = await fakeDoc(page, 'plugins/gone');
    assert.deepEqual([gone.archived, gone.archivedBy, gone.archivedAt.seconds], [true, 'boss', 30]);
    const log = await page.evaluate(() => [...window.__fake.docs].filter(([p]) => p.startsWith('modlog/'))
      .map(([, d]) => [d.action, d.targetId]));
    assert.deepEqual(log, [['action_report', 'r1']]);
  });

  test('refreshing author names writes 850 changes in batches of 400, 400 and 50', async () => {
    const owners = [account('w1'), account('w2', 'user', { displayName: '' })];
    const plugins = {};
    for (let i = 0; i < 900; i += 1) {
      const id = `p${String(i).padStart(3, '0')}`;
      plugins[id] = plugin(id, i < 850 ? { authorUid: 'w1', authorName: 'old name' } : { authorUid: 'w2', authorName: 'w2' });
    }
    const page = await openPage(seedOf({ accounts: [ADMIN, ...owners], signedIn: 'boss', plugins }));
    await page.click('#community-admin-btn');
    const before = await page.evaluate(() => window.__fake.batchSizes.length);
    await page.click('#admin-refresh-author-names-btn');
    await waitForText(page, '#admin-refresh-author-names-status', 'Updated 850 plugin(s). Refresh the Browse tab to see the changes.');
    assert.deepEqual(await page.evaluate((n) => window.__fake.batchSizes.slice(n), before), [400, 400, 50]);
    assert.equal((await fakeDoc(page, 'plugins/p849')).authorName, 'w1');
    assert.equal((await fakeDoc(page, 'plugins/p850')).authorName, 'w2');
    await page.click('#admin-refresh-author-names-btn');
    await waitForText(page, '#admin-refresh-author-names-status', 'All plugin author names are already current.');

    const modPage = await openPage(seedOf({ accounts: [MOD], signedIn: 'mod' }));
    await modPage.click('#community-admin-btn');
    await modPage.click('#admin-refresh-author-names-btn');
    assert.equal(await text(modPage, '#admin-refresh-author-names-status'), 'Admin access required.');
  });
});

describe('the plugin-update banner at start-up', () => {
  before(() => session.configure());

  test('one update names the plugin as text; the link opens the Community section', async () => {
    session.installPlugin({ id: 'chat', name: 'Chat', version: '1.0.0' });
    try {
      const page = await openPage(seedOf({ plugins: {
        chat: plugin('chat', { name: '<b>Chat</b>', version: '1.0.1', archived: true }),
        other: plugin('other', { version: '9.0.0' }),
      } }), { policy: false });
      await waitForText(page, '#plugin-update-banner', 'Plugin update available: <b>Chat</b>');
      assert.equal(await page.$('#plugin-update-banner b'), null);
      assert.equal(await page.evaluate(() => document.body.firstElementChild.id), 'plugin-update-banner');
      await page.evaluate(() => document.getElementById('settings-modal').classList.add('hidden'));
      await page.click('#plugin-update-browse-link');
      assert.equal(await page.$('#plugin-update-banner'), null);
      assert.equal(await visible(page, '#settings-modal'), true);
      assert.equal(await page.$eval('#community-section', (s) => s.classList.contains('active')), true);
      // The sidebar is built as from the Settings button, with Community the active entry.
      assert.deepEqual(await page.$$eval('#settings-sidebar .settings-nav-item.active', (items) => items.map((i) => i.textContent)),
        ['Community']);
      assert.equal(await page.$$eval('#settings-sidebar .settings-nav-item', (items) => items.length) > 2, true);
    } finally {
      session.uninstallPlugin('chat');
    }
  });

  test('several updates are counted, and the banner sits below the application update banner', async () => {
    for (const id of ['u1', 'u2', 'u3']) session.installPlugin({ id, name: id, version: '1.0.0' });
    try {
      const plugins = Object.fromEntries(['u1', 'u2', 'u3'].map((id) => [id, plugin(id, { version: '1.1.0' })]));
      const page = await openPage(seedOf({ plugins }), {
        section: false,
        initScript: () => document.addEventListener('DOMContentLoaded', () => {
          const banner = document.createElement('div');
          banner.id = 'update-banner';
          banner.textContent = 'Korvath 2.0.0 is available';
          document.body.prepend(banner);
        }),
      });
      await waitForText(page, '#plugin-update-banner', '3 plugin updates available');
      assert.deepEqual(await page.evaluate(() => [...document.body.children].slice(0, 2).map((c) => c.id)),
        ['update-banner', 'plugin-update-banner']);
      await page.click('#plugin-update-dismiss-btn');
      assert.equal(await page.$('#plugin-update-banner'), null);
    } finally {
      for (const id of ['u1', 'u2', 'u3']) session.uninstallPlugin(id);
    }
  });

  test('a listing under another plugin\'s id or a built-in id offers no update and installs nothing', async () => {
    session.installPlugin({ id: 'bar', name: 'Bar', version: '1.0.0' });
    const takeoverUrl = zips.add('takeover', {
      'manifest.json': JSON.stringify({ id: 'bar', name: 'Bar', version: '9.0.0', main: 'main.js' }), 'main.js': '// taken\n',
    });
    try {
      const page = await openPage(seedOf({ plugins: {
        foo: plugin('foo', { pluginId: 'bar', name: 'Bar', version: '9.0.0', zipUrl: takeoverUrl }),
        'builtin-map': plugin('builtin-map', { name: 'Map', version: '99.0.0' }),
      } }));
      // The start-up has passed its update check once the installed plugins are loaded.
      await page.waitForFunction(() => Boolean(window.__korvathPlugins.bar && window.__korvathPlugins['builtin-map']));
      assert.equal(await page.$('#plugin-update-banner'), null);
      assert.equal(await page.$('#community-grid .community-pill'), null);

      await openDetail(page, 'foo');
      assert.equal(await text(page, '#community-install-btn'), 'Install');
      await page.click('#community-install-btn');
      await waitForText(page, '#community-detail-status', 'Install failed: Plugin id mismatch: the zip holds "bar", expected "foo"');
      const installed = path.join(session.korvath.dataDir, 'plugins', 'bar');
      assert.equal(readFileSync(path.join(installed, 'main.js'), 'utf8'), '// bar\n');
      assert.equal(JSON.parse(readFileSync(path.join(installed, 'manifest.json'), 'utf8')).version, '1.0.0');
    } finally {
      session.uninstallPlugin('bar');
    }
  });

  test('a catalogue read that never answers does not hold up the start-up', async () => {
    session.installPlugin({ id: 'slow', name: 'Slow', version: '1.0.0' });
    const first = await openPage(seedOf({}));
    await call(first, 'save_profile', { profile: profileRecord({ id: '7e3d2f8a-1111-4222-8333-944445555666', name: 'Waited' }) });
    try {
      const page = await session.openPage(seedOf({ plugins: { slow: plugin('slow', { version: '2.0.0' }) },
        delays: [{ op: 'query', path: 'plugins', ms: 'forever' }] }), { wait: false, policy: false });
      pages.push(page);
      await page.waitForFunction(() => [...document.querySelectorAll('#profile-select option')].some((o) => o.textContent.startsWith('Waited')),
        null, { timeout: 20000 });
      assert.equal(await page.$('#plugin-update-banner'), null);
    } finally {
      session.uninstallPlugin('slow');
    }
  });
});
