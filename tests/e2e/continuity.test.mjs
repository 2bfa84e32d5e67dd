// Continuity of play against the sample game with the built-in plugins: a reload keeps the map,
// the vitals and the command history without announcing a new connection; installing a plugin
// pops up no panel and leaves the map and the vitals filled; a program that stops is shown at
// once, with the output kept. Nothing is sent to the game after the moves, so whatever the
// panels show afterwards came from the session the page attached to.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  connectAndLogin, openSession, outputTexts, typeCommand, waitForOutput,
} from './output_session.mjs';
import {
  fixturesDir, installFixtures, waitForPlugins, writePluginFile,
} from './plugin_fixtures.mjs';

const BUILTINS = ['builtin-map', 'builtin-search', 'builtin-vitals', 'builtin-session-history'];

describe('continuity', { timeout: 240000 }, () => {
  let session;
  let page;
  let hpShown;

  // The map shows the player standing in the named room.
  const mapShowsCurrent = (name) => page.waitForFunction((here) => {
    const root = document.querySelector('[data-plugin-panel="builtin-map"]');
    return root?.querySelector('.map-state')?.textContent === 'You are in'
      && root.querySelector('.map-room-name')?.textContent === here;
  }, name);
  const vitalsShow = (amount) => page.waitForFunction((want) => document
    .querySelector('[data-plugin-panel="builtin-vitals"] [data-vital="hp"] .vitals-amount')?.textContent === want, amount);
  const floatingIds = () => page.$$eval('[data-floating]', (windows) => windows.map((w) => w.getAttribute('data-floating')).sort());
  // Everything the game has received so far: unchanged means the page asked it for nothing.
  const received = () => session.game.sent();

  before(async () => {
    session = await openSession({ builtinPlugins: true, seed: (folders) => installFixtures(folders.dataDir, ['42']) });
    page = session.page;
    await waitForPlugins(page, [...BUILTINS, '42']);
    await connectAndLogin(session, 'Keeper', 'hunter2');
    await page.waitForFunction(() => document.querySelector('[data-plugin-panel="builtin-vitals"] [data-vital="hp"]'));
    const [hp, max] = (await page.$eval('[data-plugin-panel="builtin-vitals"] [data-vital="hp"] .vitals-amount',
      (e) => e.textContent)).split(' / ').map(Number);
    hpShown = `${hp - 10} / ${max}`;
    await typeCommand(page, 'hurt 10');
    await vitalsShow(hpShown);
    await typeCommand(page, 'east');
    await mapShowsCurrent('The Drowsy Inn');
    await typeCommand(page, 'say last words');
    await waitForOutput(page, 'You say: last words');
  });

  after(async () => {
    await session?.close();
  });

  test('a reload shows the current room and vitals, recalls the typed commands and announces nothing', async () => {
    const before = received();
    await page.reload({ waitUntil: 'load' });
    await mapShowsCurrent('The Drowsy Inn');
    await vitalsShow(hpShown);
    assert.equal(received(), before);

    await waitForOutput(page, 'You say: last words');
    // The notice of the one connection comes back in its place; a reload announces none.
    assert.equal((await outputTexts(page)).filter((line) => line === 'Connected.').length, 1, 'a reload is no new connection');
    await page.waitForFunction(() => !document.getElementById('command-input').disabled);
    const recalled = [];
    for (let i = 0; i < 6; i += 1) {
      await page.press('#command-input', 'ArrowUp');
      recalled.push(await page.inputValue('#command-input'));
    }
    // The name was typed with the echo on, the password with it off.
    assert.deepEqual(recalled, ['say last words', 'east', 'hurt 10', 'Keeper', 'Keeper', 'Keeper']);
  });

  test('an install shows no new floating panel and leaves the map and the vitals filled', async () => {
    const floating = await floatingIds();
    const before = received();
    await page.evaluate(async () => {
      const { showModal } = await import('/modules/core/modals.js');
      const { renderPluginManager } = await import('/modules/plugin-manager.js');
      showModal('settings-modal');
      await renderPluginManager();
    });
    await page.click('#install-plugin-btn');
    await page.fill('#shell-open-path', path.join(fixturesDir, 'installable'));
    await page.click('#shell-open-ok');
    await waitForOutput(page, 'Plugin "Installable" is now active.');
    // A change made after the install is reported no earlier than the install's own files
    // would be: once it has reloaded its plugin, any reload the install caused has happened.
    writePluginFile(session.korvath.dataDir, '42', 'index.js', "(window.pluginLog ??= []).push('42 after install');\n");
    await page.waitForFunction(() => window.pluginLog?.includes('42 after install'));

    await mapShowsCurrent('The Drowsy Inn');
    await vitalsShow(hpShown);
    assert.equal(received(), before);
    assert.deepEqual(await floatingIds(), floating);
    assert.equal(await page.$$eval('[data-dock-window="installable"]', (w) => w.length), 0);
  });

  test('a program that stops is shown within 2 s and the output stays', async () => {
    process.kill(session.korvath.pid, 'SIGKILL');
    await page.waitForSelector('#program-gone-notice', { timeout: 2000 });
    const state = await page.evaluate(() => ({
      notice: document.getElementById('program-gone-notice').textContent,
      dot: document.getElementById('status-indicator').className,
      live: [...document.querySelectorAll('#connection-bar button, #connection-bar select')]
        .filter((control) => !control.disabled).map((control) => control.id),
      input: document.getElementById('command-input').disabled,
    }));
    assert.match(state.notice, /Korvath has stopped\. Start it again/);
    assert.deepEqual({ dot: state.dot, live: state.live, input: state.input }, { dot: 'disconnected', live: [], input: true });
    await waitForOutput(page, 'You say: last words');
  });
});
