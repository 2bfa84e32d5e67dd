// Themes and appearance in the real page: stored themes and appearance settings applied at
// start, every built-in theme applied and switched, the game's ANSI colours following the
// theme, the theme editor with its readability warning and confirmed deletion, command echo
// and keep-last-command against the sample game, and measuring the output in character cells.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { contrastRatio } from '../../web/modules/theme-values.js';
import { connectAndLogin, openSession, typeCommand, waitForOutput } from './output_session.mjs';

describe('themes and appearance', { timeout: 240000 }, () => {
  let session;
  let page;

  // Changes stored settings keys, then reloads the page and waits for its start-up appearance.
  const restartWith = async (patch) => {
    await page.evaluate(async (p) => {
      const { invoke } = window.__SHELL__.core;
      const settings = await invoke('get_settings');
      await invoke('save_settings', { newSettings: { ...settings, ...p } });
    }, patch);
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--game-font-size') !== '');
  };
  const stored = () => page.evaluate(() => window.__SHELL__.core.invoke('get_settings'));
  // Waits until the stored settings pass `check`.
  const waitForStored = async (check) => {
    const start = Date.now();
    while (!check(await stored())) {
      if (Date.now() - start > 10000) throw new Error(`the settings never passed ${check}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  // The value each custom property has on the root, and the root's inline properties.
  const rootValue = (name) => page.evaluate(
    (n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name,
  );
  const inlineNames = () => page.evaluate(() => [...document.documentElement.style]);
  const bodyBackground = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const current = () => page.evaluate(() => window.__korvathGetCurrentTheme());

  before(async () => {
    session = await openSession();
    page = session.page;
  });

  after(async () => {
    await session?.close();
  });

  test('a stored id that names no theme shows Midnight and stays current', async () => {
    await restartWith({ theme: 'custom-gone' });
    assert.equal(await current(), 'custom-gone');
    assert.equal(await bodyBackground(), 'rgb(26, 26, 46)');
    assert.ok(!(await inlineNames()).includes('--bg-primary'));
    // The editor starts from the colours on show.
    await page.evaluate(() => window.__korvathOpenThemeEditor());
    assert.equal(await page.locator('#te-vars input[type="color"]').count(), 13);
    assert.equal(await page.isHidden('#te-delete'), true);
    await page.click('#te-cancel');
  });

  test('a stored theme applies only colours and lengths on custom properties', async () => {
    await restartWith({
      theme: 'custom-odd',
      custom_themes: {
        'custom-odd': {
          name: 'Odd',
          builtin: false,
          variables: {
            '--bg-primary': 'url(http://127.0.0.1:9/x.png)', '--accent': '#123456', '--border': '2px',
            '--bg-input': 'red; background: url(x)', display: 'none',
          },
        },
      },
    });
    assert.equal(await current(), 'custom-odd');
    assert.equal(await rootValue('--accent'), '#123456');
    assert.equal(await rootValue('--border'), '2px');
    assert.equal(await rootValue('--bg-input'), '#0f0f1a');
    assert.equal(await bodyBackground(), 'rgb(26, 26, 46)');
    assert.deepEqual((await inlineNames()).filter((n) => !n.startsWith('--')), []);
    // What was stored stays as it was.
    assert.equal((await stored()).custom_themes['custom-odd'].variables.display, 'none');
    assert.deepEqual(session.errors, []);
  });

  test('stored appearance settings apply at start, with the scale kept within 0.7 to 1.6', async () => {
    await restartWith({
      theme: 'midnight', custom_themes: null, ui_scale: 1.65, game_font_size: 20, game_font_family: 'Fira "Code',
      ui_font_family: 'Noto Sans', panel_shadows: false, keep_last_command: true, command_echo: true,
      command_echo_color: '#ff00ff',
    });
    assert.equal(await rootValue('--ui-scale'), '1');
    assert.equal(await page.$eval('#game-output', (o) => getComputedStyle(o).fontSize), '20px');
    assert.equal(await rootValue('--game-font-family'), '"Fira \\"Code", monospace');
    assert.equal(await rootValue('--ui-font-family'), '"Noto Sans", sans-serif');
    assert.equal(await page.evaluate(() => document.body.classList.contains('no-panel-shadows')), true);
    assert.deepEqual(await page.evaluate(() => [
      window.__korvathGetKeepLastCommand(), window.__korvathGetCommandEcho(), window.__korvathGetCommandEchoColor(),
    ]), [true, true, '#ff00ff']);

    await restartWith({ ui_scale: 1.6, game_font_size: null, panel_shadows: null, command_echo_color: '' });
    assert.equal(await rootValue('--ui-scale'), '1.6');
    assert.equal(await page.$eval('body', (b) => getComputedStyle(b).fontSize), '22.4px');
    assert.equal(await rootValue('--game-font-size'), '14px');
    assert.equal(await page.evaluate(() => document.body.classList.contains('no-panel-shadows')), false);
    assert.equal(await page.evaluate(() => window.__korvathGetCommandEchoColor()), '#888888');
    // A plugin's scale has no limits and is not stored.
    await page.evaluate(() => window.__korvathApplyUiScale(2.5));
    assert.equal(await rootValue('--ui-scale'), '2.5');
    assert.equal((await stored()).ui_scale, 1.6);
  });

  test('command echo shows typed commands in its colour, and keep-last-command keeps them selected', async () => {
    await connectAndLogin(session, 'Painter');
    await page.evaluate(() => window.__korvathSetCommandEchoColor('#00ccff'));
    await typeCommand(page, 'say in colour');
    await waitForOutput(page, 'You say: in colour');
    const echo = await page.$eval('#game-output', (o) => {
      const line = [...o.querySelectorAll('.command-echo')].findLast((l) => l.textContent === 'say in colour');
      return line && getComputedStyle(line).color;
    });
    assert.equal(echo, 'rgb(0, 204, 255)');
    assert.equal(await page.inputValue('#command-input'), 'say in colour');
    await page.waitForFunction(() => {
      const input = document.getElementById('command-input');
      return input.selectionStart === 0 && input.selectionEnd === input.value.length;
    });

    await page.evaluate(() => {
      window.__korvathSetCommandEcho(false);
      window.__korvathSetKeepLastCommand(false);
    });
    await typeCommand(page, 'say plainly');
    await waitForOutput(page, 'You say: plainly');
    assert.equal(await page.inputValue('#command-input'), '');
    assert.equal(await page.$$eval('#game-output .command-echo', (lines) => lines.some((l) => l.textContent === 'say plainly')), false);
  });

  test('each built-in theme applies its values; the next one drops those it does not set', async () => {
    const themes = await page.evaluate(() => Object.entries(window.__korvathGetThemes())
      .filter(([, t]) => t.builtin).map(([id, t]) => [id, t.variables]));
    assert.equal(themes.length, 21);
    // Midnight is current: every other name has the style sheet's value.
    const names = [...new Set(themes.flatMap(([, variables]) => Object.keys(variables)))];
    const sheet = Object.fromEntries(await Promise.all(names.map(async (n) => [n, await rootValue(n)])));
    assert.equal(sheet['--border-hover'], '#3a3a5a');
    const appearance = ['--ui-scale', '--game-font-size', '--game-font-family', '--ui-font-family', '--chat-font-family'];
    let previous = null;
    for (const [id, variables] of [...themes, themes[0]]) {
      await page.evaluate((i) => window.__korvathApplyTheme(i), id);
      assert.equal(await current(), id);
      for (const [name, value] of Object.entries(variables)) assert.equal(await rootValue(name), value, `${id} ${name}`);
      for (const name of Object.keys(previous ?? {}).filter((n) => !(n in variables))) {
        assert.equal(await rootValue(name), sheet[name], `${name} after switching to ${id}`);
      }
      assert.deepEqual((await inlineNames()).filter((n) => n.startsWith('--') && !appearance.includes(n)).sort(),
        Object.keys(variables).sort(), id);
      previous = variables;
    }
    await waitForStored((s) => s.theme === 'midnight');
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), 'dark');
  });

  test('the game\'s colours follow the theme: its own green on Light, readable blue on Midnight', async () => {
    const cobbles = () => page.$eval('#game-output', (o) => {
      const line = [...o.querySelectorAll('.game-line')].findLast((l) => l.textContent.startsWith('Cobblestones ring'));
      const span = [...line.children].find((s) => s.textContent === 'Cobblestones');
      const fountain = [...line.children].find((s) => s.textContent === 'deep blue fountain');
      return [getComputedStyle(span).color, getComputedStyle(fountain).color];
    });
    await typeCommand(page, 'look');
    await waitForOutput(page, 'Cobblestones ring');
    assert.deepEqual(await cobbles(), ['rgb(0, 170, 0)', 'rgb(111, 111, 255)']);
    await page.evaluate(() => window.__korvathApplyTheme('light'));
    assert.deepEqual(await cobbles(), ['rgb(0, 159, 0)', 'rgb(85, 85, 255)']);
    // The profile selector is drawn by the page in the theme's colours.
    assert.deepEqual(await page.$eval('#profile-select', (s) => {
      const style = getComputedStyle(s);
      return [style.appearance, style.backgroundColor, style.color, getComputedStyle(document.documentElement).colorScheme];
    }), ['none', 'rgb(255, 255, 255)', 'rgb(44, 44, 44)', 'light']);
    await page.evaluate(() => window.__korvathApplyTheme('midnight'));
  });

  test('the theme editor previews, saves, edits and deletes custom themes', async () => {
    const pickers = page.locator('#te-vars input[type="color"]');
    const picker = (name) => page.locator(`#te-vars input[data-var="${name}"]`);
    const open = () => page.evaluate(() => window.__korvathOpenThemeEditor());

    await page.evaluate(() => window.__korvathApplyTheme('silver-chrome'));
    await open();
    assert.equal(await pickers.count(), 14);
    await page.click('#te-cancel');
    await page.evaluate(() => window.__korvathApplyTheme('midnight'));

    await open();
    assert.equal(await page.isVisible('#theme-editor-modal'), true);
    assert.equal(await pickers.count(), 13);
    assert.equal(await picker('--text-muted').inputValue(), '#666666');
    assert.equal(await page.locator('#te-vars label', { has: page.locator('input[data-var="--text-muted"]') }).textContent(), 'Muted Text');
    assert.equal(await page.isHidden('#te-delete'), true);

    // Preview changes the page only; Cancel puts the theme back.
    await picker('--bg-primary').fill('#203040');
    await page.click('#te-preview');
    assert.equal(await bodyBackground(), 'rgb(32, 48, 64)');
    assert.equal(await current(), 'midnight');
    await page.click('#te-cancel');
    assert.equal(await page.isHidden('#theme-editor-modal'), true);
    assert.equal(await bodyBackground(), 'rgb(26, 26, 46)');

    // A click on the backdrop closes too and also undoes a preview.
    await open();
    await picker('--bg-primary').fill('#400000');
    await page.click('#te-preview');
    await page.mouse.click(5, 5);
    assert.equal(await page.isHidden('#theme-editor-modal'), true);
    assert.equal(await bodyBackground(), 'rgb(26, 26, 46)');

    await open();
    await picker('--bg-primary').fill('#203040');
    await page.fill('#te-name', '  My Theme  ');
    await page.click('#te-save');
    assert.equal(await page.isHidden('#theme-editor-modal'), true);
    assert.equal(await current(), 'custom-my-theme');
    assert.equal(await bodyBackground(), 'rgb(32, 48, 64)');
    await waitForStored((s) => s.theme === 'custom-my-theme');
    const saved = (await stored()).custom_themes['custom-my-theme'];
    assert.equal(saved.name, 'My Theme');
    assert.equal(saved.builtin, false);
    assert.equal(saved.variables['--bg-primary'], '#203040');
    assert.equal(saved.variables['--text-muted'], '#666666');

    // Saving a custom theme under its own name edits it in place.
    await open();
    assert.equal(await page.isVisible('#te-delete'), true);
    assert.equal(await page.inputValue('#te-name'), 'My Theme');
    await picker('--accent').fill('#00ff88');
    await page.click('#te-save');
    await waitForStored((s) => s.custom_themes['custom-my-theme'].variables['--accent'] === '#00ff88');
    assert.deepEqual(Object.keys((await stored()).custom_themes), ['custom-my-theme']);

    // An empty name saves as "Custom", beside the first one.
    await open();
    await page.fill('#te-name', '');
    await page.click('#te-save');
    await waitForStored((s) => s.theme === 'custom-custom');
    assert.equal((await stored()).custom_themes['custom-custom'].name, 'Custom');
    assert.deepEqual(await page.evaluate(() => Object.keys(window.__korvathGetThemes()).slice(21)),
      ['custom-my-theme', 'custom-custom']);

    // Deleting asks first: a refusal keeps the theme; a yes returns to Midnight and stores that.
    await open();
    await page.evaluate(() => {
      window.asked = [];
      window.confirm = (question) => window.asked.push(question) && false;
    });
    await page.click('#te-delete');
    assert.deepEqual(await page.evaluate(() => window.asked), ['Delete the theme "Custom"?']);
    assert.equal(await current(), 'custom-custom');
    assert.equal(await page.isVisible('#theme-editor-modal'), true);
    await page.evaluate(() => { window.confirm = () => true; });
    await page.click('#te-delete');
    assert.equal(await current(), 'midnight');
    assert.equal(await bodyBackground(), 'rgb(26, 26, 46)');
    await waitForStored((s) => s.theme === 'midnight' && !('custom-custom' in s.custom_themes));
    assert.deepEqual(Object.keys((await stored()).custom_themes), ['custom-my-theme']);

    // Delete does nothing on a built-in theme, even when called on its hidden button.
    await open();
    await page.$eval('#te-delete', (b) => b.click());
    assert.equal(await current(), 'midnight');
    assert.ok('custom-my-theme' in (await page.evaluate(() => window.__korvathGetThemes())));
    await page.click('#theme-editor-close');
    assert.deepEqual(session.errors, []);
  });

  test('a custom theme keeps text readable: the editor warns, the game colours follow its background', async () => {
    const picker = (name) => page.locator(`#te-vars input[data-var="${name}"]`);
    await page.evaluate(() => window.__korvathOpenThemeEditor());
    assert.equal(await page.isHidden('#te-contrast'), true);
    await picker('--bg-primary').fill('#fafafa');
    await picker('--text-primary').fill('#aaaaaa');
    assert.equal(await page.textContent('#te-contrast'),
      'Text contrast is 2.2:1 on this background; below 4.5:1 text is hard to read.');
    assert.equal(await page.isVisible('#te-contrast'), true);
    // Readable on the background, but not on the surfaces left as Midnight's.
    await picker('--text-primary').fill('#222222');
    assert.equal(await page.textContent('#te-contrast'), 'Text contrast is 1.0:1 on Secondary BG, 1.2:1 on Input BG and '
      + '1.1:1 on Hover BG; saved as a custom theme, they are drawn lighter so text reads.');
    for (const surface of ['--bg-secondary', '--bg-input', '--bg-hover']) await picker(surface).fill('#f0f0f0');
    assert.equal(await page.isHidden('#te-contrast'), true);
    await page.fill('#te-name', 'Paper');
    await page.click('#te-save');
    assert.equal(await current(), 'custom-paper');
    // Midnight's colours are made for a dark background; on this one every colour still reads.
    const colours = await page.evaluate(() => Array.from({ length: 16 },
      (_, i) => getComputedStyle(document.documentElement).getPropertyValue(`--ansi-${i}`).trim()));
    for (const [i, colour] of colours.entries()) assert.ok(contrastRatio(colour, '#fafafa') >= 3, `--ansi-${i} ${colour}`);

    await page.evaluate(() => { window.confirm = () => true; });
    await page.evaluate(() => window.__korvathOpenThemeEditor());
    await page.click('#te-delete');
    await waitForStored((s) => s.theme === 'midnight' && !('custom-paper' in s.custom_themes));
  });

  test('the settings plugin\'s theme drop-down is refilled with every theme, the current one chosen', async () => {
    await page.evaluate(() => {
      const select = document.createElement('select');
      select.id = 'st-theme-select';
      document.body.appendChild(select);
      window.__korvathRefreshThemeSelector();
    });
    const options = await page.$$eval('#st-theme-select option', (list) => list.map((o) => [o.value, o.textContent, o.selected]));
    assert.equal(options.length, 22);
    assert.deepEqual(options[0], ['midnight', 'Midnight', true]);
    assert.deepEqual(options[21], ['custom-my-theme', 'My Theme', false]);
  });

  test('the output is measured in character cells of the game font', async () => {
    const measure = (size) => page.evaluate((s) => {
      document.documentElement.style.setProperty('--game-font-size', `${s}px`);
      return window.__korvathMeasureGameSize();
    }, size);
    const small = await measure(14);
    const large = await measure(28);
    assert.ok(small.cols > 40 && small.rows > 10, JSON.stringify(small));
    assert.ok(Math.abs(large.cols - small.cols / 2) <= 1, JSON.stringify([small, large]));
    assert.ok(Math.abs(large.rows - small.rows / 2) <= 1, JSON.stringify([small, large]));
    assert.equal(await page.$$eval('#game-output > span', (spans) => spans.length), 0);
  });
});
