// The trigger wizard (also from a line of output with Alt), the alias wizard with its preview,
// the alias cookbook and the trigger catalogue, in the real page against the real back end.
// What the page sends to `save_profile` is recorded at the shell's interface, where a test can
// also make the save fail.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  call, openConnectionSession, outputMark, profileRecord, reloadPage, startScriptedGame, waitForLine,
  waitForSettings,
} from './connection_session.mjs';
import { SUBPIXEL_SLACK } from './support.mjs';

const PROFILE_ID = '3f1c2b7a-8d4e-4c5f-9a6b-0e1d2c3b4a59';
const TRIGGER_KEYS = [
  'id', 'name', 'pattern', 'is_regex', 'group', 'enabled', 'sort_order', 'actions', 'response_delay_enabled',
  'response_delay_min_ms', 'response_delay_max_ms',
];
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('wizards, cookbook and catalogue', { timeout: 300000 }, () => {
  let session;
  let page;
  // What the page sent over the bridge: the profiles it stored and how many previews it asked for.
  // With `failSave` set, the back end is never asked and the page gets that error.
  const bridge = { saves: [], previews: 0, failSave: null };

  // Runs `fn(module, arg)` in the page with one of its modules, as the page itself loaded it.
  const withModule = (file, fn, arg) => page.evaluate(async ([f, source, a]) => {
    const module = await import(new URL(f, document.baseURI).href);
    return new Function('module', 'arg', `return (${source})(module, arg);`)(module, a);
  }, [file, fn.toString(), arg]);

  const activeTriggers = () => withModule('modules/core/state.js', (m) => m.activeProfile().triggers);
  const lastSaved = () => bridge.saves.at(-1);
  const linesSince = (mark) => page.$$eval('#game-output .game-line', (lines, m) => lines.slice(m).map((l) => l.textContent), mark);
  const savedCount = () => bridge.saves.length;

  // Stores the profile with these rules and makes it the page's active profile, with no window
  // left open by an earlier test.
  async function useProfile({ triggers = [], aliases = [] } = {}) {
    await page.evaluate(() => document.querySelectorAll('.modal').forEach((modal) => modal.classList.add('hidden')));
    await call(page, 'save_profile', { profile: profileRecord({ id: PROFILE_ID, name: 'Wizards', triggers, aliases }) });
    await withModule('modules/profiles.js', (m, id) => m.selectProfile(id), PROFILE_ID);
    bridge.saves = [];
  }

  async function waitForMessage(text, mark) {
    await waitForLine(page, text, mark, { exact: true });
  }

  before(async () => {
    session = await openConnectionSession();
    page = session.page;
    await page.routeWebSocket(/\/bridge$/, (ws) => {
      const server = ws.connectToServer();
      ws.onMessage((message) => {
        const envelope = typeof message === 'string' ? JSON.parse(message) : null;
        if (envelope?.cmd === 'save_profile') {
          bridge.saves.push(envelope.args.profile);
          if (bridge.failSave) {
            ws.send(JSON.stringify([{ id: envelope.id, err: bridge.failSave }]));
            return;
          }
        }
        if (envelope?.cmd === 'preview_alias') bridge.previews += 1;
        server.send(message);
      });
      server.onMessage((message) => ws.send(message));
    });
    await call(page, 'save_profile', { profile: profileRecord({ id: PROFILE_ID, name: 'Wizards' }) });
    await reloadPage(page);
    await page.selectOption('#profile-select', PROFILE_ID);
    await waitForSettings(page, { last_profile_id: PROFILE_ID });
  });

  after(async () => {
    assert.deepEqual(session.errors, []);
    await session.close();
  });

  test('the trigger wizard builds each kind of match and action into the stored trigger', async () => {
    await useProfile();
    const highlight = (fields) => ({
      type: 'Highlight', fg: '#ff0000', bg: null, bold: false, italic: false, highlight_entire_line: true, ...fields,
    });
    const cases = [
      {
        type: 'exact', text: 'Your divine protection expires.', action: 'highlight',
        name: 'Your divine protection expires...', pattern: '^(?:> )?Your divine protection expires\\.$',
        actions: [highlight({})], summary: ['Match: Exact match "Your divine protection expires."', 'Action: Highlight line \u2014 text: #ff0000'],
      },
      {
        type: 'contains', text: '  a*b  ', action: 'command', fields: { '#wiz-command': ' say hi;bow ' },
        name: 'a*b', pattern: 'a\\*b', actions: [{ type: 'SendCommand', command: 'say hi;bow' }],
        summary: ['Match: Contains "a*b"', 'Action: Send command \u2014  say hi;bow '],
      },
      {
        type: 'starts', text: 'Bob tells you:', action: 'message', fields: { '#wiz-message': 'Bob!', '#wiz-group': ' Chat ' },
        name: 'Bob tells you:', group: 'Chat', pattern: '^(?:> )?Bob tells you:', actions: [{ type: 'LocalMessage', message: 'Bob!' }],
        summary: ['Match: Starts with "Bob tells you:"', 'Action: Show message \u2014 Bob!'],
      },
      {
        type: 'variable', text: 'You kill * with *', action: 'sound', typedName: ' Kills ',
        name: 'Kills', pattern: '^(?:> )?You kill .+ with .+$', actions: [{ type: 'PlaySound', path: '' }],
        summary: ['Match: Pattern match "You kill * with *"', 'Action: Play sound \u2014 (none)'],
      },
      {
        type: 'wordlist', words: ['red', ' ', 'potion', 'red'], mode: 'all', excluded: ['empty'], action: 'highlight',
        clicks: ['#wiz-fg-enable', '#wiz-bg-enable', '#wiz-bold', '#wiz-entire-line'],
        preview: 'Lines containing all of: "red", "potion" \u2014 excluding: "empty"',
        name: 'red, potion', pattern: '^(?!.*(?:empty))(?=.*red)(?=.*potion).*',
        actions: [highlight({ fg: null, bg: '#ffff00', bold: true, highlight_entire_line: false })],
        summary: ['Match: Word list "red, potion"', 'Action: Highlight line \u2014 bg: #ffff00, bold'],
      },
    ];
    for (const c of cases) {
      const mark = await outputMark(page);
      await withModule('modules/wizards/trigger-wizard.js', (m) => m.openTriggerWizard());
      await page.check(`input[name="wiz-match"][value="${c.type}"]`);
      // Step 1 refuses to go on without something to match.
      await page.click('#wiz-next-btn');
      assert.equal(await page.isVisible('#trigger-wizard-modal .wizard-step[data-step="1"]'), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), c.type === 'wordlist' ? 'wiz-wl-word' : 'wiz-match-text');
      if (c.type === 'wordlist') {
        for (const word of c.words) {
          await page.fill('#wiz-wl-word', word);
          await page.press('#wiz-wl-word', 'Enter');
        }
        for (const word of c.excluded) {
          await page.fill('#wiz-wl-exclude', word);
          await page.click('#wiz-wl-exclude-btn');
        }
        await page.check(`input[name="wiz-wl-mode"][value="${c.mode}"]`);
        assert.deepEqual(await page.$$eval('#wiz-wl-list .wizard-tag', (tags) => tags.map((t) => t.firstChild.textContent)), ['red', 'potion']);
        assert.equal(await page.textContent('#wiz-preview-match'), c.preview);
      } else {
        await page.fill('#wiz-match-text', c.text);
      }
      await page.click('#wiz-next-btn');
      await page.check(`input[name="wiz-action"][value="${c.action}"]`);
      for (const selector of c.clicks ?? []) await page.click(selector);
      for (const [selector, value] of Object.entries(c.fields ?? {})) {
        if (selector !== '#wiz-group') await page.fill(selector, value);
      }
      await page.click('#wiz-next-btn');
      assert.deepEqual(await page.$$eval('#wiz-summary-text > div', (lines) => lines.map((l) => l.textContent)), c.summary);
      if (c.fields?.['#wiz-group']) await page.fill('#wiz-group', c.fields['#wiz-group']);
      if (c.typedName) await page.fill('#wiz-name', c.typedName);
      await page.click('#wiz-next-btn');
      await waitForMessage(`Trigger created: ${c.name}`, mark);
      assert.equal(await page.isHidden('#trigger-wizard-modal'), true);

      const profile = await lastSaved();
      const trigger = profile.triggers.at(-1);
      assert.deepEqual(Object.keys(trigger), [...TRIGGER_KEYS, 'color_match']);
      assert.match(trigger.id, UUID);
      assert.deepEqual({ ...trigger, id: '' }, {
        id: '', name: c.name, pattern: c.pattern, is_regex: true, group: c.group ?? '', enabled: true, sort_order: 0,
        actions: c.actions, response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0, color_match: null,
      });
    }
    const stored = await call(page, 'get_profile', { id: PROFILE_ID });
    assert.deepEqual(stored.triggers.map((t) => t.pattern), cases.map((c) => c.pattern));
  });

  test('the preview boxes hold their texts without blank lines around them', async () => {
    await useProfile();
    // Space inside a box, above its first line and below its last, beyond the box's padding.
    const gaps = () => page.$$eval('.wizard-preview, .wizard-captured', (boxes) => boxes
      .filter((box) => box.offsetParent !== null)
      .map((box) => {
        const style = getComputedStyle(box);
        const inner = box.getBoundingClientRect();
        const top = inner.top + parseFloat(style.borderTopWidth) + parseFloat(style.paddingTop);
        const bottom = inner.bottom - parseFloat(style.borderBottomWidth) - parseFloat(style.paddingBottom);
        const first = box.firstElementChild.getBoundingClientRect();
        const last = box.lastElementChild.getBoundingClientRect();
        return [first.top - top, bottom - last.bottom];
      }));
    // One box shown, its texts within a pixel of its padding (line boxes are fractional).
    const assertNoGaps = async () => {
      const found = await gaps();
      assert.ok(found.length === 1 && found[0].every((gap) => Math.abs(gap) < SUBPIXEL_SLACK), JSON.stringify(found));
    };
    await withModule('modules/wizards/trigger-wizard.js', (m) => m.openTriggerWizard());
    await page.check('input[name="wiz-match"][value="contains"]');
    await page.fill('#wiz-match-text', 'You feel better.');
    assert.match(await page.textContent('#wiz-preview-match'), /You feel better\./);
    await assertNoGaps();
    await page.click('#wiz-next-btn');
    await page.click('#wiz-next-btn');
    await assertNoGaps();
    await page.click('#wiz-cancel-btn');
  });

  test('Alt over a coloured line offers the wizard seeded from it; the trigger then fires on that colour only', async () => {
    await useProfile();
    const game = await startScriptedGame();
    try {
      await page.evaluate((port) => window.__SHELL__.core.invoke('connect', { host: '127.0.0.1', port }), game.port);
      await waitForLine(page, 'Connected');
      game.write('  \x1b[31mThe goblin\x1b[0m snarls at you.  \r\nA plain line.\r\n');
      await waitForLine(page, 'A plain line.');
      const goblinLine = page.locator('#game-output .game-line', { hasText: 'snarls at you' }).last();
      const systemLine = page.locator('#game-output .system-message').last();
      const button = page.locator('#trigger-add-btn');

      await goblinLine.hover();
      assert.equal(await button.isHidden(), true);
      await page.keyboard.down('Alt');
      await button.waitFor({ state: 'visible' });
      const [buttonBox, lineBox] = [await button.boundingBox(), await goblinLine.boundingBox()];
      assert.ok(Math.abs(buttonBox.y - lineBox.y) < 1, `button at ${buttonBox.y}, line at ${lineBox.y}`);
      await page.keyboard.up('Alt');
      await button.waitFor({ state: 'hidden' });
      await page.keyboard.down('Alt');
      await button.waitFor({ state: 'visible' });
      // A system message is no line to build a trigger from: the goblin line stays the one offered.
      await systemLine.hover();
      await button.click();
      await page.keyboard.up('Alt');
      await page.waitForSelector('#trigger-wizard-modal:not(.hidden)');
      assert.equal(await button.isHidden(), true);

      const red = await goblinLine.evaluate((line) => line.__segments.find((s) => s.text === 'The goblin').fg.toLowerCase());
      assert.equal(await page.inputValue('#wiz-match-text'), 'The goblin snarls at you.');
      assert.equal(await page.isChecked('input[name="wiz-match"][value="exact"]'), true);
      assert.equal(await page.inputValue('#wiz-color-fg'), red);
      assert.equal(await page.isChecked('#wiz-color-enable'), false);
      assert.equal(await page.isHidden('#wiz-color-fg'), true);
      const phrases = page.locator('#wiz-captured-line .wizard-phrase');
      assert.deepEqual(await phrases.allTextContents(), ['The goblin']);
      assert.equal(await page.textContent('#wiz-captured-line'), '  The goblin snarls at you.  ');

      await phrases.click();
      assert.equal(await page.isChecked('input[name="wiz-match"][value="contains"]'), true);
      assert.equal(await page.inputValue('#wiz-match-text'), 'The goblin');
      assert.equal(await page.isChecked('#wiz-color-enable'), true);
      assert.equal(await page.textContent('#wiz-color-fg-hex'), red);
      assert.equal(await page.isVisible('#wiz-color-fg'), true);
      await page.click('#wiz-next-btn');
      await page.click('#wiz-next-btn');
      const mark = await outputMark(page);
      await page.click('#wiz-next-btn');
      await waitForMessage('Trigger created: The goblin', mark);
      const trigger = (await lastSaved()).triggers.at(-1);
      assert.deepEqual([trigger.pattern, trigger.color_match], ['The goblin', { fg: red, bg: null }]);

      // The back end now has the trigger: the red goblin is highlighted, a plain one is not.
      game.write('\x1b[31mThe goblin\x1b[0m returns.\r\nThe goblin in plain text.\r\n');
      await waitForLine(page, 'The goblin in plain text.', mark);
      const colourOf = (text) => page.locator('#game-output .game-line', { hasText: text }).last()
        .evaluate((line) => line.style.color);
      await page.waitForFunction(() => [...document.querySelectorAll('#game-output .game-line')]
        .some((line) => line.textContent.includes('returns.') && line.style.color !== ''));
      assert.equal(await colourOf('returns.'), 'rgb(255, 0, 0)');
      assert.equal(await colourOf('in plain text'), '');
    } finally {
      await call(page, 'disconnect').catch(() => {});
      await game.close();
    }
  });

  test('a refused save keeps the wizard open with the error and takes the trigger back', async () => {
    await useProfile();
    const mark = await outputMark(page);
    await withModule('modules/wizards/trigger-wizard.js', (m) => m.openTriggerWizard());
    await page.fill('#wiz-match-text', 'Doomed');
    await page.click('#wiz-next-btn');
    await page.click('#wiz-next-btn');
    bridge.failSave = 'disk full';
    await page.click('#wiz-next-btn');
    await waitForMessage('Failed to save profile: disk full', mark);
    assert.equal(await page.textContent('#wiz-error'), 'Failed to save profile: disk full');
    assert.equal(await page.isVisible('#trigger-wizard-modal'), true);
    assert.deepEqual(await activeTriggers(), []);
    assert.equal((await linesSince(mark)).some((line) => line.startsWith('Trigger created')), false);

    bridge.failSave = null;
    await page.click('#wiz-next-btn');
    await waitForMessage('Trigger created: Doomed', mark);
    assert.deepEqual((await activeTriggers()).map((t) => t.pattern), ['^(?:> )?Doomed$']);
  });

  test('the alias wizard joins rows, previews what the back end sends, warns on empty captures, and saves', async () => {
    await useProfile();
    await withModule('modules/wizards/alias-wizard.js', (m) => m.openAliasWizard());
    await page.click('#awiz-next-btn');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'awiz-keyword');
    await page.fill('#awiz-keyword', ' gt ');
    await page.click('#awiz-next-btn');

    // Parameter buttons put their token at the caret of the row being edited.
    const rows = page.locator('#awiz-cmd-rows input');
    await rows.nth(0).fill('give ');
    await page.click('.awiz-param-btn[data-token="$1$"]');
    await page.keyboard.type(' to ');
    await page.click('.awiz-param-btn[data-token="$2$"]');
    assert.equal(await rows.nth(0).inputValue(), 'give $1$ to $2$');
    await page.click('#awiz-add-cmd-btn');
    await page.click('#awiz-add-cmd-btn');
    await rows.nth(2).fill(' say done; really ');
    await page.click('#awiz-next-btn');

    assert.equal(await page.inputValue('#awiz-name'), 'gt');
    assert.equal(await page.inputValue('#awiz-test-input'), 'gt one two');
    const output = () => page.$$eval('#awiz-test-output > div', (lines) => lines.map((l) => l.textContent));
    await page.waitForFunction(() => document.querySelectorAll('#awiz-test-output > div').length > 0);
    assert.deepEqual(await output(), ['\u2192 give one to two', '\u2192 say done; really']);

    // The preview waits for 150 ms of quiet in the sample field.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    // A call made after the timer is answered after any preview it asked for: the bridge keeps order.
    const previewsSent = async () => {
      await call(page, 'get_app_version');
      return bridge.previews;
    };
    const calls = await previewsSent();
    await page.fill('#awiz-test-input', 'gt sword');
    await page.clock.runFor(100);
    await page.fill('#awiz-test-input', 'gt sword bob');
    await page.clock.runFor(149);
    assert.equal(await previewsSent(), calls);
    await page.clock.runFor(1);
    assert.equal(await previewsSent(), calls + 1);
    await page.clock.resume();
    await page.waitForFunction(() => document.getElementById('awiz-test-output').textContent.includes('give sword to bob'));

    // In regex mode the keyword has no group, so $1 and $2 come out empty and the closing "$" stays.
    await page.click('#awiz-back-btn');
    await page.click('#awiz-back-btn');
    await page.check('input[name="awiz-type"][value="regex"]');
    assert.equal(await page.isVisible('.awiz-hint-regex'), true);
    await page.click('#awiz-next-btn');
    await page.click('#awiz-next-btn');
    await page.waitForFunction(() => document.querySelector('#awiz-test-output .awiz-warning') !== null);
    assert.deepEqual(await output(), [
      '\u2192 give $ to $', '\u2192 say done; really',
      `\u26a0 Regex mode: $1, $2\u2026 are capture groups, and your pattern has none \u2014 so they come out empty. For arguments you type (like "mmbop one two"), use keyword mode instead. Switch to keyword mode`,
    ]);
    await page.click('#awiz-test-output .awiz-warning button');
    await page.waitForFunction(() => document.querySelector('#awiz-test-output .awiz-warning') === null
      && document.getElementById('awiz-test-output').textContent.includes('give sword to bob'));
    assert.equal(await page.isChecked('input[name="awiz-type"][value="simple"]'), true);

    await page.fill('#awiz-test-input', '');
    await page.waitForFunction(() => document.querySelector('#awiz-test-output em')?.textContent === '(nothing sent)');

    const mark = await outputMark(page);
    await page.fill('#awiz-group', ' Trade ');
    await page.click('#awiz-next-btn');
    await waitForMessage('Created alias "gt".', mark);
    const alias = (await lastSaved()).aliases.at(-1);
    assert.match(alias.id, UUID);
    assert.deepEqual(Object.entries({ ...alias, id: '' }), Object.entries({
      id: '', name: 'gt', pattern: 'gt', is_regex: false, expansion: 'give $1$ to $2$;say done\\; really', group: 'Trade',
      enabled: true, sort_order: 0,
    }));
  });

  test('the cookbook adds a recipe once, in any letter case, and opens recipes in the wizard', async () => {
    const kb = {
      id: 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d', name: 'KB', pattern: 'KB', is_regex: false, expansion: 'kill bats',
      group: '', enabled: true, sort_order: 0,
    };
    await useProfile({ aliases: [kb] });
    await page.click('#automation-btn');
    await page.click('.automation-tab[data-tab="guide-tab"]');
    const row = (keyword) => page.locator('.cookbook-row', { has: page.locator('code', { hasText: new RegExp(`^${keyword}$`) }) });
    assert.deepEqual(await page.$$eval('#alias-cookbook .cookbook-group', (g) => g.map((x) => x.textContent)),
      ['Combat', 'Inventory', 'General', 'Magic', 'Healing', 'Travel']);
    assert.equal(await page.locator('.cookbook-row').count(), 11);
    assert.equal(await row('kb').locator('.cookbook-add').textContent(), 'Added');
    assert.equal(await row('gt').locator('.cookbook-desc').textContent(), 'Give an item to someone \u00b7 type: gt sword bob');

    let mark = await outputMark(page);
    await row('kb').locator('.cookbook-add').click();
    await waitForMessage('Alias "kb" already exists \u2014 open the Aliases tab to edit it.', mark);
    assert.equal(await savedCount(), 0);

    await row('gt').locator('.cookbook-add').click();
    await waitForMessage('Added alias "gt" \u2192 give $1$ to $2$', mark);
    const added = (await lastSaved()).aliases;
    assert.deepEqual(added.map((a) => ({ ...a, id: '' })), [{ ...kb, id: '' }, {
      id: '', name: 'gt', pattern: 'gt', is_regex: false, expansion: 'give $1$ to $2$', group: 'General', enabled: true, sort_order: 0,
    }]);
    assert.equal(await row('gt').locator('.cookbook-add').textContent(), 'Added');
    mark = await outputMark(page);
    await row('gt').locator('.cookbook-add').click();
    await waitForMessage('Alias "gt" already exists \u2014 open the Aliases tab to edit it.', mark);
    assert.equal(await savedCount(), 1);

    await row('gohome').getByText('Wizard').click();
    await page.waitForSelector('#alias-wizard-modal:not(.hidden)');
    assert.equal(await page.inputValue('#awiz-keyword'), 'gohome');
    assert.deepEqual(await page.$$eval('#awiz-cmd-rows input', (inputs) => inputs.map((i) => i.value)), ['n', 'n', 'ne', 'e', 'e']);
    assert.equal(await page.isVisible('.awiz-step[data-step="1"]'), true);
    await page.click('#awiz-cancel-btn');
    await page.evaluate(() => document.getElementById('guide-tab').remove());
  });

  test('the catalogue counts what is installed, installs the ticked entries once, and reports a refused save', async () => {
    const catalog = await page.evaluate(async () => (await fetch(new URL('data/trigger-catalog.json', document.baseURI))).json());
    const [yourKill, thirdParty, yourDeath] = catalog[0].triggers;
    const handMade = (pattern) => ({
      id: '6c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f', name: 'mine', pattern, is_regex: true, group: '', enabled: false,
      sort_order: 0, actions: [], response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0,
      color_match: null,
    });
    await useProfile({ triggers: [handMade(yourKill.pattern)] });
    await withModule('modules/wizards/trigger-catalog.js', (m) => m.openTriggerCatalog());
    await page.waitForSelector('#trigger-packs-modal:not(.hidden)');

    const headers = () => page.$$eval('.catalog-header', (hs) => hs.map((h) => [
      h.querySelector('.catalog-name').textContent, h.querySelector('.catalog-count').textContent,
      h.querySelector('.catalog-select-all').disabled,
    ]));
    const before = await headers();
    assert.equal(before.length, 17);
    assert.deepEqual(before[0], ['Kill Tracking', '3 \u2022 1 installed', false]);
    assert.deepEqual(before.slice(1).map(([name, count]) => [name, count]), catalog.slice(1).map((c) => [c.category, String(c.triggers.length)]));
    const kills = page.locator('.catalog-category').first();
    const boxes = kills.locator('.catalog-entry input');
    const selectAll = kills.locator('.catalog-select-all');
    assert.equal(await boxes.nth(0).isDisabled(), true);
    assert.equal(await kills.locator('.catalog-entry-name').first().textContent(), 'Your Kill \u2713');
    assert.equal(await kills.locator('.catalog-sample').first().textContent(), 'You kill x .');
    assert.equal(await kills.locator('.catalog-sample').nth(1).textContent(), thirdParty.example);

    await kills.locator('.catalog-name').click();
    assert.equal(await kills.locator('.catalog-arrow').textContent(), '\u25b2');
    const install = page.locator('.catalog-install-btn');
    assert.deepEqual([await install.textContent(), await install.isDisabled()], ['Select triggers to install', true]);
    await boxes.nth(2).check();
    await boxes.nth(1).check();
    assert.equal(await selectAll.isChecked(), true);
    await boxes.nth(1).uncheck();
    assert.equal(await selectAll.isChecked(), false);
    await boxes.nth(1).check();
    assert.equal(await install.textContent(), 'Install Selected (2)');

    // Meanwhile the player made a trigger with one of the ticked patterns: it is not added twice.
    await withModule('modules/core/state.js', (m, t) => m.activeProfile().triggers.push(t), handMade(thirdParty.pattern));
    let mark = await outputMark(page);
    await install.click();
    await waitForMessage('Installed 1 trigger from the catalog.', mark);
    const saved = (await lastSaved()).triggers;
    assert.deepEqual(saved.map((t) => t.pattern), [yourKill.pattern, thirdParty.pattern, yourDeath.pattern]);
    assert.deepEqual(Object.keys(saved[2]), TRIGGER_KEYS);
    assert.deepEqual({ ...saved[2], id: '' }, {
      id: '', name: 'Your Death', pattern: yourDeath.pattern, is_regex: true, group: 'Kill Tracking', enabled: true, sort_order: 0,
      actions: yourDeath.actions, response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0,
    });
    assert.deepEqual((await headers())[0], ['Kill Tracking', '3 \u2022 3 installed', true]);

    const witch = page.locator('.catalog-category', { hasText: 'Witch' });
    await witch.locator('.catalog-select-all').check();
    mark = await outputMark(page);
    await install.click();
    await waitForMessage('Installed 4 triggers from the catalog.', mark);
    const stored = await call(page, 'get_profile', { id: PROFILE_ID });
    assert.deepEqual(stored.triggers.slice(3).map((t) => [t.name, t.group]), catalog[15].triggers.map((e) => [e.name, 'Witch']));

    // A refused save: the window keeps the selection and shows the error; the profile is as it was.
    const drowning = page.locator('.catalog-category', { hasText: 'Drowning' });
    await drowning.locator('.catalog-name').click();
    await drowning.locator('.catalog-entry input').first().check();
    bridge.failSave = 'disk full';
    mark = await outputMark(page);
    await install.click();
    await waitForMessage('Failed to save profile: disk full', mark);
    bridge.failSave = null;
    assert.equal(await page.textContent('.catalog-install-bar .wizard-error'), 'Failed to save profile: disk full');
    assert.equal(await install.textContent(), 'Install Selected (1)');
    assert.equal((await activeTriggers()).length, 7);
    assert.equal((await linesSince(mark)).some((line) => line.startsWith('Installed')), false);
    await page.click('#trigger-packs-modal .modal-close');
  });
});
