import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  attrSelector, cssString, orderedMap, ownValue, scopeCss, wrapPluginScript,
} from '../../web/modules/plugin-support.js';
import { compareSemver } from '../../web/modules/semver.js';

test('an ordered map keeps insertion order and treats every text as a plain key', () => {
  const map = orderedMap();
  for (const key of ['b', '42', '__proto__', 'toString', 'a']) map[key] = key.toUpperCase();
  map.b = 'again';
  assert.deepEqual(Object.keys(map), ['b', '42', '__proto__', 'toString', 'a']);
  assert.deepEqual(Object.entries(map)[0], ['b', 'again']);
  assert.equal(map.__proto__, '__PROTO__');
  assert.equal(ownValue(map, 'toString'), 'TOSTRING');
  delete map['42'];
  map['42'] = 'back';
  assert.deepEqual(Object.keys(map), ['b', '__proto__', 'toString', 'a', '42']);
  const empty = orderedMap();
  assert.equal(empty.toString, undefined);
  assert.equal(ownValue(empty, 'constructor'), undefined);
  assert.equal('hasOwnProperty' in empty, false);
});

test('versions compare by their first three numbers', () => {
  const cases = [
    ['1.14', '1.14.0', 0],
    ['1.9.0', '1.10.0', -1],
    ['2.0.0-beta', '2.0.0', 0],
    ['1.14.0', '1.14.1', -1],
    ['', '0.0.0', 0],
    [undefined, '0.0.1', -1],
    ['1.x.5', '1.0.5', 0],
    ['3.0.0.9', '3.0.0', 0],
    ['10.0.0', '9.99.99', 1],
  ];
  for (const [a, b, expected] of cases) assert.equal(compareSemver(a, b), expected, `${a} vs ${b}`);
});

test('ids become quoted CSS strings that match only themselves', () => {
  assert.equal(cssString('plain'), '"plain"');
  assert.equal(cssString('a"b]c'), '"a\\"b]c"');
  assert.equal(cssString('back\\slash'), '"back\\\\slash"');
  assert.equal(cssString('line\nbreak'), '"line\\a break"');
  assert.equal(attrSelector('data-plugin', 'x"]'), '[data-plugin="x\\"]"]');
});

test('stylesheet scoping prefixes every selector and keeps the declarations', () => {
  const id = 'my"plugin';
  const prefix = '[data-plugin="my\\"plugin"]';
  assert.equal(
    scopeCss('h1, .title > span { color: red; }\n.x{margin:0}', id),
    `${prefix} h1, ${prefix} .title > span { color: red; }${prefix} .x {margin:0}`,
  );
  // At-rule preludes are prefixed like selectors, which voids the block.
  assert.equal(
    scopeCss('@media (max-width: 10px) { a { b: c } }', 'p'),
    '[data-plugin="p"] @media (max-width: 10px) {[data-plugin="p"] a { b: c } }',
  );
  assert.equal(scopeCss('', 'p'), '');
});

test('the main script runs inside a function given the entry\'s client', () => {
  const registry = { 'odd "id"': { client: { name: 'the client' } } };
  const wrapped = wrapPluginScript('odd "id"', 'const seen = client.name;\nresult.push(seen);');
  const result = [];
  new Function('window', 'result', wrapped)({ __korvathPlugins: registry }, result);
  assert.deepEqual(result, ['the client']);
  assert.ok(wrapped.startsWith('(function(client) {\n'));
});
