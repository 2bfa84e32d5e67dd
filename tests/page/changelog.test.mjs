// The change log reader: which lines become headings, list items and continuations, which are
// left out, and how bold and code spans nest, as the blocks that the About section builds.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseChangelog } from '../../web/modules/changelog.js';

const version = (v, date) => ({ kind: 'version', version: v, date });
const section = (text) => ({ kind: 'section', text });
const list = (...items) => ({ kind: 'list', items });
const strong = (...children) => ({ tag: 'strong', children });
const code = (...children) => ({ tag: 'code', children });

test('block rules', () => {
  const cases = [
    {
      name: 'title and preamble lines are skipped',
      text: '# Changelog\nAll notable changes...\nFormat follows x\nVersioning follows y\n### Added',
      blocks: [section('Added')],
    },
    {
      name: 'version heading: shortest version, spaces around the dash optional',
      text: '## [1.2.0] - 2024-01-05\n## [2.0]-today\n## [a] b] - c',
      blocks: [version('1.2.0', '2024-01-05'), version('2.0', 'today'), version('a] b', 'c')],
    },
    {
      name: '"## " lines without a bracketed version and a date are dropped',
      text: '## Unreleased\n## [1.0]\n## [] - 2024\n## [1.0] -\n### Kept',
      blocks: [section('Kept')],
    },
    {
      name: 'bullets form one list until a blank line or a heading',
      text: '- one\n- two\n\n- three\n### Fixed\n- four',
      blocks: [list(['one'], ['two']), list(['three']), section('Fixed'), list(['four'])],
    },
    {
      name: 'an indented line joins the bullet above after one space',
      text: '- starts here\n    and goes on\n\t\tand on\n- next',
      blocks: [list(['starts here and goes on and on'], ['next'])],
    },
    {
      name: 'other lines are dropped, also inside a list',
      text: '- a\nplain paragraph\n * star\n* star\n1. numbered\n - one space\n- b',
      blocks: [list(['a'], ['b'])],
    },
    {
      name: 'an indented line outside a list is dropped',
      text: '   orphan\n### H\n   orphan too',
      blocks: [section('H')],
    },
    {
      name: 'CR LF line ends read like LF',
      text: '## [1.0] - 2024\r\n- item\r\n  more\r\n',
      blocks: [version('1.0', '2024'), list(['item more'])],
    },
    {
      name: 'markup characters stay text',
      text: '### <b>&amp;</b>\n- <img src=x onerror=alert(1)> & **<i>**',
      blocks: [section('<b>&amp;</b>'), list(['<img src=x onerror=alert(1)> & ', strong('<i>')])],
    },
  ];
  for (const c of cases) assert.deepEqual(parseChangelog(c.text), c.blocks, c.name);
});

test('bold and code spans', () => {
  const item = (text) => parseChangelog(`- ${text}`)[0].items[0];
  const cases = [
    ['a **bold** and `code` word', ['a ', strong('bold'), ' and ', code('code'), ' word']],
    ['**a** **b**', [strong('a'), ' ', strong('b')]],
    ['shortest **a** b** c', ['shortest ', strong('a'), ' b** c']],
    ['empty **** and `` stay', ['empty **** and `` stay']],
    ['``a` takes the first backtick in', [code('`a'), ' takes the first backtick in']],
    ['code holds `a **b** c`', ['code holds ', code('a ', strong('b'), ' c')]],
    ['bold holds **a `b` c**', ['bold holds ', strong('a ', code('b'), ' c')]],
    ['crossing **a `b** c`', ['crossing ', strong('a ', code('b')), code(' c')]],
    ['unclosed `tick and **star', ['unclosed `tick and **star']],
  ];
  for (const [text, runs] of cases) assert.deepEqual(item(text), runs, text);
  // A continuation is formatted on its own: spans never join across the line break.
  assert.deepEqual(parseChangelog('- a **b\n  c** `d`'), [list(['a **b c** ', code('d')])]);
});
