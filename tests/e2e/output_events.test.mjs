// The page's handling of back-end events against the sample game: connection status, the
// game's echo mode, received lines through plugins' interceptors and line handlers, GMCP
// messages, local echoes and speedwalk progress with its Cancel button.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  GAME_NAME_PROMPT, commandInputType, connect, connectAndLogin, openSession, outputTexts, typeCommand, waitForOutput,
} from './output_session.mjs';

describe('back-end events', { timeout: 180000 }, () => {
  let session;
  let page;

  const bar = () => page.evaluate(() => ({
    dot: document.getElementById('status-indicator').className,
    connectDisabled: document.getElementById('connect-btn').disabled,
    disconnectDisabled: document.getElementById('disconnect-btn').disabled,
    inputDisabled: document.getElementById('command-input').disabled,
    inputType: document.getElementById('command-input').type,
  }));
  const DISCONNECTED = {
    dot: 'disconnected', connectDisabled: false, disconnectDisabled: true, inputDisabled: true, inputType: 'text',
  };

  before(async () => {
    session = await openSession();
    page = session.page;
    await page.evaluate(() => {
      window.seen = { lines: [], gmcp: [] };
      window.__korvathPlugins.watcher = {
        client: {},
        interceptors: {
          incoming: [(data) => {
            if (data.text.includes('DROPME')) return null;
            if (data.text.includes('TEXTONLY')) return { text: 'changed text' };
            return undefined;
          }],
          outgoing: [],
        },
        eventHandlers: {
          line: [({ text, segments }) => window.seen.lines.push({ text, count: segments.length })],
          gmcp: [({ module, data }) => window.seen.gmcp.push({ module, data })],
        },
      };
    });
  });

  after(async () => {
    await session?.close();
  });

  test('connecting enables the command line and marks the bar connected', async () => {
    assert.deepEqual(await bar(), DISCONNECTED);
    await connect(page, session.game.port);
    await waitForOutput(page, 'Connected.');
    assert.deepEqual(await bar(), {
      dot: 'connected', connectDisabled: true, disconnectDisabled: false, inputDisabled: false, inputType: 'text',
    });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'command-input');
  });

  test('the game turning echo off makes a password field; disconnecting turns it back', async () => {
    await waitForOutput(page, GAME_NAME_PROMPT);
    await typeCommand(page, 'Walker');
    await page.waitForFunction(() => document.getElementById('command-input').type === 'password');
    await page.evaluate(() => window.__SHELL__.core.invoke('disconnect'));
    await waitForOutput(page, 'Disconnected.');
    assert.deepEqual(await bar(), DISCONNECTED);
  });

  test('a connection the game closes is reported as lost', async () => {
    await connectAndLogin(session, 'Walker');
    await typeCommand(page, 'quit');
    await waitForOutput(page, 'Connection to the MUD was lost.');
    assert.deepEqual(await bar(), DISCONNECTED);
  });

  test('interceptors can drop a line or keep it; line handlers get the shown text', async () => {
    await connectAndLogin(session, 'Walker');
    await page.evaluate(() => { window.seen.lines = []; });
    await typeCommand(page, 'echo DROPME please');
    await typeCommand(page, 'echo TEXTONLY stays as received');
    await waitForOutput(page, 'TEXTONLY stays as received');
    assert.ok(!(await outputTexts(page)).some((t) => t.includes('DROPME')));
    const lines = await page.evaluate(() => window.seen.lines);
    assert.ok(!lines.some((l) => l.text.includes('DROPME')));
    // The game's prompt may stand in front of the echoed text on the same line.
    const kept = lines.find((l) => l.text.includes('TEXTONLY'));
    assert.match(kept.text, /(^|> )TEXTONLY stays as received$/);
    assert.ok(kept.count > 0);

    await typeCommand(page, '#echo a local note');
    await waitForOutput(page, 'a local note');
    await page.waitForFunction(() => window.seen.lines.some((l) => l.text === 'a local note'));
    assert.deepEqual(await page.evaluate(() => window.seen.lines.find((l) => l.text === 'a local note')),
      { text: 'a local note', count: 0 });
  });

  test('GMCP messages reach the plugins parsed, or as raw text when not JSON', async () => {
    await page.evaluate(() => { window.seen.gmcp = []; });
    await typeCommand(page, 'gmcp Test.Data {"a":[1,2],"b":"x"}');
    await typeCommand(page, 'gmcp Test.Raw not json at all');
    await typeCommand(page, 'gmcp room.info {"num":7,"name":"Hall"}');
    await page.waitForFunction(() => window.seen.gmcp.some((m) => m.module === 'room.info'));
    const seen = await page.evaluate(() => ({
      gmcp: window.seen.gmcp.filter((m) => m.module.startsWith('Test.') || m.module === 'room.info'),
      room: window.__korvathPlugins.watcher.client.room,
    }));
    assert.deepEqual(seen.gmcp, [
      { module: 'Test.Data', data: { a: [1, 2], b: 'x' } },
      { module: 'Test.Raw', data: 'not json at all' },
      { module: 'room.info', data: { num: 7, name: 'Hall' } },
    ]);
    // Merged into what the game's own room.info said: its other fields stay.
    assert.deepEqual(seen.room, {
      num: 7, name: 'Hall', area: 'Korvath Village', environment: 'town', exits: { n: 2, e: 3, s: 4, u: 5 },
      identifier: 'f699020f874c49acd8123c6eaf2678bbfbe2b38f',
    });
  });

  test('a speedwalk shows its progress and ends complete', async () => {
    await typeCommand(page, '#walk ns');
    await page.waitForFunction(() => document.getElementById('speedwalk-label').textContent === 'Speedwalk: Complete (2 steps)');
    assert.equal(await page.isVisible('#speedwalk-bar'), true);
    assert.equal(await page.$eval('#speedwalk-fill', (f) => f.style.width), '100%');
    await page.waitForSelector('#speedwalk-bar', { state: 'hidden', timeout: 5000 });
  });

  test('Cancel stops a running speedwalk and the bar says where', async () => {
    await page.evaluate(async () => {
      const settings = await window.__SHELL__.core.invoke('get_settings');
      settings.speedwalk_delay_ms = 600;
      await window.__SHELL__.core.invoke('save_settings', { newSettings: settings });
    });
    await typeCommand(page, '#walk nsnsnsns');
    await page.waitForFunction(() => /^Speedwalk: [1-7]\/8$/.test(document.getElementById('speedwalk-label').textContent));
    await page.click('#speedwalk-cancel-btn');
    await page.waitForFunction(
      () => document.getElementById('speedwalk-label').textContent.startsWith('Speedwalk: Cancelled at '));
    assert.match(await page.textContent('#speedwalk-label'), /^Speedwalk: Cancelled at [1-7]\/8$/);
    await page.waitForSelector('#speedwalk-bar', { state: 'hidden', timeout: 5000 });
    assert.equal(await commandInputType(page), 'text');
    assert.deepEqual(session.errors, []);
  });
});
