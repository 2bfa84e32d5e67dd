// The Helpers window and its rule editors against the real program: the records each editor
// sends to save_profile (keys in order, hidden keys carried over), the number fields, the action
// rows with their colours, failed saves, Delete and Delete All with the native question and the
// page's own, the rows' enable boxes, rule texts shown as text, and rules made here at work in
// the sample game.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  call, isVisible, loginByHand, outputMark, profileRecord, reloadPage, waitForLine,
} from './connection_session.mjs';
import { openSession, typeCommand, waitForSent } from './output_session.mjs';

// Runs in the page before the shell's script: records the profile of every save_profile call
// as the page sent it (its JSON text, so key order shows), and lets a test make the native
// question fail as a window without dialogs would.
function watchShell() {
  const define = Object.defineProperty;
  Object.defineProperty = function watched(target, key, descriptor) {
    if (target === window && key === '__SHELL__') {
      Object.defineProperty = define;
      const shell = descriptor.value;
      window.__sentProfiles = [];
      const invoke = (cmd, args) => {
        if (cmd === 'save_profile') window.__sentProfiles.push(JSON.stringify(args.profile));
        return shell.core.invoke(cmd, args);
      };
      const ask = (...args) => (window.__nativeDialogFails ? Promise.reject('no native dialog') : shell.dialog.ask(...args));
      const value = Object.freeze({ ...shell, core: Object.freeze({ invoke }), dialog: Object.freeze({ ...shell.dialog, ask }) });
      return define.call(Object, target, key, { ...descriptor, value });
    }
    return define.call(Object, target, key, descriptor);
  };
  localStorage.setItem('korvath-disclaimer-accepted', '1');
  localStorage.setItem('coachingMarksShown', '1');
}

const PROFILE_ID = '3c7a1e52-9b0d-4f6e-a2c4-8d1b5f7e9a03';
const ID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const triggerRecord = (fields) => ({
  id: '', name: '', pattern: '', is_regex: false, group: '', enabled: true, sort_order: 0, actions: [],
  response_delay_enabled: false, response_delay_min_ms: 0, response_delay_max_ms: 0, color_match: null, ...fields,
});
const timerRecord = (fields) => ({
  id: '', name: '', group: '', enabled: true, sort_order: 0, duration_secs: 10, is_random_duration: false,
  min_duration_secs: 5, max_duration_secs: 15, is_repeating: false, max_repeat_count: 0, auto_start_on_connect: false,
  actions: [], warning_enabled: false, warning_offset_secs: 5, warning_actions: [], warning_message: '',
  warning_sound: null, ...fields,
});

describe('Helpers window and rule editors', { timeout: 300000 }, () => {
  let session;
  let page;

  const sentProfiles = () => page.evaluate(() => window.__sentProfiles.length);
  // The last profile the page sent, parsed in order, once more than `before` were sent.
  const lastSent = async (before) => {
    await page.waitForFunction((n) => window.__sentProfiles.length > n, before);
    return JSON.parse(await page.evaluate(() => window.__sentProfiles.at(-1)));
  };
  const stored = () => call(page, 'get_profile', { id: PROFILE_ID });
  const rows = (listId) => page.$$eval(`#${listId} > *`, (items) => items.map((item) => ({
    text: [...item.children].filter((c) => c.tagName === 'SPAN').map((c) => c.textContent),
    on: item.querySelector('input')?.checked,
    disabled: item.classList.contains('disabled'),
  })));
  const modalOpen = (id) => isVisible(page, id);
  const waitClosed = (id) => page.waitForFunction((m) => document.getElementById(m).classList.contains('hidden'), id);
  const showTab = (name) => page.click(`.automation-tab[data-tab="${name}-tab"]`);
  // Saves an editor and answers the profile it sent once the editor has closed.
  const saveEditor = async (prefix, modalId) => {
    const count = await sentProfiles();
    await page.click(`#${prefix}-save-btn`);
    const sent = await lastSent(count);
    await waitClosed(modalId);
    return sent;
  };
  // Reloads the page and waits until it has loaded the test profile as the active one.
  const loadProfile = async () => {
    await reloadPage(page);
    if (await page.inputValue('#profile-select') !== PROFILE_ID) await page.selectOption('#profile-select', PROFILE_ID);
    const start = Date.now();
    while (await page.evaluate(async () => (await import('/modules/core/state.js')).activeProfile()?.id) !== PROFILE_ID) {
      if (Date.now() - start > 10000) throw new Error('the page never loaded the test profile');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  // Replaces the stored profile's rules and reloads the page on it.
  const useRules = async (rules) => {
    await call(page, 'save_profile', { profile: profileRecord({ id: PROFILE_ID, name: 'Rules', ...rules }) });
    await loadProfile();
    await page.click('#automation-btn');
    assert.equal(await modalOpen('automation-modal'), true);
  };
  const actionRow = (list, n) => `#${list} .action-row:nth-child(${n})`;
  // Waits for a window's error line to show and answers its text.
  const errorShown = async (id) => {
    await page.waitForFunction((line) => !document.getElementById(line).classList.contains('hidden'), id);
    return page.textContent(`#${id}`);
  };

  before(async () => {
    session = await openSession({ initScript: watchShell });
    page = session.page;
    await page.waitForFunction(() => document.getElementById('profile-select').options.length > 0);
  });

  after(async () => {
    await session?.close();
  });

  test('without a profile the Helpers button only says to pick one', async () => {
    const mark = await outputMark(page);
    await page.click('#automation-btn');
    await waitForLine(page, 'Select a profile first to open Helpers.', mark, { exact: true });
    assert.equal(await modalOpen('automation-modal'), false);
  });

  test('a new trigger: the record in key order, with trimmed texts and its actions as typed', async () => {
    await useRules({});
    assert.deepEqual(await rows('triggers-list'), [{ text: [], on: undefined, disabled: false }]);
    assert.equal(await page.textContent('#triggers-list'), 'No triggers configured');
    await page.click('#add-trigger-btn');
    assert.equal(await page.textContent('#trig-editor-title'), 'New Trigger');
    assert.equal(await modalOpen('trig-delete-btn'), false);
    const untouched = await saveEditor('trig', 'trigger-editor-modal');
    const blank = untouched.triggers[0];
    assert.match(blank.id, ID);
    const { color_match: none, ...withoutColorMatch } = triggerRecord({ id: blank.id });
    assert.equal(JSON.stringify(blank), JSON.stringify(withoutColorMatch), 'a new trigger has no colour condition key');
    assert.deepEqual((await rows('triggers-list'))[0], { text: ['', ''], on: true, disabled: false });

    await page.click('#add-trigger-btn');
    await page.fill('#trig-name', '  Kill  ');
    await page.fill('#trig-pattern', ' You kill (\\w+) ');
    await page.check('#trig-is-regex');
    await page.fill('#trig-group', ' combat ');
    await page.check('#trig-delay-enabled');
    await page.fill('#trig-delay-min', '250');
    await page.fill('#trig-delay-max', '500');
    for (let i = 0; i < 3; i += 1) await page.click('#trig-add-action-btn');
    await page.fill(`${actionRow('trig-actions-list', 1)} .action-text`, ' get all from corpse ');
    await page.selectOption(`${actionRow('trig-actions-list', 2)} .action-type`, 'Highlight');
    await page.selectOption(`${actionRow('trig-actions-list', 3)} .action-type`, 'PlaySound');
    await page.fill(`${actionRow('trig-actions-list', 3)} .action-text`, ' /sounds/kill.wav ');
    const sent = await saveEditor('trig', 'trigger-editor-modal');
    const made = sent.triggers[1];
    const expected = {
      id: made.id, name: 'Kill', pattern: ' You kill (\\w+) ', is_regex: true, group: 'combat', enabled: true,
      sort_order: 0,
      actions: [
        { type: 'SendCommand', command: ' get all from corpse ' },
        { type: 'Highlight', fg: '#ffff00', bg: '#000000', bold: false, italic: false, highlight_entire_line: false },
        { type: 'PlaySound', path: ' /sounds/kill.wav ' },
      ],
      response_delay_enabled: true, response_delay_min_ms: 250, response_delay_max_ms: 500,
    };
    assert.equal(JSON.stringify(made), JSON.stringify(expected));
    assert.deepEqual((await stored()).triggers[1], { ...expected, color_match: null });
    assert.deepEqual((await rows('triggers-list'))[1], { text: ['Kill', ' You kill (\\w+) ', 'combat'], on: true, disabled: false });
  });

  test('editing a trigger keeps its place, sort order and colour condition; its row box keeps them too', async () => {
    const colorMatch = { fg: '#ff0000', bg: null };
    const first = triggerRecord({ id: 'a1a1a1a1-0000-4000-8000-000000000001', name: 'first', pattern: 'one', sort_order: 7, color_match: colorMatch });
    const twin = triggerRecord({ id: first.id, name: 'twin', pattern: 'two' });
    const last = triggerRecord({ id: 'a1a1a1a1-0000-4000-8000-000000000003', name: 'last', pattern: 'three' });
    await useRules({ triggers: [first, twin, last] });
    await page.click('#triggers-list .item-row:nth-child(1) .item-name');
    assert.equal(await page.textContent('#trig-editor-title'), 'Edit Trigger');
    assert.equal(await page.inputValue('#trig-name'), 'first');
    await page.fill('#trig-name', 'first, renamed');
    const sent = await saveEditor('trig', 'trigger-editor-modal');
    assert.deepEqual(sent.triggers.map((t) => t.name), ['first, renamed', 'twin', 'last'], 'the first of two sharing an id');
    assert.equal(JSON.stringify(sent.triggers[0]), JSON.stringify({ ...first, name: 'first, renamed' }));

    const count = await sentProfiles();
    await page.click('#triggers-list .item-row:nth-child(1) .item-toggle');
    const toggled = await lastSent(count);
    assert.equal(await modalOpen('trigger-editor-modal'), false, 'the box opens no editor');
    assert.deepEqual(toggled.triggers[0], { ...first, name: 'first, renamed', enabled: false });
    await page.waitForFunction(() => document.querySelector('#triggers-list .item-row').classList.contains('disabled'));
    assert.deepEqual((await stored()).triggers[0].color_match, colorMatch);
    await page.click('#triggers-list .item-row:nth-child(1)');
    assert.equal(await page.isChecked('#trig-enabled'), false);
    await page.click('#trig-cancel-btn');

    // Delete, without a question, removes every record with the id.
    await page.click('#triggers-list .item-row:nth-child(2)');
    const before = await sentProfiles();
    await page.click('#trig-delete-btn');
    assert.deepEqual((await lastSent(before)).triggers.map((t) => t.name), ['last']);
    await waitClosed('trigger-editor-modal');
    assert.deepEqual((await rows('triggers-list')).map((r) => r.text), [['last', 'three']]);
  });

  test('number fields read the whole text, keep an explicit 0 and refuse what cannot be stored', async () => {
    await useRules({ triggers: [triggerRecord({ id: 'b2b2b2b2-0000-4000-8000-000000000001', name: 'n', pattern: 'n' })] });
    const cases = [
      // [editor prefix, modal, open button, field, text, sent key or null, value or error]
      ['trig', 'trigger-editor-modal', '#triggers-list .item-row', 'trig-delay-min', '2.5', null, 'Min (ms) must be a whole number.'],
      ['trig', 'trigger-editor-modal', '#triggers-list .item-row', 'trig-delay-min', '1e3', null, 'Min (ms) must be a whole number.'],
      ['trig', 'trigger-editor-modal', '#triggers-list .item-row', 'trig-delay-max', '-5', null, 'Max (ms) cannot be negative.'],
      ['trig', 'trigger-editor-modal', '#triggers-list .item-row', 'trig-delay-max', '99999999999999999', null,
        'Max (ms) must be at most 9007199254740991.'],
      ['trig', 'trigger-editor-modal', '#triggers-list .item-row', 'trig-delay-min', '3', null, 'Min (ms) cannot be above Max (ms).'],
      ['trig', 'trigger-editor-modal', '#triggers-list .item-row', 'trig-delay-max', '', 'response_delay_max_ms', 0],
      ['tmr', 'timer-editor-modal', '#add-timer-btn', 'tmr-duration', '0', 'duration_secs', 0],
      ['tmr', 'timer-editor-modal', '#add-timer-btn', 'tmr-duration', '', 'duration_secs', 10],
      ['tmr', 'timer-editor-modal', '#add-timer-btn', 'tmr-duration', '1e3', 'duration_secs', 1000],
      ['tmr', 'timer-editor-modal', '#add-timer-btn', 'tmr-duration', '0.5', 'duration_secs', 0.5],
      ['tmr', 'timer-editor-modal', '#add-timer-btn', 'tmr-duration', '-1', null, 'Duration (seconds) cannot be negative.'],
      ['tmr', 'timer-editor-modal', '#add-timer-btn', 'tmr-max-repeat', '4294967296', null, 'Max repeats must be at most 4294967295.'],
      ['tmr', 'timer-editor-modal', '#add-timer-btn', 'tmr-max-repeat', '0', 'max_repeat_count', 0],
      ['vit', 'vitals-editor-modal', '#add-vitals-btn', 'vit-value', '-2.5', 'value', -2.5],
      // The number input cannot hold 1e400: refused, not read as an empty field.
      ['vit', 'vitals-editor-modal', '#add-vitals-btn', 'vit-cooldown', '1e400', null, 'Cooldown (seconds) must be a number.'],
    ];
    const tabOf = { trig: 'triggers', tmr: 'timers', vit: 'vitals' };
    const listOf = { trig: 'triggers', tmr: 'timers', vit: 'vitals_triggers' };
    for (const [prefix, modal, opener, fieldId, text, key, expected] of cases) {
      const label = `${fieldId} ${JSON.stringify(text)}`;
      await showTab(tabOf[prefix]);
      await page.click(opener);
      if (fieldId === 'trig-delay-min' && text === '3') await page.fill('#trig-delay-max', '2');
      await page.fill(`#${fieldId}`, text);
      const count = await sentProfiles();
      await page.click(`#${prefix}-save-btn`);
      if (key === null) {
        assert.equal(await page.textContent(`#${prefix}-error`), expected, label);
        assert.equal(await modalOpen(modal), true, label);
        assert.equal(await sentProfiles(), count, `${label}: nothing is sent`);
        await page.click(`#${prefix}-cancel-btn`);
      } else {
        const sent = await lastSent(count);
        await waitClosed(modal);
        const list = sent[listOf[prefix]];
        assert.equal((prefix === 'trig' ? list[0] : list.at(-1))[key], expected, label);
      }
    }
    assert.equal((await stored()).timers.length, 5, 'every accepted timer was stored');
  });

  test('a timer edit carries its hidden keys; alias and vitals records; list rows', async () => {
    const warningActions = [{ type: 'LocalMessage', message: 'soon' }];
    const timer = timerRecord({
      id: 'c3c3c3c3-0000-4000-8000-000000000001', name: 'Pulse', sort_order: 3, duration_secs: 2.5, is_repeating: true,
      is_random_duration: true, min_duration_secs: 0, max_duration_secs: 0.25, warning_enabled: true,
      warning_offset_secs: 0, warning_actions: warningActions, warning_message: 'Careful', warning_sound: '/s/warn.wav',
    });
    await useRules({ timers: [timer] });
    await showTab('timers');
    assert.deepEqual(await rows('timers-list'), [{ text: ['Pulse', '2.5s (repeat)'], on: true, disabled: false }]);
    await page.click('#timers-list .item-row');
    assert.equal(await page.inputValue('#tmr-duration'), '2.5');
    const sent = await saveEditor('tmr', 'timer-editor-modal');
    assert.equal(JSON.stringify(sent.timers[0]), JSON.stringify(timer), 'an untouched edit changes nothing');
    assert.deepEqual((await stored()).timers[0], timer);

    await showTab('aliases');
    await page.click('#add-alias-btn');
    assert.equal(await page.getAttribute('#alias-pattern', 'placeholder'), 'e.g. kb');
    await page.fill('#alias-pattern', 'kb');
    await page.fill('#alias-expansion', ' kill bandits ');
    await page.fill('#alias-group', ' fight ');
    const aliasSent = (await saveEditor('alias', 'alias-editor-modal')).aliases[0];
    assert.equal(JSON.stringify(aliasSent), JSON.stringify({
      id: aliasSent.id, name: '', pattern: 'kb', is_regex: false, expansion: ' kill bandits ', group: 'fight', enabled: true,
      sort_order: 0,
    }));
    assert.deepEqual(await rows('aliases-list'), [{ text: ['kb', 'kb \u2192  kill bandits ', 'fight'], on: true, disabled: false }]);

    await showTab('vitals');
    await page.click('#add-vitals-btn');
    await page.fill('#vit-name', 'Low HP');
    await page.fill('#vit-value', '30');
    await page.check('#vit-percentage');
    await page.fill('#vit-cooldown', '');
    await page.click('#vit-add-action-btn');
    await page.fill(`${actionRow('vit-actions-list', 1)} .action-text`, 'quaff potion');
    const vitalsSent = (await saveEditor('vit', 'vitals-editor-modal')).vitals_triggers[0];
    assert.equal(JSON.stringify(vitalsSent), JSON.stringify({
      id: vitalsSent.id, name: 'Low HP', field: 'HP', comparison: 'LessThan', value: 30, is_percentage: true, enabled: true,
      actions: [{ type: 'SendCommand', command: 'quaff potion' }], cooldown_secs: 0,
    }));
    assert.deepEqual(await rows('vitals-list'), [{ text: ['Low HP', 'HP < 30%'], on: true, disabled: false }]);
    await showTab('triggers');
  });

  test('action rows: colours normalised, unset colours and the italic kept, type changes start afresh', async () => {
    const highlight = (fields) => ({ type: 'Highlight', fg: null, bg: null, bold: false, italic: false, highlight_entire_line: false, ...fields });
    const actions = [
      highlight({ fg: 'black', bg: 'yellow', bold: true }),
      highlight({ fg: '#1E90FF', bg: null, italic: true, highlight_entire_line: true }),
      highlight({ fg: 'not a colour', bg: 'DodgerBlue' }),
      highlight({ fg: null, bg: '#ABCDEF' }),
      { type: 'SendCommand', command: 'typed' },
      { type: 'RunScript', function_name: 'gone' },
    ];
    await useRules({ triggers: [triggerRecord({ id: 'd4d4d4d4-0000-4000-8000-000000000001', name: 'hl', pattern: 'x', actions })] });
    await page.click('#triggers-list .item-row');
    // What each colour control shows: its swatch's colour, or "none" (and no swatch) for a colour
    // the stored action does not set.
    const shownColors = () => page.$$eval('#trig-actions-list .action-row', (rs) => rs.map((r) => [...r.querySelectorAll('input[type=color]')]
      .map((c) => {
        const none = c.parentElement.querySelector('.action-color-none');
        const noneShown = none !== null && getComputedStyle(none).display !== 'none' && none.textContent === 'none';
        return getComputedStyle(c).opacity === '0' && noneShown ? 'none' : c.value;
      })));
    assert.deepEqual(await shownColors(), [['#000000', '#ffff00'], ['#1e90ff', 'none'], ['#000000', '#1e90ff'], ['none', '#abcdef'], [], []]);
    assert.equal(await page.isChecked(`${actionRow('trig-actions-list', 2)} .action-line`), true);
    // A Highlight made here starts with the colours it will write.
    await page.click('#trig-add-action-btn');
    await page.selectOption(`${actionRow('trig-actions-list', 7)} .action-type`, 'Highlight');
    assert.deepEqual((await shownColors())[6], ['#ffff00', '#000000']);
    await page.click(`${actionRow('trig-actions-list', 7)} .action-remove`);
    // Away from Send Command and back: the typed text is gone.
    await page.selectOption(`${actionRow('trig-actions-list', 5)} .action-type`, 'LocalMessage');
    await page.selectOption(`${actionRow('trig-actions-list', 5)} .action-type`, 'SendCommand');
    assert.equal(await page.inputValue(`${actionRow('trig-actions-list', 5)} .action-text`), '');
    await page.click(`${actionRow('trig-actions-list', 6)} .action-remove`);

    // Play Sound: Browse takes the picked path and a cancelled pick changes nothing; Test reports
    // a file that cannot be played.
    await page.click('#trig-add-action-btn');
    const sound = actionRow('trig-actions-list', 6);
    await page.selectOption(`${sound} .action-type`, 'PlaySound');
    await page.click(`${sound} .action-browse`);
    await page.waitForSelector('#shell-open-modal');
    assert.equal(await page.textContent('#shell-open-title'), 'Select Sound File');
    assert.equal(await page.textContent('#shell-open-filters'), 'Audio: *.wav, *.mp3, *.ogg, *.flac, *.aac, *.m4a');
    await page.fill('#shell-open-path', '/sounds/picked.wav');
    await page.click('#shell-open-ok');
    await page.waitForFunction((row) => document.querySelector(`${row} .action-text`).value === '/sounds/picked.wav', sound);
    await page.click(`${sound} .action-browse`);
    await page.click('#shell-open-cancel');
    await page.waitForSelector('#shell-open-modal', { state: 'detached' });
    assert.equal(await page.inputValue(`${sound} .action-text`), '/sounds/picked.wav');
    await page.fill(`${sound} .action-text`, ' /no/such/sound.wav ');
    const mark = await outputMark(page);
    await page.click(`${sound} .action-test`);
    await waitForLine(page, 'Sound error: ', mark);

    const sent = (await saveEditor('trig', 'trigger-editor-modal')).triggers[0].actions;
    assert.deepEqual(sent, [
      highlight({ fg: '#000000', bg: '#ffff00', bold: true }),
      highlight({ fg: '#1e90ff', bg: null, italic: true, highlight_entire_line: true }),
      highlight({ fg: '#000000', bg: '#1e90ff' }),
      highlight({ fg: null, bg: '#abcdef' }),
      { type: 'SendCommand', command: '' },
      { type: 'PlaySound', path: ' /no/such/sound.wav ' },
    ]);

    // A background the player picks is written.
    await page.click('#triggers-list .item-row');
    await page.$eval(`${actionRow('trig-actions-list', 2)} .action-bg`, (picker) => {
      picker.value = '#336699';
      picker.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.deepEqual((await shownColors())[1], ['#1e90ff', '#336699']);
    const picked = (await saveEditor('trig', 'trigger-editor-modal')).triggers[0].actions[1];
    assert.deepEqual(picked, highlight({ fg: '#1e90ff', bg: '#336699', italic: true, highlight_entire_line: true }));
  });

  test('a trigger that sends a command with a pattern matching an empty line is refused and marked in its row', async () => {
    const send = { type: 'SendCommand', command: 'say loop' };
    const flood = triggerRecord({ id: 'b8b8b8b8-0000-4000-8000-000000000001', name: 'flood', actions: [send] });
    const caret = triggerRecord({ id: 'b8b8b8b8-0000-4000-8000-000000000002', name: 'caret', pattern: '^', is_regex: true, actions: [send] });
    const any = triggerRecord({ id: 'b8b8b8b8-0000-4000-8000-000000000003', name: 'any', pattern: '.*', is_regex: true, actions: [send] });
    await useRules({ triggers: [flood, caret, any] });
    const empty = 'An empty pattern matches every line, the replies to this trigger included: give it a pattern before it sends a command.';
    const catchAll = 'This pattern matches an empty line, so it can match every line, the replies to this trigger included: make it need some text before it sends a command.';
    const problems = () => page.$$eval('#triggers-list .item-row', (items) => items.map((item) => item.querySelector('.item-problem')?.textContent ?? null));
    await page.waitForSelector('#triggers-list .item-problem');
    assert.deepEqual(await problems(), [`\u26a0 ${empty}`, `\u26a0 ${catchAll}`, `\u26a0 ${catchAll}`]);

    const before = await sentProfiles();
    const refused = [
      { pattern: '', regex: false, refusal: empty }, { pattern: '', regex: true, refusal: empty },
      { pattern: '^', regex: true, refusal: catchAll }, { pattern: '.*', regex: true, refusal: catchAll },
      { pattern: '^$', regex: true, refusal: catchAll }, { pattern: '^\\s*', regex: true, refusal: catchAll },
      { pattern: '(?i)(you)?', regex: true, refusal: catchAll }, { pattern: 'a|', regex: true, refusal: catchAll },
    ];
    for (const { pattern, regex, refusal } of refused) {
      await page.click('#add-trigger-btn');
      await page.fill('#trig-pattern', pattern);
      await page.setChecked('#trig-is-regex', regex);
      await page.click('#trig-add-action-btn');
      await page.fill(`${actionRow('trig-actions-list', 1)} .action-text`, 'say loop');
      await page.click('#trig-save-btn');
      assert.equal(await errorShown('trig-error'), refusal, pattern);
      assert.equal(await modalOpen('trigger-editor-modal'), true);
      await page.click('#trig-cancel-btn');
    }
    assert.equal(await sentProfiles(), before);
    assert.deepEqual((await stored()).triggers, [flood, caret, any]);

    // Without the Send Command it may match every line; with a pattern that needs text it may send.
    await page.click('#triggers-list .item-row');
    await page.selectOption(`${actionRow('trig-actions-list', 1)} .action-type`, 'LocalMessage');
    assert.deepEqual((await saveEditor('trig', 'trigger-editor-modal')).triggers[0].actions, [{ type: 'LocalMessage', message: '' }]);
    await page.click('#triggers-list .item-row:nth-child(2)');
    await page.fill('#trig-pattern', '^You say');
    assert.equal((await saveEditor('trig', 'trigger-editor-modal')).triggers[1].pattern, '^You say');
    await page.click('#triggers-list .item-row:nth-child(3)');
    await page.setChecked('#trig-is-regex', false);
    assert.equal((await saveEditor('trig', 'trigger-editor-modal')).triggers[2].is_regex, false);
    assert.deepEqual(await problems(), [null, null, null]);
  });

  test('a pattern the engine cannot compile is refused with its error; stored ones are listed with theirs', async () => {
    const badTrigger = triggerRecord({ id: 'c9c9c9c9-0000-4000-8000-000000000001', name: 'stub', pattern: 'You (stub', is_regex: true });
    const plainTrigger = triggerRecord({ id: 'c9c9c9c9-0000-4000-8000-000000000002', name: 'plain', pattern: 'You (stub' });
    const badAlias = { id: 'c9c9c9c9-0000-4000-8000-0000000000a1', name: 'open', pattern: '(', is_regex: true, expansion: 'x',
      group: '', enabled: true, sort_order: 0 };
    await useRules({ triggers: [badTrigger, plainTrigger], aliases: [badAlias] });
    const problems = (listId) => page.$$eval(`#${listId} .item-row`, (items) => items.map((item) => item.querySelector('.item-problem')?.textContent ?? null));
    await page.waitForSelector('#triggers-list .item-problem');
    assert.deepEqual(await problems('triggers-list'), ['\u26a0 Pattern error: missing closing parenthesis at offset 9', null]);
    await showTab('aliases');
    await page.waitForSelector('#aliases-list .item-problem');
    assert.deepEqual(await problems('aliases-list'), ['\u26a0 Pattern error: missing closing parenthesis at offset 1']);

    const before = await sentProfiles();
    await page.click('#add-alias-btn');
    await page.fill('#alias-pattern', '^k(ill');
    await page.check('#alias-is-regex');
    await page.click('#alias-save-btn');
    assert.equal(await errorShown('alias-error'), 'Pattern error: missing closing parenthesis at offset 6');
    await page.click('#alias-cancel-btn');
    // The alias wizard in regex mode asks the same engine.
    await page.click('#alias-wizard-btn');
    await page.fill('#awiz-keyword', '([unclosed');
    await page.check('input[name="awiz-type"][value="regex"]');
    await page.click('#awiz-next-btn');
    await page.fill('#awiz-cmd-rows input', 'say hi');
    await page.click('#awiz-next-btn');
    await page.click('#awiz-next-btn');
    assert.equal(await errorShown('awiz-error'), 'Pattern error: missing terminating ] for character class at offset 10');
    assert.equal(await modalOpen('alias-wizard-modal'), true);
    await page.click('#awiz-cancel-btn');
    await showTab('triggers');
    await page.click('#triggers-list .item-row');
    await page.fill('#trig-pattern', '([unclosed');
    await page.click('#trig-save-btn');
    assert.equal(await errorShown('trig-error'), 'Pattern error: missing terminating ] for character class at offset 10');
    assert.equal(await sentProfiles(), before);
    const kept = await stored();
    assert.deepEqual([kept.triggers, kept.aliases], [[badTrigger, plainTrigger], [badAlias]]);

    // Look-ahead compiles in the engine; once mended, the row's mark goes.
    await page.fill('#trig-pattern', '^(?!.*friend)You (stub)');
    assert.equal((await saveEditor('trig', 'trigger-editor-modal')).triggers[0].pattern, '^(?!.*friend)You (stub)');
    assert.deepEqual(await problems('triggers-list'), [null, null]);
  });

  test('a failed save takes the change back and keeps the editor open with the error', async () => {
    const rule = triggerRecord({ id: 'e5e5e5e5-0000-4000-8000-000000000001', name: 'kept', pattern: 'k' });
    await useRules({ triggers: [rule] });
    await page.click('#triggers-list .item-row');
    // A lone surrogate cannot be stored: the back end refuses the whole profile.
    await page.$eval('#trig-name', (input) => { input.value = 'bad \ud800'; });
    const mark = await outputMark(page);
    await page.click('#trig-save-btn');
    await page.waitForFunction(() => !document.getElementById('trig-error').classList.contains('hidden'));
    assert.match(await page.textContent('#trig-error'), /^Failed to save profile: ./);
    await waitForLine(page, 'Failed to save profile: ', mark);
    assert.equal(await modalOpen('trigger-editor-modal'), true);
    assert.deepEqual((await rows('triggers-list')).map((r) => r.text), [['kept', 'k']]);
    assert.deepEqual((await stored()).triggers, [rule]);
    // The page's copy was taken back too: the next save sends the stored rule, not the refused one.
    await page.fill('#trig-name', 'mended');
    const sent = await saveEditor('trig', 'trigger-editor-modal');
    assert.deepEqual(sent.triggers.map((t) => t.name), ['mended']);
    assert.equal(await page.$eval('#trig-error', (e) => e.classList.contains('hidden')), true);
  });

  test('Delete All asks natively, or in the page when that fails', async () => {
    const rule = (n) => triggerRecord({ id: `f6f6f6f6-0000-4000-8000-00000000000${n}`, name: `r${n}`, pattern: `p${n}` });
    await useRules({ triggers: [rule(1), rule(3)] });

    // The native question (in browser mode the shell's own modal): No keeps the rules.
    await page.click('#delete-all-triggers-btn');
    await page.waitForSelector('#shell-ask-modal');
    assert.equal(await page.textContent('#shell-ask-message'), 'Delete all 2 triggers? This cannot be undone.');
    assert.equal(await page.textContent('#shell-ask-title'), 'Delete All Triggers');
    await page.click('#shell-ask-no');
    assert.equal((await stored()).triggers.length, 2);
    const mark = await outputMark(page);
    await page.click('#delete-all-triggers-btn');
    await page.click('#shell-ask-yes');
    await waitForLine(page, 'Deleted all 2 triggers.', mark, { exact: true });
    assert.deepEqual((await stored()).triggers, []);
    assert.equal(await page.textContent('#triggers-list'), 'No triggers configured');

    // An empty list asks nothing.
    await page.click('#delete-all-triggers-btn');
    assert.equal(await page.$('#shell-ask-modal'), null);

    // Without the native question the page's own box asks the same.
    await useRules({ aliases: [{ id: 'f6f6f6f6-0000-4000-8000-0000000000a1', name: '', pattern: 'x', is_regex: false,
      expansion: 'y', group: '', enabled: true, sort_order: 0 }] });
    await showTab('aliases');
    await page.evaluate(() => { window.__nativeDialogFails = true; });
    const asked = [];
    const answer = (accept) => new Promise((resolve) => {
      page.once('dialog', async (dialog) => {
        asked.push([dialog.type(), dialog.message()]);
        await (accept ? dialog.accept() : dialog.dismiss());
        resolve();
      });
    });
    const refused = answer(false);
    await page.click('#delete-all-aliases-btn');
    await refused;
    assert.equal((await stored()).aliases.length, 1);
    const accepted = answer(true);
    const mark2 = await outputMark(page);
    await page.click('#delete-all-aliases-btn');
    await accepted;
    await waitForLine(page, 'Deleted all 1 aliases.', mark2, { exact: true });
    assert.deepEqual(asked, [
      ['confirm', 'Delete all 1 aliases? This cannot be undone.'],
      ['confirm', 'Delete all 1 aliases? This cannot be undone.'],
    ]);
    assert.deepEqual((await stored()).aliases, []);
    await page.evaluate(() => { window.__nativeDialogFails = false; });
    await showTab('triggers');
  });

  test('rule texts are shown as text', async () => {
    await useRules({ triggers: [triggerRecord({ id: 'a7a7a7a7-0000-4000-8000-000000000001', name: '<b>bold</b>', pattern: '<img src=x onerror=alert(1)>', group: '<i>g</i>' })] });
    assert.deepEqual((await rows('triggers-list'))[0].text, ['<b>bold</b>', '<img src=x onerror=alert(1)>', '<i>g</i>']);
    assert.equal(await page.$$eval('#triggers-list b, #triggers-list img, #triggers-list i', (found) => found.length), 0);
  });

  test('rules made in the editors work in the sample game', async () => {
    await useRules({});
    await showTab('aliases');
    await page.click('#add-alias-btn');
    await page.fill('#alias-pattern', 'gr');
    await page.fill('#alias-expansion', 'say greetings from the editor');
    await saveEditor('alias', 'alias-editor-modal');
    await showTab('triggers');
    await page.click('#add-trigger-btn');
    await page.fill('#trig-pattern', 'greetings from the editor');
    await page.click('#trig-add-action-btn');
    await page.selectOption(`${actionRow('trig-actions-list', 1)} .action-type`, 'LocalMessage');
    await page.fill(`${actionRow('trig-actions-list', 1)} .action-text`, 'The trigger heard it.');
    await saveEditor('trig', 'trigger-editor-modal');
    await page.click('.modal-close[data-modal="automation-modal"]');

    const stored = await call(page, 'get_profile', { id: PROFILE_ID });
    await call(page, 'save_profile', { profile: { ...stored, port: session.game.port } });
    await loadProfile();
    const mark = await outputMark(page);
    await page.click('#connect-btn');
    await loginByHand(page, 'Editor', 'secret', mark);
    await typeCommand(page, 'gr');
    await waitForSent(session.game, 'say greetings from the editor');
    await waitForLine(page, 'The trigger heard it.', mark, { exact: true });
    assert.deepEqual(session.errors, []);
  });
});
