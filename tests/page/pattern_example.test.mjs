// Sample lines derived from trigger patterns for catalogue entries without an example.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { patternToExample } from '../../web/modules/wizards/pattern-example.js';

test('each construct gives way to readable text', () => {
  const table = [
    ['^(?:> )?You kill (?:(?:\\w+\\b\\W*?){1,8})\\.$', 'You kill x .'],
    ['^(?:> )?There is a sudden white flash\\.  Your magical shield has broken\\.$',
      'There is a sudden white flash. Your magical shield has broken.'],
    ['^(?:> )?(?:(?!You )(?:\\w+\\b\\W*?){1,8}) deals the death blow to (?:(?!you |you,)(?:\\w+\\b\\W*?){1,8})\\.$',
      'x deals the death blow to x .'],
    ['.*occasionally pulses? with octarine light.*', '.*occasionally pulses with octarine light.*'],
    ['lunges towards you from|reaches for you from', 'lunges towards you from|reaches for you from'],
    ['^You have (?P<n>\\d+) coins?\\s+left\\.$', 'You have 0 coins left.'],
    ['^(?:The|A) (?:big )?[A-Za-z]+ falls\\!$', 'The big falls!'],
    ['^(?:> )?   \\W+$', '^(?:> )?   \\W+$'],
    ['^(?:> )?Go\\.{2,3}now\\.\\.\\.$', 'Go.now...'],
    ['^Wait\\.\\.\\.\\.\\.$', 'Wait...'],
  ];
  for (const [pattern, expected] of table) assert.equal(patternToExample(pattern), expected, pattern);
});
