// The trigger catalogue's data file: its categories and their sizes, the shape every entry
// shares, and the entries whose pattern and colours are fixed.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const catalog = JSON.parse(readFileSync(new URL('../../web/data/trigger-catalog.json', import.meta.url), 'utf8'));
const entries = catalog.flatMap((category) => category.triggers);
const byName = new Map(entries.map((entry) => [entry.name, entry]));

test('seventeen categories in order, with their icons, sizes and examples', () => {
  const expected = [
    ['Kill Tracking', '\u2620\ufe0f', 3, 2], ['Backstab & Ambush', '\u{1F5E1}\ufe0f', 11, 8],
    ['Feints & Dodges', '\u{1F6E1}\ufe0f', 11, 3], ['Special Attacks', '\u2694\ufe0f', 14, 0],
    ['TPA Shield', '\u{1F535}', 7, 0], ['CCC Skin Shield', '\u{1FAA8}', 6, 0], ['BUG Insect Shield', '\u{1F41B}', 9, 0],
    ['EFF Floater', '\u{1F52E}', 5, 0], ['HEB & Major Shield', '\u2728', 1, 0], ['Hazards & Warnings', '\u26a0\ufe0f', 21, 0],
    ['Drowning', '\u{1F30A}', 6, 0], ['Item Fumbling', '\u{1F4E6}', 6, 0], ['Spells & Effects', '\u{1F504}', 35, 10],
    ['Combat Status', '\u{1F4A2}', 5, 0], ['World Events', '\u{1F30D}', 24, 0], ['Witch', '\u{1F9D9}', 4, 4],
    ['SS Unsinkable', '\u{1F6A2}', 16, 0],
  ];
  assert.deepEqual(
    catalog.map((c) => [c.category, c.icon, c.triggers.length, c.triggers.filter((e) => 'example' in e).length]),
    expected,
  );
  assert.equal(entries.length, 184);
});

test('every entry is one whole-line highlight with a regex pattern; names and patterns are unique', () => {
  const colour = /^(?:[a-z]+|#[0-9A-F]{6})$/;
  for (const entry of entries) {
    assert.deepEqual(Object.keys(entry), ['name', 'pattern', 'is_regex', ...('example' in entry ? ['example'] : []), 'actions']);
    assert.equal(entry.is_regex, true);
    assert.equal(entry.actions.length, 1, entry.name);
    const [action] = entry.actions;
    assert.deepEqual(Object.keys(action), ['type', 'fg', 'bg', 'bold', 'italic', 'highlight_entire_line']);
    assert.equal(action.type, 'Highlight');
    assert.equal(action.italic, false);
    assert.equal(action.highlight_entire_line, true);
    assert.match(action.fg, colour, entry.name);
    if (action.bg !== null) assert.match(action.bg, colour, entry.name);
    assert.doesNotThrow(() => new RegExp(entry.pattern), entry.name);
  }
  assert.equal(new Set(entries.map((e) => e.name)).size, entries.length);
  assert.equal(new Set(entries.map((e) => e.pattern)).size, entries.length);
  assert.equal(entries.filter((e) => e.actions[0].bold).length, 11);
  assert.equal(entries.filter((e) => e.actions[0].bg === null).length, 61);
});

test('look-ahead is used exactly by the entries about others', () => {
  const withLookAhead = entries.filter((e) => e.pattern.includes('(?!')).map((e) => e.name);
  assert.deepEqual(withLookAhead.sort(), [
    'Third-Party Kill', 'Your Death', 'Backstab Success (Incoming)', 'Backstab Success (Third)', 'Ambush Success (Third)',
    'Ambush Fail (Third)', 'Abscond Success (Third)', 'Feint Success (Incoming)', 'Feint Fail (Incoming)', 'Enemy Distracted',
    'Throw Dodge (Third)', 'Throw Block EFF (You)', 'Throw Block EFF (Third)', 'Throw Bounce TPA (You)',
    'Throw Bounce TPA (Third)', 'Jagged Wound (Incoming)', 'Jagged Wound (Third)', 'TPA Break (Other)',
  ].sort());
});

test('the entries given in full keep their pattern, colours and example', () => {
  const table = [
    ['Your Kill', '^(?:> )?You kill (?:(?:\\w+\\b\\W*?){1,8})\\.$', 'deepskyblue', null, false, undefined],
    ['Third-Party Kill', '^(?:> )?(?:(?!You )(?:\\w+\\b\\W*?){1,8}) deals the death blow to (?:(?!you |you,)(?:\\w+\\b\\W*?){1,8})\\.$',
      'darkcyan', null, false, 'The troll deals the death blow to the goblin.'],
    ['TPA Break (You)', '^(?:> )?There is a sudden white flash\\.  Your magical shield has broken\\.$', 'black', 'red', true, undefined],
    ['Lungs Heavy (Stage 1)', '^(?:> )?Your lungs feel a bit heavy\\.$', 'black', '#D1EF01', false, undefined],
    ['Enchant Lv1 (1-10%)', '.*occasionally pulses? with octarine light.*', 'blue', null, false, 'It occasionally pulses with octarine light.'],
    ['Vessel Empty', ' is less than 1/100 full\\.$', 'black', 'yellow', false, undefined],
    ['Monster Attacks You', 'lunges towards you from|reaches for you from|strikes forward swiftly at you', 'black', 'red', true, undefined],
  ];
  for (const [name, pattern, fg, bg, bold, example] of table) {
    const entry = byName.get(name);
    assert.deepEqual([entry.pattern, entry.actions[0].fg, entry.actions[0].bg, entry.actions[0].bold, entry.example],
      [pattern, fg, bg, bold, example], name);
  }
});
