// Floating windows at a 1000 x 700 viewport, then 800 x 500: the first start's windows, floating
// and docking by drags and drop bands, column split and dock targets, edge and magnetic snapping,
// resizing, collapsing, closing, and fitting windows between the connection bar and the command
// line as the viewport shrinks and grows.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import {
  box, dockSel, dockedOnScreen, drag, floatingSel, layoutCall, layoutSessionHooks, layoutState, placePanel, resetLayout,
} from './layout_session.mjs';

describe('floating windows', { timeout: 180000 }, () => {
  const shared = layoutSessionHooks({ width: 1000, height: 700 });

  const float = (id, opts) => shared.page.evaluate(([i, o]) => window.__korvathFloatPanel(i, o), [id, opts]);
  const place = (id, zone, opts) => placePanel(shared.page, id, zone, opts);
  const record = async (id) => (await layoutState(shared.page)).floating.find((r) => r.pluginId === id);
  const titlebar = (id) => box(shared.page, `${floatingSel(id)} .floating-title`);
  const guides = () => shared.page.$$eval('.snap-guide', (list) => list.map((g) => [g.className, parseFloat(g.style.left || g.style.top)]));


  test('the first start floats the Floating preset\'s panels and every other loaded panel', async () => {
    const state = await layoutState(shared.page);
    const byId = Object.fromEntries(state.floating.map((r) => [r.pluginId, r]));
    assert.deepEqual(Object.keys(byId).sort(), ['alpha', 'beta', 'builtin-chat', 'builtin-map', 'builtin-search', 'builtin-vitals']);
    assert.deepEqual(byId['builtin-map'], { pluginId: 'builtin-map', x: 50, y: 50, width: 400, height: 400 });
    // The preset puts the search window at y 470; it is shown higher to clear the command line.
    const inputTop = (await box(shared.page, '#input-bar')).y;
    assert.deepEqual(byId['builtin-search'], { pluginId: 'builtin-search', x: 50, y: 470, width: 400, height: 250 });
    const search = await box(shared.page, floatingSel('builtin-search'));
    assert.ok(Math.abs(search.y - (inputTop - 250)) < 0.5 && search.x === 50 && search.height === 250, JSON.stringify(search));
    for (const id of ['alpha', 'beta']) {
      const r = byId[id];
      assert.ok(r.x >= 100 && r.x < 300 && r.y >= 100 && r.y < 200 && r.width === 350 && r.height === 300, JSON.stringify(r));
    }
    assert.ok(state.hiddenPanels.includes('builtin-timers'));
    assert.equal(await shared.page.$(floatingSel('builtin-timers')), null);
    const map = await shared.page.$eval(floatingSel('builtin-map'), (w) => ({
      title: w.querySelector('.floating-title').textContent,
      buttons: [...w.querySelectorAll('.floating-titlebar button')].map((b) => [b.className, b.textContent, b.title]),
      panel: w.querySelector('.floating-body > .plugin-panel-content.active')?.getAttribute('data-plugin-panel'),
      searchTitle: document.querySelector('[data-floating="builtin-search"] .floating-title').textContent,
    }));
    assert.deepEqual(map, {
      title: 'Map',
      buttons: [['floating-collapse-btn', '\u25BC', 'Collapse'], ['floating-dock-btn', '\u25A3', 'Dock to sidebar'],
        ['floating-close-btn', '\u00D7', 'Close']],
      panel: 'builtin-map',
      searchTitle: 'Search',
    });
  });

  describe('with an empty layout', () => {
    beforeEach(() => resetLayout(shared.page));

    test('a docked window dragged out of its zone floats and follows the mouse; Alt floats it at once', async () => {
      await place('alpha', 'right');
      await place('beta', 'right');
      const t = await box(shared.page, `${dockSel('alpha')} .dock-window-title`);
      const docked = await box(shared.page, dockSel('alpha'));
      await drag(shared.page, { x: t.x + 10, y: t.y + 5 }, [{ x: 400, y: 300, steps: 8 }]);
      assert.equal(await shared.page.$(dockSel('alpha')), null);
      // The window keeps the docked window's size and stays under the mouse (give or take a snap).
      const win = await box(shared.page, floatingSel('alpha'));
      assert.ok(Math.abs(win.x - (docked.x + 400 - (t.x + 10))) <= 12, JSON.stringify(win));
      assert.ok(Math.abs(win.y - (docked.y + 300 - (t.y + 5))) <= 12, JSON.stringify(win));
      const r = await record('alpha');
      assert.deepEqual([r.x, r.y, r.width], [win.x, win.y, docked.width]);

      const b = await box(shared.page, `${dockSel('beta')} .dock-window-title`);
      await drag(shared.page, { x: b.x + 10, y: b.y + 5 }, [{ x: b.x - 20, y: b.y + 25, steps: 6 }, { x: 900, y: 20 }], { keys: ['Alt'] });
      assert.equal(await layoutCall(shared.page, 'isFloating', 'beta'), true, 'Alt floats without a docking drop');
      assert.equal(await shared.page.$eval('#dock-right', (z) => z.classList.contains('hidden')), true);
    });

    test('drop bands dock into their zone; Alt over a band keeps the window floating, clamped', async () => {
      const bands = [['right', { x: 995, y: 350 }], ['left', { x: 5, y: 350 }], ['top', { x: 500, y: 5 }], ['bottom', { x: 500, y: 695 }]];
      for (const [zone, point] of bands) {
        await resetLayout(shared.page);
        await float('alpha', { x: 300, y: 200 });
        const t = await titlebar('alpha');
        await shared.page.mouse.move(t.x + 10, t.y + 5);
        await shared.page.mouse.down();
        await shared.page.mouse.move(point.x, point.y, { steps: 6 });
        const active = await shared.page.$$eval('.drop-indicator.active', (list) => list.map((i) => i.dataset.zone));
        assert.ok(active.includes(zone), `${zone} lights up: ${active}`);
        await shared.page.mouse.up();
        assert.deepEqual(await dockedOnScreen(shared.page), { [zone]: [['alpha']] }, zone);
        assert.equal(await shared.page.$eval('#drop-zones', (o) => o.classList.contains('hidden')), true);
      }
      await resetLayout(shared.page);
      await float('alpha', { x: 300, y: 200 });
      const input = await box(shared.page, '#input-bar');
      const t = await titlebar('alpha');
      await drag(shared.page, { x: t.x + 10, y: t.y + 5 }, [{ x: 500, y: input.y - 18 }]);
      assert.deepEqual(await dockedOnScreen(shared.page), { 'input-top': [['alpha']] });

      await resetLayout(shared.page);
      await float('alpha', { x: 300, y: 200 });
      const a = await titlebar('alpha');
      await drag(shared.page, { x: a.x + 10, y: a.y + 5 }, [{ x: 995, y: 350 }], { keys: ['Alt'] });
      const r = await record('alpha');
      assert.equal(await layoutCall(shared.page, 'isFloating', 'alpha'), true);
      assert.ok(r.x <= 960, `clamped to keep 40 px on screen: ${r.x}`);
    });

    test('a drop near a visible zone\'s inner edge splits a new column; one inside a column docks there', async () => {
      await place('builtin-map', 'right');
      await float('alpha', { x: 200, y: 200 });
      const zone = await box(shared.page, '#dock-right');
      let t = await titlebar('alpha');
      await drag(shared.page, { x: t.x + 10, y: t.y + 5 }, [{ x: zone.x + 10, y: 300 }]);
      assert.deepEqual((await dockedOnScreen(shared.page)).right, [['alpha'], ['builtin-map']]);
      assert.equal((await layoutState(shared.page)).zones.right.size, 550, 'grown by 250');
      assert.equal((await box(shared.page, '#dock-right')).width, 417, 'shown capped');

      await float('beta', { x: 200, y: 200 });
      const column = await box(shared.page, '#dock-right .dock-column[data-column-index="1"]');
      t = await titlebar('beta');
      await drag(shared.page, { x: t.x + 10, y: t.y + 5 }, [{ x: column.x + column.width / 2 + 15, y: column.y + column.height / 2 }]);
      assert.deepEqual((await dockedOnScreen(shared.page)).right, [['alpha'], ['builtin-map', 'beta']]);
    });

    test('edge snapping within 12 px with one guide; magnetic snapping holds until 60 px', async () => {
      await float('alpha', { x: 300, y: 300, width: 300, height: 200 });
      await float('beta', { x: 700, y: 100, width: 250, height: 200 });
      const t = await titlebar('alpha');
      const grab = { x: t.x + 60, y: t.y + 5 };
      await shared.page.mouse.move(grab.x, grab.y);
      await shared.page.mouse.down();
      // Left edge 10 px right of the viewport's left edge, top far from every edge.
      await shared.page.mouse.move(grab.x - 290, grab.y + 33, { steps: 5 });
      assert.equal((await box(shared.page, floatingSel('alpha'))).x, 0);
      assert.deepEqual(await guides(), [['snap-guide snap-guide-x', 0]]);
      await shared.page.mouse.move(grab.x - 287, grab.y + 33, { steps: 2 });
      assert.equal((await box(shared.page, floatingSel('alpha'))).x, 13);
      assert.deepEqual(await guides(), []);
      await shared.page.mouse.up();

      // Shift: from 40 px away the window jumps to beta's left edge (700) with its right side.
      const a = await titlebar('alpha');
      const from = { x: a.x + 60, y: a.y + 5 };
      await shared.page.mouse.move(from.x, from.y);
      await shared.page.keyboard.down('Shift');
      await shared.page.mouse.down();
      const startX = (await box(shared.page, floatingSel('alpha'))).x;
      await shared.page.mouse.move(from.x + (360 - startX), from.y + 7, { steps: 3 });
      assert.equal((await box(shared.page, floatingSel('alpha'))).x, 400);
      assert.deepEqual((await guides()).filter((g) => g[0].includes('snap-guide-x')), [['snap-guide snap-guide-x bold', 700]]);
      await shared.page.mouse.move(from.x + (341 - startX), from.y + 7, { steps: 3 });
      assert.equal((await box(shared.page, floatingSel('alpha'))).x, 400, 'held below 60 px');
      await shared.page.mouse.move(from.x + (340 - startX), from.y + 7, { steps: 1 });
      assert.equal((await box(shared.page, floatingSel('alpha'))).x, 340, 'free at 60 px');
      await shared.page.mouse.up();
      await shared.page.keyboard.up('Shift');
      assert.equal((await record('alpha')).x, 340);
      assert.equal(await layoutCall(shared.page, 'isFloating', 'alpha'), true);
    });

    test('resizing stops at 200 x 60 and does not raise the window; collapse, close and bringing it back', async () => {
      await float('alpha', { x: 300, y: 300 });
      await float('beta', { x: 600, y: 100 });
      const z = () => shared.page.$$eval('.floating-window', (list) => Object.fromEntries(list.map((w) => [w.dataset.floating, Number(w.style.zIndex)])));
      const before = await z();
      const handle = await box(shared.page, `${floatingSel('alpha')} .floating-resize-handle`);
      await drag(shared.page, { x: handle.x + 7, y: handle.y + 7 }, [{ x: 0, y: 0 }]);
      assert.deepEqual([(await record('alpha')).width, (await record('alpha')).height], [200, 60]);
      assert.deepEqual(await z(), before, 'a resize press does not raise the window');
      await shared.page.click(`${floatingSel('alpha')} .floating-title`);
      assert.ok((await z()).alpha > (await z()).beta, 'a press raises it');

      await shared.page.click(`${floatingSel('beta')} .floating-collapse-btn`);
      assert.equal((await record('beta')).collapsed, true);
      assert.equal((await record('beta')).height, 300, 'keeps its expanded height');
      assert.ok((await box(shared.page, floatingSel('beta'))).height < 60);
      await shared.page.click(`${floatingSel('beta')} .floating-collapse-btn`);
      assert.equal((await box(shared.page, floatingSel('beta'))).height, 300);

      await shared.page.click(`${floatingSel('beta')} .floating-close-btn`);
      assert.equal(await shared.page.$(floatingSel('beta')), null);
      assert.deepEqual((await layoutState(shared.page)).hiddenPanels, ['beta']);
      await shared.page.evaluate(() => {
        window.__korvathLayout.floatPanel('alpha');
        document.querySelector('[data-floating="alpha"]').remove();
      });
      await float('alpha');
      assert.deepEqual(await box(shared.page, floatingSel('alpha')).then((b) => [b.x, b.width, b.height]), [300, 200, 60],
        'a removed window comes back from its record');
      await shared.page.click(`${floatingSel('alpha')} .floating-dock-btn`);
      assert.deepEqual(await dockedOnScreen(shared.page), { right: [['alpha']] });
    });

    test('a smaller viewport shows windows fitted between the bar and the command line and zones capped; a larger one gives back what was placed', async () => {
      await float('alpha', { x: 900, y: 650, width: 350, height: 300 });
      await float('beta', { x: -500, y: -20 });
      await place('builtin-map', 'left');
      await place('builtin-chat', 'right', { columnIndex: 0, newColumn: 'after' });
      await place('builtin-vitals', 'top');
      const shown = () => shared.page.evaluate(() => {
        const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
        const win = (id) => {
          const r = rect(`.floating-window[data-floating="${id}"]`);
          return { x: r.x, y: r.y, width: r.width, height: r.height };
        };
        return {
          room: { top: rect('#connection-bar').bottom, bottom: rect('#input-bar').top },
          alpha: win('alpha'),
          beta: win('beta'),
          zones: [rect('#dock-left').width, rect('#dock-right').width, rect('#dock-top').height],
        };
      });
      const near = (a, b) => Math.abs(a - b) < 0.5;
      const large = await shown();
      // Fitted into the room there is: alpha moved left and up, beta right and down.
      assert.ok(large.alpha.x === 650 && near(large.alpha.y + 300, large.room.bottom), JSON.stringify(large));
      assert.ok(large.beta.x === 0 && near(large.beta.y, large.room.top), JSON.stringify(large));
      // Right, grown to 550 by its new column, is shown at 417; left and right share 65 %.
      assert.deepEqual(large.zones, [232, 417, 200]);

      await shared.page.setViewportSize({ width: 800, height: 500 });
      await shared.page.waitForFunction(() => document.querySelector('[data-floating="alpha"]').getBoundingClientRect().right <= 800);
      const small = await shown();
      assert.ok(small.alpha.x === 450 && near(small.alpha.y + small.alpha.height, small.room.bottom), JSON.stringify(small));
      assert.ok(small.beta.x === 0 && near(small.beta.y, small.room.top), JSON.stringify(small));
      // Left 250 and right 550, capped at 45 % (360), share 65 % of 800; top and bottom 65 % of 500.
      assert.deepEqual(small.zones, [213, 306, 162]);
      const state = await layoutState(shared.page);
      assert.deepEqual(await record('alpha'), { pluginId: 'alpha', x: 900, y: 650, width: 350, height: 300 }, 'the record keeps the place');
      assert.deepEqual(['left', 'right', 'top'].map((zone) => state.zones[zone].size), [250, 550, 200]);

      await shared.page.setViewportSize({ width: 1000, height: 700 });
      await shared.page.waitForFunction(() => document.querySelector('[data-floating="alpha"]').getBoundingClientRect().x === 650);
      await shared.page.waitForFunction(() => document.getElementById('dock-right').getBoundingClientRect().width === 417);
      assert.deepEqual(await shown(), large);

      // "Docked Right" asks for 350 px; at 800 x 500 the empty left zone's 250 and it share 65 %.
      await shared.page.setViewportSize({ width: 800, height: 500 });
      await shared.page.evaluate(() => window.__korvathLoadPreset('docked-right'));
      assert.equal((await box(shared.page, '#dock-right')).width, 303);
      assert.equal((await layoutState(shared.page)).zones.right.size, 350);
      await shared.page.setViewportSize({ width: 1000, height: 700 });
      await shared.page.waitForFunction(() => document.getElementById('dock-right').getBoundingClientRect().width === 350);
    });
  });
});
