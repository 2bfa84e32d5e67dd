// The built-in themes' data against the style sheet (every ANSI colour readable on every theme's
// background, every value one the page applies), the check on stored theme values, custom theme
// ids, colour picker values, font family values and the bounds of the interface scale.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { uiScaleFromSetting } from '../../web/modules/appearance.js';
import {
  ANSI_ON_DARK, ANSI_ON_LIGHT, contrastRatio, customThemeId, fontFamilyValue, isThemeValue, readableAnsiVariables,
  readableSurfaceVariables, textContrastWarning, toPickerColor,
} from '../../web/modules/theme-values.js';
import { getThemes } from '../../web/theme-manager.js';

// The values the style sheets' root rules give the custom properties.
function rootValues() {
  const values = {};
  for (const file of ['../../web/styles.css', '../../web/css/theme.css']) {
    const css = readFileSync(new URL(file, import.meta.url), 'utf8');
    for (const block of css.matchAll(/:root\s*{([^}]*)}/g)) {
      for (const [, name, value] of block[1].matchAll(/(--[\w-]+):\s*([^;]+);/g)) values[name] = value.trim();
    }
  }
  return values;
}


describe('built-in themes', () => {
  const themes = Object.entries(getThemes());
  const root = rootValues();

  test('every colour of the 16-colour palette reads at 3:1 or better on each theme background', () => {
    assert.equal(themes.length, 21);
    const unreadable = [];
    for (const [id, theme] of themes) {
      const background = theme.variables['--bg-primary'];
      for (let i = 0; i < 16; i++) {
        const colour = theme.variables[`--ansi-${i}`] ?? root[`--ansi-${i}`];
        const ratio = contrastRatio(colour, background);
        if (!(ratio >= 3)) unreadable.push(`${id} --ansi-${i} ${colour} on ${background}: ${ratio.toFixed(2)}`);
      }
    }
    assert.deepEqual(unreadable, []);
  });

  test('the unthemed page (style sheet values) reads the same way', () => {
    for (let i = 0; i < 16; i++) {
      assert.ok(contrastRatio(root[`--ansi-${i}`], root['--bg-primary']) >= 3, `--ansi-${i}`);
    }
  });

  test('every built-in value passes the check that guards applying', () => {
    for (const [id, theme] of themes) {
      assert.equal(theme.builtin, true, id);
      for (const [name, value] of Object.entries(theme.variables)) assert.ok(isThemeValue(name, value), `${id} ${name}`);
    }
  });

  test('the palettes custom themes start from are the style sheet\'s and the Light theme\'s', () => {
    assert.deepEqual(ANSI_ON_DARK, Array.from({ length: 16 }, (_, i) => root[`--ansi-${i}`]));
    assert.deepEqual(ANSI_ON_LIGHT, Array.from({ length: 16 }, (_, i) => getThemes().light.variables[`--ansi-${i}`]));
  });

  test('Midnight is the style sheet and Silver Chrome alone adds a border hover', () => {
    const midnight = getThemes().midnight.variables;
    for (const [name, value] of Object.entries(midnight)) assert.equal(root[name], value, name);
    const withBorderHover = themes.filter(([, t]) => '--border-hover' in t.variables).map(([id]) => id);
    assert.deepEqual(withBorderHover, ['silver-chrome']);
  });
});

test('theme values are colours or lengths on custom properties', () => {
  const accepted = [
    ['--bg-primary', '#1a1a2e'], ['--text-muted', '#666'], ['--x', '#11223344'], ['--x', 'rgb(10, 20, 30)'],
    ['--x', 'rgba(10,20,30,0.5)'], ['--x', 'hsl(120deg 50% 50% / 0.4)'], ['--x', 'rebeccapurple'],
    ['--x', ' 12px '], ['--x', '0'], ['--x', '1.5em'], ['--Mixed-Case-2', '#fff'],
  ];
  const refused = [
    ['--x', 'url(http://127.0.0.1/x.png)'], ['--x', 'red; background: url(x)'], ['--x', 'red } body { display: none'],
    ['--x', '#12345'], ['--x', 'expression(alert(1))'], ['--x', 'var(--y)'], ['--x', 'image-set("x.png" 1x)'],
    ['--x', ''], ['--x', 5], ['--x', null], ['background', 'red'], ['display', 'none'], ['--a;b', 'red'],
    ['--x y', 'red'], ['--', 'red'],
  ];
  for (const [name, value] of accepted) assert.equal(isThemeValue(name, value), true, `${name}: ${value}`);
  for (const [name, value] of refused) assert.equal(isThemeValue(name, value), false, `${name}: ${value}`);
});

test('custom theme ids reduce the name to a-z, 0-9 and single dashes', () => {
  for (const [name, id] of [
    ['My Theme', 'custom-my-theme'], ['Custom', 'custom-custom'], ['My Layout!', 'custom-my-layout-'],
    ['!!!', 'custom--'], ['Über  Dark 2', 'custom--ber-dark-2'], ['__proto__', 'custom--proto-'],
  ]) assert.equal(customThemeId(name), id, name);
});

test('colour pickers get six-digit colours', () => {
  for (const [value, picker] of [
    ['#666', '#666666'], ['#ABCDEF', '#abcdef'], ['#1234', '#112233'], ['#11223344', '#112233'],
    ['rgb(1, 2, 3)', '#000000'], [undefined, '#000000'],
  ]) assert.equal(toPickerColor(value), picker, String(value));
});

test('a font family name stays one CSS string before its generic family', () => {
  assert.equal(fontFamilyValue('Fira Code', 'monospace'), '"Fira Code", monospace');
  assert.equal(fontFamilyValue('a"; } body { x: url(y)', 'sans-serif'), '"a\\"; } body { x: url(y)", sans-serif');
  assert.equal(fontFamilyValue('back\\slash\nline', 'monospace'), '"back\\\\slash line", monospace');
});

test('the stored interface scale counts only from 0.7 to 1.6', () => {
  for (const [stored, applied] of [
    [0.5, 1], [0.69, 1], [0.7, 0.7], [1.25, 1.25], [1.6, 1.6], [1.65, 1], [0, 1], [-1, 1], [null, 1],
    [undefined, 1], [Number.NaN, 1],
  ]) assert.equal(uiScaleFromSetting(stored), applied, String(stored));
});

describe('custom themes keep text readable', () => {
  test('the game colours read at 3:1 or better on any background, light or dark', () => {
    // background, the theme's own colours, and which own colours must stay as they are
    const cases = [
      ['#ffffff', {}, []],
      ['#000000', {}, []],
      ['#777777', {}, []], // mid grey: near the point where black and white read alike
      ['#808080', {}, []],
      ['#fff8dc', {}, []], // a pale cream, as a parchment theme
      ['#0b1929', {}, []], // a deep blue
      ['#3a3a3a', {}, []], // a dark grey on which the style sheet's palette is too dim
      ['#f0f0f0', { '--ansi-1': '#aa0000', '--ansi-11': '#ffff55' }, ['--ansi-1']],
      ['#101010', { '--ansi-4': '#0000aa', '--ansi-9': '#ff5555' }, ['--ansi-9']],
    ];
    for (const [background, own, kept] of cases) {
      const colours = readableAnsiVariables({ '--bg-primary': background, ...own });
      assert.equal(Object.keys(colours).length, 16, background);
      for (const [name, colour] of Object.entries(colours)) {
        assert.ok(contrastRatio(colour, background) >= 3, `${name} ${colour} on ${background}`);
      }
      for (const name of kept) assert.equal(colours[name], own[name], `${background} keeps ${name}`);
    }
  });

  test('a light background starts from the light palette, a dark one from the dark', () => {
    assert.equal(readableAnsiVariables({ '--bg-primary': '#ffffff' })['--ansi-4'], ANSI_ON_LIGHT[4]);
    assert.equal(readableAnsiVariables({ '--bg-primary': '#000000' })['--ansi-4'], ANSI_ON_DARK[4]);
  });

  test('colours that cannot be measured are left to the theme', () => {
    assert.deepEqual(readableAnsiVariables({ '--bg-primary': 'rgb(0, 0, 0)' }), {});
    assert.deepEqual(readableAnsiVariables({}), {});
    assert.equal('--ansi-2' in readableAnsiVariables({ '--bg-primary': '#000000', '--ansi-2': 'green' }), false);
  });

  test('the editor warns when the text colour reads under 4.5:1 on the background', () => {
    // text, background, warned
    const cases = [
      ['#c8c8c8', '#1a1a2e', false], // Midnight
      ['#2c2c2c', '#f5f5f0', false], // Light
      ['#767676', '#ffffff', false], // 4.54:1, just readable
      ['#777777', '#ffffff', true], // 4.48:1
      ['#888888', '#ffffff', true],
      ['#1a1a2e', '#16213e', true], // text the colour of the background
      ['#ffffff', '#ffffff', true],
      ['#000000', '#ffffff', false],
      ['rgb(0, 0, 0)', '#ffffff', false], // not measurable: no warning
      [undefined, '#ffffff', false],
    ];
    for (const [text, background, warned] of cases) {
      const warning = textContrastWarning({ '--text-primary': text, '--bg-primary': background });
      assert.equal(warning !== null, warned, `${text} on ${background}: ${warning}`);
      if (warned) assert.match(warning, /^Text contrast is \d+\.\d:1 on this background; below 4\.5:1 text is hard to read\.$/);
    }
  });

  test('the editor names every other surface the text reads poorly on', () => {
    const midnight = getThemes().midnight.variables;
    const cases = [
      [midnight, null],
      // A white background and dark text, the panels left as Midnight's.
      [{ ...midnight, '--bg-primary': '#ffffff', '--text-primary': '#222222' },
        'Text contrast is 1.0:1 on Secondary BG, 1.2:1 on Input BG and 1.1:1 on Hover BG; saved as a custom theme, '
        + 'they are drawn lighter so text reads.'],
      [{ ...midnight, '--bg-hover': '#d0d0d0' },
        'Text contrast is 1.1:1 on Hover BG; saved as a custom theme, it is drawn darker so text reads.'],
      [{ ...midnight, '--bg-primary': '#c8c8c8', '--bg-input': 'rgb(0, 0, 0)', '--bg-secondary': '#c0c0c0' },
        'Text contrast is 1.0:1 on this background; below 4.5:1 text is hard to read. Text contrast is 1.1:1 on '
        + 'Secondary BG; saved as a custom theme, it is drawn darker so text reads.'],
    ];
    for (const [variables, warning] of cases) assert.equal(textContrastWarning(variables), warning);
  });

  test('the surfaces text stands on are drawn readable, as shades of a readable background', () => {
    const midnight = getThemes().midnight.variables;
    const surfaces = ['--bg-secondary', '--bg-input', '--bg-hover'];
    // variables, the surfaces that change
    const cases = [
      [midnight, []],
      [{ ...midnight, '--bg-primary': '#ffffff', '--text-primary': '#222222' }, surfaces],
      [{ ...midnight, '--bg-hover': '#d0d0d0' }, ['--bg-hover']],
      // The background reads poorly too: the surfaces are moved from their own colours.
      [{ ...midnight, '--bg-primary': '#303030', '--text-primary': '#202020' }, surfaces],
      // Mid grey text, which reads on black but on no white.
      [{ ...midnight, '--text-primary': '#777777', '--bg-primary': '#000000', '--bg-secondary': '#ffffff' }, surfaces],
    ];
    for (const [variables, changed] of cases) {
      const drawn = readableSurfaceVariables(variables);
      assert.deepEqual(Object.keys(drawn), changed, JSON.stringify(variables));
      for (const [name, colour] of Object.entries(drawn)) {
        assert.ok(contrastRatio(variables['--text-primary'], colour) >= 4.5, `${name} ${colour}`);
      }
    }
    // Shades of a white background: panels a little darker, inputs the background itself.
    assert.deepEqual(readableSurfaceVariables({ ...midnight, '--bg-primary': '#ffffff', '--text-primary': '#222222' }),
      { '--bg-secondary': '#f2f2f2', '--bg-input': '#ffffff', '--bg-hover': '#e4e4e4' });
    assert.deepEqual(readableSurfaceVariables({ ...midnight, '--text-primary': 'rgb(0, 0, 0)' }), {});
    assert.equal('--bg-input' in readableSurfaceVariables({ ...midnight, '--text-primary': '#222222', '--bg-input': 'black' }), false);
  });
});
