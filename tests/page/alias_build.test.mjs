// The alias wizard's expansion from command rows, its suggested sample line and its warning for
// regular-expression aliases without capture groups.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { buildExpansion, paramWarning, suggestSample } from '../../web/modules/wizards/alias-build.js';

test('rows join with ";", trimmed, empty rows dropped, a ";" inside a row kept as one command', () => {
  assert.equal(buildExpansion(['get sword from scabbard', '   ', ' wield sword ']), 'get sword from scabbard;wield sword');
  assert.equal(buildExpansion(['say hi; bye', 'smile']), 'say hi\\; bye;smile');
  assert.equal(buildExpansion(['', '']), '');
});

test('the sample holds one word per argument the commands use', () => {
  const table = [
    ['gt', ['give $1$ to $2$'], 'gt one two'],
    ['pp', ['put $*$ in pack'], 'pp one two'],
    ['prot', ['perform major shield on ${1:me}'], 'prot one'],
    ['x', ['${3-}', 'say $1', '${if4:a:b}'], 'x one two three'],
    ['  kb ', ['kill bandits'], 'kb'],
    ['r', ['${*}'], 'r one two'],
    ['n', ['say $9'], 'n one two three four five six seven eight nine'],
  ];
  for (const [keyword, commands, expected] of table) assert.equal(suggestSample(keyword, commands), expected);
});

test('the warning appears only for a regex alias using arguments without a capture group', () => {
  const warned = (pattern, expansion, is_regex = true) => paramWarning({ pattern, expansion, is_regex }) !== null;
  assert.equal(warned('^l ring$', 'look at $1'), true);
  assert.equal(warned('^l ring$', 'look at ${2:x}'), true);
  assert.equal(warned('^l ring$', 'look at ${*}'), true);
  assert.equal(warned('^l (?:ring|gem)$', 'look at $1'), true);
  assert.equal(warned('^l (\\w+)$', 'look at $1'), false);
  assert.equal(warned('^l ring$', 'look at $0 ring'), false);
  assert.equal(warned('^l ring$', 'look at ring'), false);
  assert.equal(warned('l', 'look at $1', false), false);
  assert.match(paramWarning({ pattern: 'x', expansion: '$1', is_regex: true }), /^Regex mode: .*"mmbop one two".* $/);
});
