// Docked panels at a 1000 x 700 viewport: placing panels in every zone and column, the size caps,
// splitters, zone resizing, reordering, collapsing and closing, driven by real mouse drags.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import {
  box, dockSel, dockedOnScreen, drag, layoutCall, layoutSessionHooks, layoutState, placePanel, resetLayout,
} from './layout_session.mjs';

describe('docked panels', { timeout: 180000 }, () => {
  const shared = layoutSessionHooks({ width: 1000, height: 700 });

  const place = (id, zone, opts) => placePanel(shared.page, id, zone, opts);
  const zoneSizes = async () => Object.fromEntries(Object.entries((await layoutState(shared.page)).zones).map(([z, s]) => [z, s.size]));

  beforeEach(() => resetLayout(shared.page));

  test('panels dock into every zone and column; the queries find them; refused places change nothing', async () => {
    await place('alpha', 'top');
    await place('beta', 'bottom');
    await place('builtin-map', 'left');
    await place('builtin-vitals', 'right');
    await place('builtin-chat', 'input-top');
    await place('settings-only', 'right');
    await place('builtin-search', 'middle');
    assert.deepEqual(await dockedOnScreen(shared.page), {
      top: [['alpha']], bottom: [['beta']], left: [['builtin-map']], right: [['builtin-vitals']], 'input-top': [['builtin-chat']],
    });
    const where = await shared.page.evaluate(() => {
      const l = window.__korvathLayout;
      return [l.getPluginZone('builtin-chat'), l.getPanelIndex('beta', 'bottom'), l.getPanelIndex('beta', 'top'),
        l.getPanelIndex('beta', 'middle'), l.getPluginZone('builtin-search'), l.isFloating('alpha')];
    });
    assert.deepEqual(where, ['input-top', 0, -1, -1, null, false]);
    // The panel element moves into the window, shown; titles are text, never markup.
    const beta = await shared.page.$eval(dockSel('beta'), (win) => ({
      title: win.querySelector('.dock-window-title').textContent,
      bold: win.querySelector('.dock-window-title b') !== null,
      panelShown: getComputedStyle(win.querySelector('.plugin-panel-content')).display !== 'none',
      buttons: [...win.querySelectorAll('button')].map((b) => [b.className, b.textContent, b.title]),
    }));
    assert.deepEqual(beta, {
      title: '<b>Beta</b>', bold: false, panelShown: true,
      buttons: [['dock-window-collapse', '\u25BC', 'Collapse'], ['dock-window-undock', '\u21F1', 'Undock']],
    });
    assert.equal(await shared.page.$eval(dockSel('builtin-search'), () => true).catch(() => false), false);

    // Moving a panel to another zone takes it out of the first, which hides again.
    await place('alpha', 'right', { index: 0 });
    await place('beta', 'right', { index: 9 });
    await place('builtin-map', 'right', { index: 1 });
    assert.deepEqual((await dockedOnScreen(shared.page)).right, [['alpha', 'builtin-map', 'builtin-vitals', 'beta']]);
    assert.equal(await shared.page.$eval('#dock-top', (z) => z.classList.contains('hidden')), true);
  });

  test('a new column grows the zone, shown within the caps; undocking its last window shrinks it again', async () => {
    const shownWidth = async () => (await box(shared.page, '#dock-right')).width;
    await place('builtin-vitals', 'right');
    await place('alpha', 'right', { columnIndex: 0, newColumn: 'after' });
    // 300 + 250; shown capped at 45 % (450), then with the empty left zone (250) at the pair's 65 %.
    assert.deepEqual(await zoneSizes(shared.page), { top: 200, bottom: 200, left: 250, right: 550, 'input-top': 160 });
    assert.equal(await shownWidth(), 417);
    await place('beta', 'right', { columnIndex: 0, newColumn: 'before' });
    assert.deepEqual((await dockedOnScreen(shared.page)).right, [['beta'], ['builtin-vitals'], ['alpha']]);
    assert.equal((await zoneSizes(shared.page)).right, 600, '550 + 250, at most 60 %');
    assert.equal(await shownWidth(), 417);

    await shared.page.click(`${dockSel('alpha')} .dock-window-undock`);
    assert.deepEqual((await dockedOnScreen(shared.page)).right, [['beta'], ['builtin-vitals']]);
    assert.equal((await zoneSizes(shared.page)).right, 350, 'shrunk by 250');
    assert.equal(await shownWidth(), 350);
    await shared.page.click(`${dockSel('beta')} .dock-window-undock`);
    assert.equal((await zoneSizes(shared.page)).right, 200, 'not below 200');
    assert.equal(await shared.page.evaluate(() => window.__korvathLayout.isFloating('alpha')), true);
  });

  test('window and column splitters, zone resize handles: within their limits, stored in the record', async () => {
    await place('alpha', 'right');
    await place('beta', 'right');
    await place('builtin-map', 'right', { columnIndex: 0, newColumn: 'after' });
    const splitter = await box(shared.page, '#dock-right .dock-splitter');
    const cx = splitter.x + splitter.width / 2;
    const cy = splitter.y + splitter.height / 2;
    // The two windows share the room they had: each stops at its minimum height (60), and the
    // one below never leaves the column, however far the splitter is pushed.
    const column = '#dock-right .dock-column[data-column-index="0"]';
    const windowsInColumn = () => shared.page.$$eval(`${column} .dock-window`, (list) => {
      const c = list[0].parentElement.getBoundingClientRect();
      return list.map((w) => {
        const r = w.getBoundingClientRect();
        return { flex: w.style.flex, height: r.height, inside: r.top >= c.top - 0.5 && r.bottom <= c.bottom + 0.5 };
      });
    });
    const shared0 = (await windowsInColumn()).reduce((sum, w) => sum + w.height, 0);
    await drag(shared.page, { x: cx, y: cy }, [{ x: cx, y: 0 }]);
    let windows = await windowsInColumn();
    assert.equal(windows[0].flex, '0 1 60px');
    assert.ok(Math.abs(windows[0].height + windows[1].height - shared0) < 1, JSON.stringify(windows));
    assert.ok(windows.every((w) => w.inside), JSON.stringify(windows));
    const down = await box(shared.page, '#dock-right .dock-splitter');
    await drag(shared.page, { x: cx, y: down.y + 2 }, [{ x: cx, y: 699 }, { x: cx, y: 2000 }]);
    windows = await windowsInColumn();
    assert.ok(Math.abs(windows[1].height - 60) < 1, JSON.stringify(windows));
    assert.ok(windows.every((w) => w.inside), JSON.stringify(windows));

    const columnSplitter = await box(shared.page, '#dock-right .dock-column-splitter');
    const sx = columnSplitter.x + 2;
    await drag(shared.page, { x: sx, y: 300 }, [{ x: 0, y: 300 }]);
    assert.ok(Math.abs((await box(shared.page, '#dock-right .dock-column[data-column-index="0"]')).width - 60) < 1);
    const columns = (await layoutState(shared.page)).zones.right.columns;
    assert.match(columns[0].flex, /^60 1 0px$/);
    assert.match(columns[1].flex, /^\d+(\.\d+)? 1 0px$/);

    // The right zone's handle sits on its left edge: dragging left grows it, up to 60 % of the width.
    const handle = await box(shared.page, '#dock-right > .dock-resize');
    await drag(shared.page, { x: handle.x + 3, y: 300 }, [{ x: 5, y: 300 }]);
    assert.equal((await box(shared.page, '#dock-right')).width, 600);
    assert.equal((await zoneSizes(shared.page)).right, 600);
    const grown = await shared.page.$$eval('#dock-right .dock-column', (c) => c.map((x) => x.style.flex));
    assert.equal(grown.length, 2);
    await drag(shared.page, { x: 400 + 3, y: 300 }, [{ x: 995, y: 300 }]);
    assert.equal((await box(shared.page, '#dock-right')).width, 150);

    // A horizontal zone: the bottom zone's handle on its top edge, at least 80 px high.
    await place('builtin-chat', 'bottom');
    const bottom = await box(shared.page, '#dock-bottom > .dock-resize');
    await drag(shared.page, { x: 300, y: bottom.y + 3 }, [{ x: 300, y: 695 }]);
    assert.equal((await box(shared.page, '#dock-bottom')).height, 80);
  });

  test('each zone\'s resize handle is an 8 px strip inside the zone that a press at its middle grabs', async () => {
    // Zone, panel, and the drag that grows the zone by 40 px.
    const zones = [['top', 'builtin-map', 0, 40], ['bottom', 'builtin-vitals', 0, -40], ['left', 'alpha', 40, 0],
      ['right', 'beta', -40, 0], ['input-top', 'builtin-chat', 0, -40]];
    for (const [zone, id] of zones) await place(id, zone);
    for (const [zone, , dx, dy] of zones) {
      const size = dx !== 0 ? 'width' : 'height';
      const before = await box(shared.page, `#dock-${zone}`);
      const handle = await box(shared.page, `#dock-${zone} > .dock-resize`);
      const grab = { x: handle.x + handle.width / 2, y: handle.y + handle.height / 2 };
      assert.ok(handle[size] >= 7.5, `${zone}: ${JSON.stringify(handle)}`);
      const inside = handle.x >= before.x - 0.5 && handle.right <= before.right + 0.5 && handle.y >= before.y - 0.5
        && handle.bottom <= before.bottom + 0.5;
      assert.ok(inside, `${zone}: the handle lies inside the zone, which clips what leaves it`);
      assert.equal(await shared.page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.classList.contains('dock-resize'),
        [grab.x, grab.y]), true, zone);
      await drag(shared.page, grab, [{ x: grab.x + dx, y: grab.y + dy }]);
      const after = await box(shared.page, `#dock-${zone}`);
      assert.ok(Math.abs(after[size] - before[size] - 40) < 0.5, `${zone}: ${before[size]} -> ${after[size]}`);
    }
  });

  test('dragging a titlebar reorders within the zone; small moves and drops in place change nothing', async () => {
    await place('alpha', 'left');
    await place('beta', 'left');
    await place('builtin-map', 'left');
    const title = async (id) => box(shared.page, `${dockSel(id)} .dock-window-title`);
    const order = async () => (await dockedOnScreen(shared.page)).left;

    let t = await title('alpha');
    await drag(shared.page, { x: t.x + 10, y: t.y + 5 }, [{ x: t.x + 17, y: t.y + 13 }]);
    assert.deepEqual(await order(), [['alpha', 'beta', 'builtin-map']], 'under 16 px nothing happens');
    const beta = await box(shared.page, dockSel('beta'));
    await drag(shared.page, { x: t.x + 10, y: t.y + 5 }, [{ x: t.x + 10, y: beta.y + beta.height * 0.25 }]);
    assert.deepEqual(await order(), [['alpha', 'beta', 'builtin-map']], 'dropped right after itself');

    const map = await box(shared.page, dockSel('builtin-map'));
    await drag(shared.page, { x: t.x + 10, y: t.y + 5 }, [{ x: t.x + 10, y: map.y + map.height * 0.75 }]);
    assert.deepEqual(await order(), [['beta', 'builtin-map', 'alpha']]);
    t = await title('builtin-map');
    const zone = await box(shared.page, '#dock-left');
    await drag(shared.page, { x: t.x + 10, y: t.y + 5 }, [{ x: t.x + 10, y: zone.y + 40 }, { x: t.x + 10, y: zone.y - 15 }]);
    assert.deepEqual(await order(), [['builtin-map', 'beta', 'alpha']]);
    assert.equal(await shared.page.$('.dock-window.reorder-dragging'), null);
  });

  test('collapse keeps the flex to restore; close lists the panel once; unhide only unlists it', async () => {
    await place('alpha', 'right', { flex: '0 0 120px' });
    await place('beta', 'right');
    await shared.page.click(`${dockSel('alpha')} .dock-window-collapse`);
    const collapsed = await shared.page.$eval(dockSel('alpha'), (w) => [w.classList.contains('collapsed'), w.style.flex,
      w.querySelector('.dock-window-collapse').textContent, w.querySelector('.dock-window-collapse').title]);
    assert.deepEqual(collapsed, [true, '0 0 auto', '\u25B6', 'Expand']);
    assert.deepEqual((await layoutState(shared.page)).zones.right.columns[0].windows[0], { pluginId: 'alpha', flex: '0 0 120px', collapsed: true });
    await shared.page.click(`${dockSel('alpha')} .dock-window-collapse`);
    assert.equal(await shared.page.$eval(dockSel('alpha'), (w) => w.style.flex), '0 0 120px');

    await layoutCall(shared.page, 'hidePanel', 'alpha');
    await layoutCall(shared.page, 'hidePanel', 'alpha');
    assert.deepEqual((await layoutState(shared.page)).hiddenPanels, ['alpha']);
    assert.equal(await shared.page.$(dockSel('alpha')), null);
    assert.equal(await shared.page.$eval('[data-plugin-panel="alpha"]', (p) => [p.parentElement === document.body, p.style.display].join()), 'true,none');
    await layoutCall(shared.page, 'unhidePanel', 'beta');
    await layoutCall(shared.page, 'unhidePanel', 'alpha');
    const state = await layoutState(shared.page);
    assert.deepEqual([state.hiddenPanels, state.floating], [[], []], 'unhide places nothing');
  });

  test('plugin titlebar buttons stand left of the built-in ones, the latest leftmost', async () => {
    await place('alpha', 'top');
    await shared.page.evaluate(() => {
      const entry = window.__korvathPlugins.alpha;
      window.clicked = [];
      entry.titlebarButtons.push({ id: 'one', icon: '1', title: 'First', className: 'mine', onClick: () => window.clicked.push('one') });
      window.__korvathRefreshTitlebarButtons('alpha');
      entry.titlebarButtons.push({ id: 'two', icon: '<i>2</i>', title: 'Second', className: '', onClick: null });
      window.__korvathRefreshTitlebarButtons('alpha');
    });
    const buttons = await shared.page.$$eval(`${dockSel('alpha')} .dock-window-titlebar button`,
      (list) => list.map((b) => b.getAttribute('data-titlebar-btn') ?? b.className));
    assert.deepEqual(buttons, ['alpha::two', 'alpha::one', 'dock-window-collapse', 'dock-window-undock']);
    await shared.page.click('[data-titlebar-btn="alpha::one"]');
    assert.deepEqual(await shared.page.evaluate(() => window.clicked), ['one']);
    assert.deepEqual(await dockedOnScreen(shared.page), { top: [['alpha']] }, 'a button click starts no drag');
  });
});
