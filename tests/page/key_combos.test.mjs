// Key combinations: the text a key press gives, whatever the keyboard layout, and the lookup key
// under which differently written combinations meet, and the key caps Help draws of one.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { eventToKeyCombo, normalizeKey } from '../../web/keyboard-manager.js';
import { keyParts } from '../../web/modules/help-keys.js';

test('a key press gives modifiers in fixed order, then the key', () => {
  const cases = [
    [{ ctrlKey: true, shiftKey: true, code: 'KeyP', key: 'P' }, 'Ctrl+Shift+P'],
    // Letters come from the physical key: a German layout's Z position, Alt producing a symbol.
    [{ ctrlKey: true, code: 'KeyZ', key: 'y' }, 'Ctrl+Z'],
    [{ altKey: true, code: 'KeyK', key: '\u02da' }, 'Alt+K'],
    [{ shiftKey: true, code: 'Digit1', key: '!' }, 'Shift+1'],
    // The keypad digit gives the same text as the top-row digit.
    [{ code: 'Numpad1', key: '1' }, '1'],
    [{ shiftKey: true, code: 'Slash', key: '?' }, 'Shift+?'],
    [{ ctrlKey: true, code: 'Space', key: ' ' }, 'Ctrl+Space'],
    [{ metaKey: true, altKey: true, code: 'F5', key: 'F5' }, 'Alt+Meta+F5'],
    [{ code: 'ArrowUp', key: 'ArrowUp' }, 'ArrowUp'],
    // A modifier alone adds no key part.
    [{ ctrlKey: true, shiftKey: true, code: 'ShiftLeft', key: 'Shift' }, 'Ctrl+Shift'],
  ];
  for (const [event, combo] of cases) assert.equal(eventToKeyCombo(event), combo, JSON.stringify(event));
});

test('combinations differing in case, order or spaces share one lookup key', () => {
  assert.equal(normalizeKey('Ctrl+Shift+P'), 'ctrl+p+shift');
  assert.equal(normalizeKey('shift+ctrl+p'), 'ctrl+p+shift');
  assert.equal(normalizeKey(' P + Ctrl+Shift '), 'ctrl+p+shift');
  assert.equal(normalizeKey('Ctrl+B'), 'b+ctrl');
  assert.notEqual(normalizeKey('Ctrl+Shift+B'), normalizeKey('Ctrl+B'));
});

test('a combination splits into the key caps Help draws, a plus key included', () => {
  const cases = [
    ['Ctrl+Shift+P', ['Ctrl', 'Shift', 'P']],
    ['F5', ['F5']],
    ['Ctrl++', ['Ctrl', '+']],
    ['+', ['+']],
  ];
  for (const [combination, parts] of cases) assert.deepEqual(keyParts(combination), parts, combination);
});
