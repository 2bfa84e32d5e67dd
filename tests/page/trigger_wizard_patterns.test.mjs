// The trigger wizard's patterns, checked against the shared case table that the back end's
// catalogue test also compiles and matches, and its preview texts and suggested names.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { buildPattern, describeMatch, suggestedTriggerName } from '../../web/modules/wizards/trigger-patterns.js';

const cases = JSON.parse(readFileSync(new URL('./wizard-patterns.json', import.meta.url), 'utf8'));

test('each match type builds its pattern, which matches as a JavaScript regex does', () => {
  for (const c of cases) {
    const pattern = buildPattern(c.type, c.text ?? '', { words: c.words ?? [], mode: c.mode, excluded: c.excluded ?? [] });
    assert.equal(pattern, c.pattern, JSON.stringify(c));
    const re = new RegExp(pattern);
    for (const line of c.matches) assert.ok(re.test(line), `${pattern} should match ${line}`);
    for (const line of c.misses) assert.ok(!re.test(line), `${pattern} should not match ${line}`);
  }
});

test('an empty word list builds no pattern', () => {
  assert.equal(buildPattern('wordlist', '', { words: [], mode: 'any', excluded: ['x'] }), null);
});

test('previews name what will match', () => {
  const none = { words: [], mode: 'any', excluded: [] };
  const table = [
    ['exact', '', none, 'Enter text above to see a preview'],
    ['exact', 'You flee.', none, '"You flee."'],
    ['contains', 'flee', none, 'Any line containing "flee"'],
    ['starts', 'You', none, 'Any line starting with "You"'],
    ['variable', '* kills *', none, '"(anything) kills (anything)"'],
    ['wordlist', '', none, 'Add words above to see a preview'],
    ['wordlist', '', { words: ['a', 'b c'], mode: 'any', excluded: [] }, 'Lines containing any of: "a", "b c"'],
    ['wordlist', '', { words: ['a'], mode: 'all', excluded: ['x', 'y'] }, 'Lines containing all of: "a" \u2014 excluding: "x", "y"'],
  ];
  for (const [type, text, wordlist, expected] of table) assert.equal(describeMatch(type, text, wordlist), expected);
});

test('a suggested name keeps 30 characters whole and cuts a longer text', () => {
  const thirty = 'abcdefghijklmnopqrstuvwxyz0123';
  assert.equal(suggestedTriggerName(thirty), thirty);
  assert.equal(suggestedTriggerName(`${thirty}4`), `${thirty}...`);
});
