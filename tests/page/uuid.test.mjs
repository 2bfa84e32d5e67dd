// The page's record ids: version 4 UUIDs with the RFC 4122 variant, never repeated.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { uuidv4 } from '../../web/modules/core/uuid.js';

test('version 4, variant 10, distinct', () => {
  const ids = Array.from({ length: 2000 }, uuidv4);
  for (const id of ids) assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(new Set(ids).size, ids.length);
  // Every variant digit turns up, so the variant bits are set and the rest stays random.
  assert.deepEqual([...new Set(ids.map((id) => id[19]))].sort(), ['8', '9', 'a', 'b']);
});
