// What the page reads in game lines: exit lists, player names behind their titles, player
// colours, safe colour values, the SGR text of a style and the drawn part of a long line. Tables of lines as the game sends them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  MAX_DRAWN_CHARACTERS, drawnPart, drawnText, enrichExits, extractPlayerName, isPlayerColor, isSafeColor,
  parseExitsFromLine, reconstructSgr,
} from '../../web/modules/line-text.js';

describe('exit lines', () => {
  test('the exits of a room line, lower-cased; any other line has none', () => {
    const cases = [
      ['There are three obvious exits: north, south and east.', ['north', 'south', 'east']],
      ['There is one obvious exit: northwest.', ['northwest']],
      ['There are two obvious exits: Up and Down.', ['up', 'down']],
      ['There are four obvious exits: north,south, north east and out.', ['north', 'south', 'north east', 'out']],
      // The list runs to the last full stop of the line.
      ['You see: There are two obvious exits: in and out. A rat is here.', ['in', 'out. a rat is here']],
      ['There are no obvious exits.', null],
      ['There are two obvious exits: north and south', null],
      ['The exits are north and south.', null],
      ['', null],
    ];
    for (const [line, exits] of cases) assert.deepEqual(parseExitsFromLine(line), exits, line);
  });

  test("the room's current exits come first, then the parsed ones not among them", () => {
    const cases = [
      [['north', 'south'], undefined, ['north', 'south']],
      [['north', 'south'], [], ['north', 'south']],
      [['north', 'south'], ['South', '', 'Up'], ['south', 'up', 'north']],
      [['north', 'north'], ['west'], ['west', 'north']],
    ];
    for (const [parsed, current, names] of cases) assert.deepEqual(enrichExits(parsed, current), names, String(current));
  });
});

describe('player names', () => {
  test('titles before the name are taken off', () => {
    const cases = [
      ['Bob', [], 'bob'],
      ['  Sir Bob  ', [], 'bob'],
      ['the amazing Sir Bob the Brave', [], 'bob'],
      // The longer title wins over the one it starts with.
      ['the helpful citizen Ann', [], 'ann'],
      ['the helpful the wonderful Ann', [], 'ann'],
      ['Old woman Agatha', [], 'agatha'],
      // Nothing but titles: the last word.
      ['Lady Dame', [], 'dame'],
      ['Grand Poobah Duke Zed', ['Grand Poobah', 'DUKE'], 'zed'],
      ['Grand Poobah Duke Zed', [], 'grand'],
      ['Mr Zed', 'not a list', 'zed'],
      ['', [], ''],
    ];
    for (const [shown, titles, name] of cases) assert.equal(extractPlayerName(shown, titles), name, shown);
  });

  test('a segment has a player colour when its colour matches, and it is bold where asked', () => {
    const standard = [{ label: 'Default', fg: '#55ffff', bold: true }];
    const cases = [
      [{ fg: '#55FFFF', bold: true }, standard, true],
      [{ fg: '#55ffff' }, standard, false],
      [{ fg: '#aa0000', bold: true }, standard, false],
      [{ bold: true }, standard, false],
      [{ fg: '#aa0000' }, [{ fg: '#AA0000' }], true],
      [{ fg: '#aa0000' }, [null, { label: 'no colour' }, { fg: '#aa0000' }], true],
      [{ fg: '#55ffff', bold: true }, [], false],
      [{ fg: '#55ffff', bold: true }, null, false],
    ];
    for (const [seg, colors, expected] of cases) {
      assert.equal(isPlayerColor(seg, colors), expected, `${JSON.stringify(seg)} ${JSON.stringify(colors)}`);
    }
  });
});

describe('styles', () => {
  test('only hex colours and colour names may go into a style', () => {
    const cases = [
      ['#fff', true], ['#A0b1C2', true], ['#ffffff80', true], ['red', true],
      ['#ff', false], ['red;background:url(x)', false], ['rgb(1,2,3)', false], ['', false], [5, false], [null, false],
    ];
    for (const [value, safe] of cases) assert.equal(isSafeColor(value), safe, String(value));
  });

  test('the SGR text of a style, in the visible and the escape form', () => {
    const cases = [
      [{}, ''],
      [{ bold: true }, '\\e[1m'],
      [{ fg: '#AA0000' }, '\\e[31m'],
      [{ bold: true, italic: true, underline: true, fg: '#55ff55', bg: '#0000aa' }, '\\e[1;3;4;92;44m'],
      [{ fg: '#123456' }, '\\e[38;2;18;52;86m'],
      [{ fg: 'red' }, ''],
      [{ bg: '#123456' }, ''],
      [{ bg: '#ffffff' }, '\\e[107m'],
    ];
    for (const [seg, sgr] of cases) assert.equal(reconstructSgr(seg), sgr, JSON.stringify(seg));
    assert.equal(reconstructSgr({ bold: true, fg: '#aa0000' }, true), '\x1b[1;31m');
    assert.equal(reconstructSgr({}, true), '');
  });
});

describe('the drawn part of a long line', () => {
  const joined = (segments) => segments.map((seg) => seg.text).join('');

  test('a line up to the limit is drawn whole; a longer one up to the limit, segment by segment', () => {
    const link = { text: 'north', fg: '#00aa00', interactable: { kind: 'exit', name: 'north' } };
    const head = { text: 'a'.repeat(MAX_DRAWN_CHARACTERS - 3), bold: true };
    const cases = [
      [[head, { text: 'bcd' }], [head, { text: 'bcd' }], 0],
      [[head, link, { text: 'tail' }], [head, { ...link, text: 'nor' }], 6],
      [[head, { text: 'xyz' }, { text: '' }, { text: 'more' }], [head, { text: 'xyz' }], 4],
      // A character of two UTF-16 units is drawn whole or not at all.
      [[head, { text: 'xy\u{1F600}z' }], [head, { text: 'xy' }], 3],
    ];
    for (const [segments, drawn, omitted] of cases) {
      const part = drawnPart(segments, joined(segments));
      assert.deepEqual(part, { segments: drawn, text: joined(drawn), omitted }, joined(segments).slice(-8));
    }
  });

  test('a line of a million characters is cut at the limit, as text too', () => {
    const line = 'x'.repeat(1_000_000);
    assert.deepEqual(drawnPart([{ text: line }], line).omitted, 1_000_000 - MAX_DRAWN_CHARACTERS);
    assert.deepEqual(drawnText(line), { text: line.slice(0, MAX_DRAWN_CHARACTERS), omitted: 1_000_000 - MAX_DRAWN_CHARACTERS });
    assert.deepEqual(drawnText('short'), { text: 'short', omitted: 0 });
  });
});
