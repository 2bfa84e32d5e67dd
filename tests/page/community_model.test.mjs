// The community catalogue's pure rules: roles, the browse filter and order, the
// minimum-version prefix, the upload size limit and batch chunks.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  chunks, filterPlugins, isAdminRole, isModRole, isSuperAdminRole, publishedDescription, sortPlugins,
  stripMinVersionPrefix, uploadTooLarge,
} from '../../web/modules/community-model.js';

test('roles rank user < moderator < admin < superadmin; other texts have no rights', () => {
  const table = [
    ['user', false, false, false],
    ['moderator', true, false, false],
    ['admin', true, true, false],
    ['superadmin', true, true, true],
    ['Admin', false, false, false],
    ['owner', false, false, false],
    [undefined, false, false, false],
  ];
  for (const [role, mod, admin, superadmin] of table) {
    assert.deepEqual([isModRole(role), isAdminRole(role), isSuperAdminRole(role)], [mod, admin, superadmin], String(role));
  }
});

const at = (seconds) => ({ seconds, nanoseconds: 0 });
const catalogue = [
  { _id: 'a', name: 'beta', pluginId: 'a', likes: 9, publishedAt: at(300) },
  { _id: 'b', name: 'Alpha', pluginId: 'b', likes: 0, publishedAt: at(100), featured: true },
  { _id: 'c', name: 'gamma', pluginId: 'c', likes: 9, authorName: 'Quill' },
  { _id: 'd', name: 'delta', pluginId: 'd', likes: 50, publishedAt: at(200), archived: true, description: 'Maps' },
];
const ids = (list) => list.map((p) => p._id).join('');

test('archived entries only for moderators; the query matches name, id, description or author in any case', () => {
  assert.equal(ids(filterPlugins(catalogue)), 'abc');
  assert.equal(ids(filterPlugins(catalogue, { canSeeArchived: true })), 'abcd');
  assert.equal(ids(filterPlugins(catalogue, { query: 'quill' })), 'c');
  assert.equal(ids(filterPlugins(catalogue, { query: 'MAPS', canSeeArchived: true })), 'd');
  assert.equal(ids(filterPlugins(catalogue, { query: 'maps' })), '');
  assert.equal(ids(filterPlugins(catalogue, { query: 'ALPHA' })), 'b');
});

test('featured first, then newest by first publish, most liked or by name; ties keep read order', () => {
  assert.equal(ids(sortPlugins(catalogue, 'newest')), 'badc');
  assert.equal(ids(sortPlugins(catalogue, 'popular')), 'bdac');
  assert.equal(ids(sortPlugins(catalogue, 'name')), 'badc');
  assert.equal(ids(catalogue), 'abcd', 'the list itself is left as read');
});

test('the minimum-version prefix is added once and hidden when shown', () => {
  const prefix = '\u26A0 Requires Korvath v1.14.0+ \u2014 ';
  assert.equal(publishedDescription('  Maps the world  ', '1.14.0'), `${prefix}Maps the world`);
  assert.equal(publishedDescription(`${prefix}Maps`, '1.14.0'), `${prefix}Maps`);
  assert.equal(publishedDescription(' Maps ', undefined), 'Maps');
  assert.equal(stripMinVersionPrefix(`${prefix}Maps`), 'Maps');
  // Only a prefix whose version is digits and points at the very start is hidden.
  assert.equal(stripMinVersionPrefix(`Note: ${prefix}`), `Note: ${prefix}`);
  assert.equal(stripMinVersionPrefix('\u26A0 Requires Korvath vNext+ \u2014 x'), '\u26A0 Requires Korvath vNext+ \u2014 x');
  assert.equal(stripMinVersionPrefix(undefined), '');
});

test('batches split into chunks of at most the size, in order', () => {
  const items = Array.from({ length: 850 }, (_, i) => i);
  const parts = chunks(items, 400);
  assert.deepEqual(parts.map((p) => p.length), [400, 400, 50]);
  assert.deepEqual(parts.flat(), items);
  assert.deepEqual(chunks([], 400), []);
});

test('uploads must be under 32 MiB; a refusal names the size, rounded up, and the limit', () => {
  const MiB = 1024 * 1024;
  assert.equal(uploadTooLarge('The screenshot', 32 * MiB - 1), null);
  assert.equal(uploadTooLarge('The screenshot', 0), null);
  assert.equal(uploadTooLarge('The plugin\'s zip', 32 * MiB),
    'The plugin\'s zip is too large (32.0 MiB): the catalogue takes files under 32 MiB.');
  assert.match(uploadTooLarge('The screenshot', 32 * MiB + 1), /^The screenshot is too large \(32\.1 MiB\)/);
  assert.match(uploadTooLarge('The screenshot', 40 * MiB), /\(40\.0 MiB\)/);
});
