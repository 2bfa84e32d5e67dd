// The layout as a player meets it in the real program with its built-in panels, restarted on the
// same data folders: a stored layout under the update banner and at a larger interface scale
// leaves the connection bar to the player, and a dragged splitter and a dock's width come through
// a smaller window and a restart.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { outputMark, waitForBackEnd, waitForLine } from './connection_session.mjs';
import { box, drag } from './layout_session.mjs';
import {
  NO_NOTICES, UPDATE_REPLY, launchChromium, startBrowserMode, startVersionEndpoint, tempFolders,
} from './support.mjs';

const near = (a, b) => Math.abs(a - b) < 0.5;

describe('the layout across restarts', { timeout: 300000 }, () => {
  let plain;
  let update;
  let browser;
  let page;
  let korvath = null;
  const folders = tempFolders();
  const errors = [];

  // Stops the program when it runs and starts it on the same folders, asking `endpoint` whether
  // an update exists; the page opens its address and waits until the three panels are placed.
  const start = async (endpoint) => {
    if (korvath) {
      await page.goto('about:blank');
      await korvath.stop();
    }
    korvath = await startBrowserMode(endpoint.url, { folders });
    await page.goto(korvath.address, { waitUntil: 'load' });
    await page.waitForFunction(() => Boolean(window.__korvathLayout)
      && document.querySelectorAll('.floating-window, .dock-window').length === 3);
  };
  const storedLayout = (check) => waitForBackEnd(page, 'get_settings', {}, ({ layout }) => Boolean(layout?.zones) && check(layout));

  // The floating windows that reach above the connection bar's lower edge or below the command
  // line's upper edge, and the controls of the bar that a click at their middle does not reach.
  const barBlocked = () => page.evaluate(() => {
    const bar = document.getElementById('connection-bar').getBoundingClientRect();
    const input = document.getElementById('input-bar').getBoundingClientRect();
    const windows = [...document.querySelectorAll('.floating-window')].filter((win) => {
      const r = win.getBoundingClientRect();
      return r.top < bar.bottom - 0.5 || r.bottom > input.top + 0.5;
    });
    const controls = [...document.querySelectorAll('#connection-bar button, #connection-bar select')].filter((control) => {
      const r = control.getBoundingClientRect();
      return !control.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
    });
    return { windows: windows.map((w) => w.dataset.floating), controls: controls.map((c) => c.id) };
  });
  // A real click in the middle of Connect: with no profile it asks for one.
  const clickConnect = async () => {
    const mark = await outputMark(page);
    const connect = await box(page, '#connect-btn');
    await page.mouse.click(connect.x + connect.width / 2, connect.y + connect.height / 2);
    await waitForLine(page, 'Please select or create a profile first.', mark, { exact: true });
  };
  const mapTop = () => page.$eval('.floating-window[data-floating="builtin-map"]', (w) => w.getBoundingClientRect().top);
  const barBottom = () => page.$eval('#connection-bar', (bar) => bar.getBoundingClientRect().bottom);

  before(async () => {
    plain = await startVersionEndpoint({ valid: true, update_available: false });
    update = await startVersionEndpoint(UPDATE_REPLY);
    browser = await launchChromium();
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(NO_NOTICES);
    page = await context.newPage();
    page.on('pageerror', (error) => errors.push(String(error)));
  });

  after(async () => {
    await browser?.close();
    await korvath?.stop();
    await plain?.close();
    await update?.close();
    folders.remove();
  });

  test('a stored layout under the update banner and at UI scale 1.6 leaves the connection bar clickable', async () => {
    // The first start places Map and Vitals at y 50, just below the bar, and stores that.
    await start(plain);
    assert.equal(await page.$('#update-banner'), null);
    await storedLayout((layout) => layout.floating.some((w) => w.pluginId === 'builtin-map' && w.y === 50));
    assert.equal(await mapTop(), 50);

    // The next start shows the banner above the bar, which moves down past y 50.
    await start(update);
    await page.waitForSelector('#update-banner');
    assert.ok(await barBottom() > 50);
    assert.deepEqual(await barBlocked(), { windows: [], controls: [] });
    await clickConnect();

    // A larger interface scale makes the bar taller; the windows move below it again.
    await page.evaluate(() => window.__korvathApplyUiScale(1.6));
    await page.waitForFunction(() => {
      const bar = document.getElementById('connection-bar').getBoundingClientRect().bottom;
      return [...document.querySelectorAll('.floating-window')].every((w) => w.getBoundingClientRect().top >= bar - 0.5);
    });
    assert.deepEqual(await barBlocked(), { windows: [], controls: [] });
    await clickConnect();

    // The banner goes and the bar moves up: Map follows it, and at scale 1 it is back at y 50.
    await page.click('#update-dismiss-btn');
    await page.waitForFunction(() => document.getElementById('connection-bar').getBoundingClientRect().top === 0);
    await page.waitForFunction(() => Math.abs(document.querySelector('.floating-window[data-floating="builtin-map"]')
      .getBoundingClientRect().top - document.getElementById('connection-bar').getBoundingClientRect().bottom) < 0.5);
    await page.evaluate(() => window.__korvathApplyUiScale(1));
    await page.waitForFunction(() => document.querySelector('.floating-window[data-floating="builtin-map"]').getBoundingClientRect().top === 50);
    assert.deepEqual(await barBlocked(), { windows: [], controls: [] });
    assert.deepEqual(errors, []);
  });

  test('a splitter and a dock width come through a smaller window and a restart', async () => {
    await page.evaluate(() => window.__korvathLoadPreset('docked-right'));
    // The player widens the right dock to 500 px by its handle ...
    const zone = await box(page, '#dock-right');
    const handle = await box(page, '#dock-right > .dock-resize');
    const grab = { x: handle.x + handle.width / 2, y: handle.y + handle.height / 2 };
    await drag(page, grab, [{ x: grab.x - (500 - zone.width), y: grab.y }]);
    const rightWidth = () => page.$eval('#dock-right', (z) => z.getBoundingClientRect().width);
    assert.ok(near(await rightWidth(), 500), String(await rightWidth()));
    // ... and pulls the splitter between Map and Vitals down as far as it goes.
    const splitter = await box(page, '#dock-right .dock-splitter');
    await drag(page, { x: splitter.x + splitter.width / 2, y: splitter.y + 2 }, [{ x: splitter.x + splitter.width / 2, y: 799 }]);
    await storedLayout((layout) => layout.zones.right.size === 500 && layout.zones.right.columns[0].windows[0].flex !== null);

    // Every docked window, with its title bar, inside its column and on screen.
    const leavingColumns = () => page.$$eval('#dock-right .dock-window', (windows) => windows.filter((win) => {
      const column = win.closest('.dock-column').getBoundingClientRect();
      const r = win.getBoundingClientRect();
      const title = win.querySelector('.dock-window-titlebar').getBoundingClientRect();
      return r.top < column.top - 0.5 || r.bottom > column.bottom + 0.5 || title.bottom > r.bottom + 0.5
        || column.bottom > window.innerHeight + 0.5;
    }).map((win) => win.dataset.dockWindow));
    assert.equal(await page.$$eval('#dock-right .dock-window', (windows) => windows.length), 3);
    assert.deepEqual(await leavingColumns(), []);

    // At 800 x 500 the dock is shown at 306 (45 % of 800, shared with the empty left zone's 250).
    await page.setViewportSize({ width: 800, height: 500 });
    await page.waitForFunction(() => document.getElementById('dock-right').getBoundingClientRect().width < 400);
    assert.ok(near(await rightWidth(), 306), String(await rightWidth()));
    assert.deepEqual(await leavingColumns(), []);

    await start(update);
    assert.ok(near(await rightWidth(), 306), String(await rightWidth()));
    assert.deepEqual(await leavingColumns(), []);

    // Back at 1280 x 800 the dock has the player's 500 again, and the next change stores 500.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForFunction(() => Math.abs(document.getElementById('dock-right').getBoundingClientRect().width - 500) < 0.5);
    assert.deepEqual(await leavingColumns(), []);
    await page.click('.dock-window[data-dock-window="builtin-search"] .dock-window-collapse');
    const stored = await storedLayout((layout) => layout.zones.right.columns[0].windows.some((w) => w.collapsed));
    assert.equal(stored.layout.zones.right.size, 500);
    assert.deepEqual(errors, []);
  });
});
