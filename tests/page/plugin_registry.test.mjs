import assert from 'node:assert/strict';
import { test } from 'node:test';
import { enabledPlugins, pluginRegistry, setDisabled } from '../../web/modules/plugin-registry.js';

const ids = () => enabledPlugins().map(([id]) => id);

test('the enabled plugins follow every change of the registry and are made once per change', () => {
  const a = { name: 'a' };
  const b = { name: 'b' };
  pluginRegistry.a = a;
  pluginRegistry.b = b;
  const list = enabledPlugins();
  assert.deepEqual(list.map(([id, entry]) => [id, entry]), [['a', a], ['b', b]]);
  assert.equal(enabledPlugins(), list);

  setDisabled(a, true);
  assert.deepEqual(ids(), ['b']);
  setDisabled(a, false);
  assert.deepEqual(ids(), ['a', 'b']);

  const newB = { name: 'new b' };
  pluginRegistry.b = newB;
  assert.equal(enabledPlugins()[1][1], newB);
  Object.defineProperty(pluginRegistry, 'c', { value: { name: 'c' }, enumerable: true, configurable: true, writable: true });
  pluginRegistry.d = { _disabled: true };
  assert.deepEqual(ids(), ['a', 'b', 'c']);
  delete pluginRegistry.a;
  assert.deepEqual(ids(), ['b', 'c']);
  assert.deepEqual(list.map(([id]) => id), ['a', 'b'], 'a list handed out earlier stays as it was');
});

test('a walk that changes the registry goes on over the plugins it started with', () => {
  for (const id of Object.keys(pluginRegistry)) delete pluginRegistry[id];
  pluginRegistry.first = {};
  pluginRegistry.second = {};
  const walked = [];
  for (const [id] of enabledPlugins()) {
    walked.push(id);
    if (id === 'first') {
      delete pluginRegistry.second;
      pluginRegistry.third = {};
    }
  }
  assert.deepEqual(walked, ['first', 'second']);
  assert.deepEqual(ids(), ['first', 'third']);
});
