import assert from 'node:assert/strict';
import { test } from 'node:test';
import { managerOrder, pluginAvatarColor, shownName } from '../../web/modules/plugin-manager.js';

test('avatar colours hash the name over its UTF-16 code units', () => {
  const cases = [
    ['A', '#44cccc'],
    ['Map', '#8844cc'],
    ['Vitals', '#4444cc'],
    ['', '#e0943a'],
    ['\u{1F600}', '#4444cc'],
  ];
  for (const [name, colour] of cases) assert.equal(pluginAvatarColor(name), colour, name);
});

test('built-in plugins come first, then by name; missing names sort as empty and ties keep their order', () => {
  const entry = (name, builtin) => ({ manifest: { name, builtin } });
  const entries = [
    ['alpha', entry('Alpha', false)],
    ['zeta', entry('Zeta', true)],
    ['nameless', entry(undefined, false)],
    ['beta-1', entry('Beta', false)],
    ['beta-2', entry('Beta', false)],
    ['map', entry('Map', true)],
  ];
  assert.deepEqual(managerOrder(entries).map(([id]) => id), ['map', 'zeta', 'nameless', 'alpha', 'beta-1', 'beta-2']);
  assert.equal(shownName({ name: '' }, 'the-id'), 'the-id');
  assert.equal(shownName({}, 42), '42');
});
