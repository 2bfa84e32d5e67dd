// The rule editors' number fields and colour pickers: whole texts only, explicit zeros kept,
// ranges refused with a sentence; colours lowered, named or black.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pickerColor } from '../../web/modules/automation/colors.js';
import { numberFieldText, readNumberField } from '../../web/modules/automation/numbers.js';

const DELAY = { label: 'Min (ms)', fallback: 0, whole: true, min: 0 };
const REPEATS = { label: 'Max repeats', fallback: 0, whole: true, min: 0, max: 4294967295 };
const DURATION = { label: 'Duration (seconds)', fallback: 10, min: 0 };
const VALUE = { label: 'Value', fallback: 0 };

test('number fields read the whole text', () => {
  const cases = [
    [DELAY, '', { value: 0 }],
    [DELAY, '  ', { value: 0 }],
    [DELAY, '250', { value: 250 }],
    [DELAY, ' 7 ', { value: 7 }],
    [DELAY, '0', { value: 0 }],
    [DELAY, '-0', { value: 0 }],
    [DELAY, '2.5', { error: 'Min (ms) must be a whole number.' }],
    [DELAY, '1e3', { error: 'Min (ms) must be a whole number.' }],
    [DELAY, '12abc', { error: 'Min (ms) must be a whole number.' }],
    [DELAY, '-5', { error: 'Min (ms) cannot be negative.' }],
    [DELAY, '9007199254740991', { value: 9007199254740991 }],
    [DELAY, '9007199254740992', { error: 'Min (ms) must be at most 9007199254740991.' }],
    [REPEATS, '4294967295', { value: 4294967295 }],
    [REPEATS, '4294967296', { error: 'Max repeats must be at most 4294967295.' }],
    [DURATION, '', { value: 10 }],
    [DURATION, '0', { value: 0 }],
    [DURATION, '0.5', { value: 0.5 }],
    [DURATION, '1e3', { value: 1000 }],
    [DURATION, '.25', { value: 0.25 }],
    [DURATION, '2.5e-1', { value: 0.25 }],
    [DURATION, '1e', { error: 'Duration (seconds) must be a number.' }],
    [DURATION, '1.2.3', { error: 'Duration (seconds) must be a number.' }],
    [DURATION, '-1', { error: 'Duration (seconds) cannot be negative.' }],
    [DURATION, '1e400', { error: 'Duration (seconds) is out of range.' }],
    [VALUE, '-12.5', { value: -12.5 }],
    [VALUE, '-1e400', { error: 'Value is out of range.' }],
  ];
  for (const [field, text, expected] of cases) {
    assert.deepEqual(readNumberField(text, field), expected, `${field.label} ${JSON.stringify(text)}`);
  }
  assert.ok(Object.is(readNumberField('-0', DELAY).value, 0), '-0 is written as 0');
});

test('number fields show a stored value, zero included, and the default only for none', () => {
  assert.equal(numberFieldText(0, 10), '0');
  assert.equal(numberFieldText(2.5, 10), '2.5');
  assert.equal(numberFieldText(undefined, 10), '10');
  assert.equal(numberFieldText(null, 5), '5');
});

test('picker colours: lowered, named colours by the CSS table, anything else black', () => {
  const cases = [
    ['#1E90FF', '#1e90ff'],
    ['#ffff00', '#ffff00'],
    ['yellow', '#ffff00'],
    ['Black', '#000000'],
    ['DodgerBlue', '#1e90ff'],
    ['rebeccapurple', '#663399'],
    ['#fff', '#000000'],
    ['#12345g', '#000000'],
    ['rgb(1,2,3)', '#000000'],
    ['transparent', '#000000'],
    ['', '#000000'],
    [null, '#000000'],
    [undefined, '#000000'],
  ];
  for (const [stored, shown] of cases) assert.equal(pickerColor(stored), shown, String(stored));
});
