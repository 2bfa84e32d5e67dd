// A session for the community catalogue's browser tests: `korvath --browser` with a
// catalogue configuration in its data folder, pages whose Firebase scripts are replaced by
// the in-memory fake (community_fake.js, seeded per page), installed plugins written into
// the plugin folder, and a loopback server for plugin zips built with the zip tool.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, startBrowserMode, startVersionEndpoint } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_SDK = readFileSync(path.join(here, 'community_fake.js'), 'utf8');

const CONFIG = {
  apiKey: 'AIzaSyA-fake-key-for-tests-0123456789ab',
  authDomain: 'korvath-test.firebaseapp.com',
  projectId: 'korvath-test',
  storageBucket: 'korvath-test.appspot.com',
  messagingSenderId: '123456789012',
  appId: '1:123456789012:web:0123456789abcdef012345',
};

export async function openCommunitySession() {
  const endpoint = await startVersionEndpoint({ valid: true, update_available: false });
  const korvath = await startBrowserMode(endpoint.url);
  const browser = await launchChromium();
  const contexts = [];
  const session = {
    korvath,
    // Writes the catalogue configuration; null removes it.
    configure(config = CONFIG) {
      const file = path.join(korvath.dataDir, 'community-config.json');
      if (config === null) rmSync(file, { force: true });
      else writeFileSync(file, JSON.stringify(config));
    },
    // Writes an installed plugin (manifest, script and `files`: {name: contents}) into the
    // plugin folder.
    installPlugin(manifest, files = {}) {
      const dir = path.join(korvath.dataDir, 'plugins', manifest.id);
      mkdirSync(dir, { recursive: true });
      writeFileSync(path.join(dir, 'manifest.json'), JSON.stringify({ main: 'main.js', ...manifest }));
      writeFileSync(path.join(dir, 'main.js'), `// ${manifest.id}\n`);
      for (const [name, contents] of Object.entries(files)) writeFileSync(path.join(dir, name), contents);
    },
    uninstallPlugin(id) {
      rmSync(path.join(korvath.dataDir, 'plugins', id), { recursive: true, force: true });
    },
    // A page with the fake seeded by `seed`; `policy` false leaves the policy unaccepted;
    // `wait` false returns before the catalogue has drawn; `section` false leaves the
    // settings window closed; `initScript` runs before the page's scripts. Dialogs are answered from `page.dialogAnswers` (first `answers`; in
    // order, none left dismisses) and recorded in `page.dialogs`.
    async openPage(seed = {}, { policy = true, wait = true, section = true, answers = [], initScript } = {}) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      contexts.push(context);
      if (initScript) await context.addInitScript(initScript);
      await context.addInitScript(([s, accepted]) => {
        localStorage.setItem('korvath-disclaimer-accepted', '1');
        localStorage.setItem('coachingMarksShown', '1');
        if (accepted) localStorage.setItem('korvath-community-policy-accepted', '1');
        window.__fakeSeed = s;
      }, [seed, policy]);
      await context.route('**/firebasejs/10.12.2/*', (route) => {
        const fake = route.request().url().endsWith('/firebase-app-compat.js');
        route.fulfill({ contentType: 'text/javascript', body: fake ? FAKE_SDK : '' });
      });
      const page = await context.newPage();
      page.errors = [];
      page.dialogs = [];
      page.dialogAnswers = [...answers];
      page.on('pageerror', (error) => page.errors.push(String(error)));
      page.on('dialog', (dialog) => {
        page.dialogs.push(dialog.message());
        const answer = page.dialogAnswers.shift();
        if (answer === undefined || answer === null) dialog.dismiss();
        else dialog.accept(answer);
      });
      await page.goto(await korvath.freshAddress(), { waitUntil: 'load' });
      if (section) {
        await page.evaluate(() => {
          document.getElementById('settings-modal').classList.remove('hidden');
          document.getElementById('community-section').classList.add('active');
        });
      }
      // Drawn: the catalogue read, and a kept sign-in taken in.
      if (wait && policy) {
        await page.waitForFunction((signedIn) => !document.querySelector('#community-grid .community-placeholder')
          ?.textContent.startsWith('Loading')
          && (!signedIn || !document.getElementById('community-auth-logged-in').classList.contains('hidden')),
        Boolean(seed.signedIn));
      }
      return page;
    },
    async close() {
      for (const context of contexts) await context.close().catch(() => {});
      await browser.close();
      await korvath.stop();
      await endpoint.close();
    },
  };
  return session;
}

// A loopback server of plugin zips: `add(name, files)` zips {path: text} with the zip tool
// and answers its address.
export async function startZipServer() {
  const root = mkdtempSync(path.join(tmpdir(), 'korvath-zips-'));
  const zips = new Map();
  const server = http.createServer((req, res) => {
    const body = zips.get(req.url);
    res.writeHead(body ? 200 : 404, { 'content-type': 'application/zip' });
    res.end(body ?? '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    add(name, files) {
      const dir = path.join(root, name);
      mkdirSync(dir, { recursive: true });
      for (const [file, text] of Object.entries(files)) writeFileSync(path.join(dir, file), text);
      const zip = path.join(root, `${name}.zip`);
      execFileSync('zip', ['-q', '-j', zip, ...Object.keys(files).map((f) => path.join(dir, f))]);
      zips.set(`/${name}.zip`, readFileSync(zip));
      return `http://127.0.0.1:${server.address().port}/${name}.zip`;
    },
    close: () => new Promise((resolve) => { server.close(resolve); rmSync(root, { recursive: true, force: true }); }),
  };
}

// Page-side views of the fake and the section.
export const fakeDoc = (page, docPath) => page.evaluate((p) => window.__fake.doc(p), docPath);
export const violations = (page) => page.evaluate(() => window.__fake?.violations ?? []);
export const text = (page, selector) => page.$eval(selector, (el) => el.textContent);
export const cardIds = (page) => page.$$eval('#community-grid .community-card', (cards) => cards.map((c) => c.dataset.docId));
export const visible = (page, selector) => page.$eval(selector, (el) => !el.closest('.hidden'));

export async function waitForText(page, selector, expected, timeout = 10000) {
  await page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent.includes(t), [selector, expected],
    { timeout }).catch(async (error) => {
    const shown = await page.$eval(selector, (el) => el.textContent).catch(() => '(absent)');
    throw new Error(`${selector} never showed ${JSON.stringify(expected)}; it shows ${JSON.stringify(shown)}`, { cause: error });
  });
}

// Accounts and documents of a small catalogue for seeds. Timestamps are {ts: seconds}.
export function account(uid, role = 'user', extra = {}) {
  return {
    account: { uid, email: `${uid}@example.org`, password: 'secret-pw', displayName: uid },
    user: { email: `${uid}@example.org`, displayName: uid, role, banned: false, createdAt: { ts: 1 }, ...extra },
  };
}

export function seedOf({ accounts = [], signedIn = null, plugins = {}, docs = {}, ...rest }) {
  const all = { ...docs };
  for (const a of accounts) all[`users/${a.account.uid}`] = a.user;
  for (const [id, p] of Object.entries(plugins)) all[`plugins/${id}`] = p;
  return { accounts: accounts.map((a) => a.account), signedIn, docs: all, ...rest };
}

export function plugin(id, extra = {}) {
  return {
    pluginId: id, name: id, version: '1.0.0', authorUid: 'author', authorName: 'Author', description: `About ${id}`,
    zipUrl: `http://127.0.0.1:9/${id}.zip`, updatedAt: { ts: 1000 }, publishedAt: { ts: 1000 }, likes: 0,
    archived: false, featured: false, ...extra,
  };
}
