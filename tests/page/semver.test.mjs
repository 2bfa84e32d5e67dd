// Version order of plugins and catalogue entries, and the catalogue's update test.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { compareSemver, hasUpdate } from '../../web/modules/semver.js';

test('versions compare part by part as numbers', () => {
  const table = [
    ['1.2', '1.2.0', 0],
    ['1.2.9', '1.10.0', -1],
    ['1.10.0', '1.9.9', 1],
    ['2.0.0', '2.0.0.7', 0], // parts after the third are ignored
    ['1.2.3.9', '1.2.3.1', 0],
    [undefined, '0.0.0', 0], // absent counts as 0.0.0
    [null, '0.0.1', -1],
    ['1.x.0', '1.0.0', 0], // a non-numeric part counts 0
    ['1.2b.0', '1.0.0', 0],
    ['', '0.0.0', 0],
    ['01.2.0', '1.2', 0],
    ['3', '2.99.99', 1],
  ];
  for (const [a, b, expected] of table) {
    assert.equal(compareSemver(a, b), expected, `${a} vs ${b}`);
    assert.equal(compareSemver(b, a), -expected || 0, `${b} vs ${a}`);
  }
});

test('an entry is an update only over an installed, older copy', () => {
  const installed = { chat: '1.2', map: '1.2.9' };
  assert.equal(hasUpdate(installed, 'chat', '1.2.0'), false);
  assert.equal(hasUpdate(installed, 'map', '1.10.0'), true);
  assert.equal(hasUpdate(installed, 'map', '1.2.8'), false);
  assert.equal(hasUpdate(installed, 'absent', '9.0.0'), false);
  // Ids are outside text: an inherited member of the map is no installed version.
  assert.equal(hasUpdate(installed, 'constructor', '9.0.0'), false);
});
