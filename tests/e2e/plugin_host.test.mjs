// The plugin host and the plugin client against the real back end, with the sample plugin
// folders of fixtures/plugins installed before the program starts: load order, scoped styles,
// plugins that fail at load, version blocking, interceptors, line and GMCP dispatch, RunScript,
// the client's members, hot reload, disabled plugins and the clients of ended instances.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { connectAndLogin, openSession, typeCommand, waitForOutput } from './output_session.mjs';
import {
  consoleWatcher, installFixtures, registryIds, waitForPlugins, writePluginFile,
} from './plugin_fixtures.mjs';

const FIXTURES = ['c-first', 'b-second', 'a-syntax', '42', 'odd-id', 'needs-newer'];
const LISTED = ['c-first', 'b-second', 'a-syntax', '42', 'odd"id]', 'needs-newer'];

describe('plugin host', { timeout: 240000 }, () => {
  let session;
  let page;
  let consoleLog;

  const host = (fn, arg) => page.evaluate(async ([source, a]) => {
    const module = await import('/plugin-loader.js');
    return new Function('host', 'arg', `return (${source})(host, arg);`)(module, a);
  }, [fn.toString(), arg]);

  before(async () => {
    session = await openSession({ builtinPlugins: true, seed: (folders) => installFixtures(folders.dataDir, FIXTURES) });
    page = session.page;
    consoleLog = consoleWatcher(page);
    await waitForPlugins(page, LISTED);
  });

  after(async () => {
    await session?.close();
  });

  test('plugins load in listing order; failing ones leave the others running', async () => {
    assert.deepEqual(await registryIds(page), LISTED);
    assert.deepEqual(await page.evaluate(() => window.pluginLog), ['c-first', 'b-second', '42', 'odd"id]']);
    assert.ok(session.errors.some((e) => e.includes('b-second fails at load')), session.errors.join('\n'));
    assert.ok(session.errors.some((e) => e.includes('SyntaxError')), session.errors.join('\n'));
    const blocked = await page.evaluate(() => {
      const entry = window.__korvathPlugins['needs-newer'];
      return { blocked: entry.manifest._versionBlocked, client: entry.client, script: entry.scriptEl };
    });
    assert.deepEqual(blocked, { blocked: true, client: null, script: null });
    await consoleLog.waitFor('[needs-newer] Requires Korvath v1.14.1 but running v1.14.0 — skipping');
  });

  test('panel styles reach only the plugin\'s own elements, odd ids included', async () => {
    const seen = await page.evaluate(() => {
      const stray = document.body.appendChild(Object.assign(document.createElement('div'), { className: 'box' }));
      const colour = (el) => getComputedStyle(el).color;
      const panels = [...document.querySelectorAll('.plugin-panel-content')];
      const panelOf = (id) => panels.filter((p) => p.getAttribute('data-plugin-panel') === id);
      const result = {
        cPanels: panelOf('c-first').length,
        oddPanels: panelOf('odd"id]').length,
        cColour: colour(panelOf('c-first')[0].querySelector('.title')),
        oddColour: colour(panelOf('odd"id]')[0].querySelector('.box')),
        strayColour: colour(stray),
        placedIn: panelOf('c-first')[0].closest('.floating-window')?.getAttribute('data-floating'),
        css: [...document.querySelectorAll('style[data-plugin-style]')]
          .find((s) => s.getAttribute('data-plugin-style') === 'c-first').textContent,
      };
      stray.remove();
      return result;
    });
    assert.deepEqual(seen, {
      cPanels: 1,
      oddPanels: 1,
      cColour: 'rgb(1, 2, 3)',
      oddColour: 'rgb(4, 5, 6)',
      strayColour: await page.evaluate(() => getComputedStyle(document.body).color),
      placedIn: 'c-first',
      css: '[data-plugin="c-first"] .box, [data-plugin="c-first"] .title { color: rgb(1, 2, 3); }\n',
    });
  });

  test('interceptors: each return kind, throwing ones skipped, in registry order', async () => {
    const result = await host((h) => {
      const reg = window.__korvathPlugins;
      const calls = [];
      const inc = (id, fn) => reg[id].client.intercept.incoming((d) => { calls.push(id); return fn(d); });
      const out = (id, fn) => reg[id].client.intercept.outgoing((c) => { calls.push(`${id}:${c}`); return fn(c); });
      const line = { text: 'hello', segments: [{ text: 'hello' }] };
      const outcome = {};
      inc('42', () => undefined);
      inc('c-first', () => { throw new Error('inc boom'); });
      outcome.kept = h.runIncomingInterceptors(line) === line;
      inc('odd"id]', () => 'just text');
      inc('odd"id]', (d) => ({ seen: d }));
      outcome.replaced = h.runIncomingInterceptors(line);
      inc('odd"id]', () => false);
      inc('odd"id]', () => 'never reached');
      outcome.dropped = h.runIncomingInterceptors(line);
      outcome.incomingCalls = calls.splice(0);
      out('c-first', (c) => (c === 'n' ? 42 : undefined));
      out('42', (c) => (c === 'n' ? 'north' : c === 'gag' ? null : c === 'blank' ? '' : undefined));
      out('odd"id]', (c) => { if (c === 'boom') throw new Error('out boom'); return c === 'stop' ? false : undefined; });
      outcome.sent = ['n', 'gag', 'blank', 'boom', 'stop', 'look'].map((c) => h.runOutgoingInterceptors(c));
      outcome.outgoingCalls = calls.splice(0);
      for (const id of ['c-first', '42', 'odd"id]']) {
        reg[id].interceptors.incoming.length = 0;
        reg[id].interceptors.outgoing.length = 0;
      }
      return outcome;
    });
    assert.equal(result.kept, true);
    assert.deepEqual(result.replaced, { seen: 'just text' });
    assert.equal(result.dropped, null);
    // Registry order: c-first before 42 before the odd id, whatever the registration order.
    assert.deepEqual(result.incomingCalls, [
      'c-first', '42',
      'c-first', '42', 'odd"id]', 'odd"id]',
      'c-first', '42', 'odd"id]', 'odd"id]', 'odd"id]',
    ]);
    assert.deepEqual(result.sent, ['north', null, '', 'boom', null, 'look']);
    assert.deepEqual(result.outgoingCalls.filter((c) => c.startsWith('odd')), ['odd"id]:north', 'odd"id]:', 'odd"id]:boom', 'odd"id]:stop', 'odd"id]:look']);
    await consoleLog.waitFor('[c-first] incoming interceptor error:');
    await consoleLog.waitFor('[odd"id]] outgoing interceptor error:');
  });

  test('line handlers and triggers get the line; GMCP caches take JSON objects only', async () => {
    const result = await host((h) => {
      const { client } = window.__korvathPlugins['c-first'];
      const other = window.__korvathPlugins['42'].client;
      const fired = [];
      client.on('line', ({ text }) => fired.push(`line:${text}`));
      client.triggers.create({ pattern: '', action: (t) => fired.push(`empty:${t}`) });
      client.triggers.create({ pattern: /or(c|k)/, action: (t) => fired.push(`regex:${t}`) });
      const gone = client.triggers.create({ pattern: 'orc', action: () => fired.push('removed') });
      client.triggers.remove(gone);
      client.triggers.create({ pattern: 42, action: () => fired.push('never') });
      client.triggers.create({ pattern: 'o', action: () => { throw new Error('trigger boom'); } });
      h.dispatchLineEvent('an orc', []);
      const gmcp = [];
      other.on('gmcp', ({ module, data }) => gmcp.push([module, data, { ...client.room }]));
      h.dispatchGmcpEvent('room.info', { short: 'Square', identifier: 'r1' });
      h.dispatchGmcpEvent('room.info', { short: 'Inn' });
      h.dispatchGmcpEvent('room.info', 'not json');
      h.dispatchGmcpEvent('room.info', ['a', 'list']);
      h.dispatchGmcpEvent('char.vitals', { hp: 5 });
      h.dispatchGmcpEvent('char.info', { name: 'Ava' });
      h.dispatchGmcpEvent('comm.channel', { text: 'hi' });
      return {
        fired, gmcp, room: client.room, char: other.char, group: client.group,
        blockedClient: window.__korvathPlugins['needs-newer'].client,
      };
    });
    assert.deepEqual(result.fired, ['line:an orc', 'empty:an orc', 'regex:an orc']);
    await consoleLog.waitFor('[c-first] trigger error:');
    assert.deepEqual(result.room, { short: 'Inn', identifier: 'r1' });
    assert.deepEqual(result.char, { hp: 5, name: 'Ava' });
    assert.deepEqual(result.group, {});
    assert.equal(result.blockedClient, null);
    // Every cache is filled before the first handler runs; raw text reaches the handlers.
    assert.deepEqual(result.gmcp.slice(0, 3), [
      ['room.info', { short: 'Square', identifier: 'r1' }, { short: 'Square', identifier: 'r1' }],
      ['room.info', { short: 'Inn' }, { short: 'Inn', identifier: 'r1' }],
      ['room.info', 'not json', { short: 'Inn', identifier: 'r1' }],
    ]);
    assert.equal(result.gmcp.length, 7);
  });

  test('RunScript calls the first owner only; inherited names resolve to nothing', async () => {
    await page.evaluate(() => { window.pluginLog.length = 0; });
    await host((h) => {
      h.dispatchRunScript('x');
      h.dispatchRunScript('toString');
    });
    assert.deepEqual(await page.evaluate(() => window.pluginLog), ['b-second x']);
    await consoleLog.waitFor('RunScript: no plugin registered function "toString"');
  });

  test('client: bus, storage, titlebar buttons, timers and invoke', async () => {
    const result = await page.evaluate(async () => {
      const { client } = window.__korvathPlugins['c-first'];
      const other = window.__korvathPlugins['42'].client;
      const got = [];
      const handler = (data, sender) => got.push([data, sender]);
      client.bus.subscribe('topic', handler);
      client.bus.subscribe('topic', handler);
      other.bus.subscribe('topic', () => { throw new Error('bus boom'); });
      other.bus.subscribe('topic', (data, sender) => got.push(['other', sender]));
      client.bus.publish('topic', 1);
      client.bus.unsubscribe('topic', handler);
      other.bus.publish('topic', 2);
      client.bus.publish('nobody', 3);

      await client.storage.set('k', { deep: [1, 'two'] });
      const stored = await client.storage.get('k');
      await client.storage.delete('k');
      const deleted = await client.storage.get('k');
      const otherSees = await other.storage.get('k');

      const a = client.panels.addTitlebarButton({ title: 'A' });
      client.panels.addTitlebarButton({ icon: 'B' });
      a.remove();
      client.panels.addTitlebarButton({});
      client.panels.addTitlebarButton({ id: 'gear', onClick: 5 });
      const buttons = window.__korvathPlugins['c-first'].titlebarButtons.map((b) => [b.id, b.icon, b.onClick]);

      let refused = '';
      try {
        client.timers.create({ action: () => {} });
      } catch (error) {
        refused = error.message;
      }
      const fired = [];
      const early = client.timers.create({ interval: 30, action: () => fired.push('early') });
      client.timers.remove(early);
      await new Promise((resolve) => {
        client.timers.create({ interval: 60, action: () => { fired.push('later'); resolve(); } });
      });
      const timersLeft = window.__korvathPlugins['c-first'].timers.length;

      return {
        got, stored, deleted, otherSees, buttons, refused, fired, timersLeft,
        version: await client.invoke('get_app_version'),
        failed: await client.invoke('get_plugin_file', { pluginId: 'c-first', fileName: '../x' }).catch((e) => `rejected: ${e}`),
      };
    });
    assert.deepEqual(result.got, [[1, 'c-first'], [1, 'c-first'], ['other', 'c-first'], [2, '42'], ['other', '42']]);
    await consoleLog.waitFor('[42] bus handler error on "topic":');
    assert.deepEqual(result.stored, { deep: [1, 'two'] });
    assert.equal(result.deleted, null);
    assert.equal(result.otherSees, null);
    assert.deepEqual(result.buttons, [['tbb-1', 'B', null], ['tbb-2', '', null], ['gear', '', null]]);
    assert.match(result.refused, /positive interval/);
    assert.deepEqual(result.fired, ['later']);
    assert.equal(result.timersLeft, 0);
    assert.equal(result.version, '1.14.0');
    assert.match(result.failed, /^rejected: .+/);
  });

  test('secret sends pass no interceptor', async () => {
    await page.evaluate(() => {
      window.outgoingSeen = [];
      window.__korvathPlugins['42'].client.intercept.outgoing((c) => { window.outgoingSeen.push(c); });
    });
    await connectAndLogin(session, 'Secretive', 'hunter2');
    await typeCommand(page, 'look');
    await waitForOutput(page, 'Exits:');
    const seen = await page.evaluate(() => window.outgoingSeen);
    assert.ok(seen.includes('look'), seen.join(','));
    assert.ok(!seen.includes('hunter2'), seen.join(','));
    await page.evaluate(() => { window.__korvathPlugins['42'].interceptors.outgoing.length = 0; });
  });

  test('overlapping reloads of one plugin run one after the other', async () => {
    const result = await host(async (h) => {
      const runs = window.pluginLog.filter((p) => p === '42').length;
      await Promise.all([h.reloadPlugin('42'), h.reloadPlugin('42')]);
      return {
        runs: window.pluginLog.filter((p) => p === '42').length - runs,
        handlers: window.__korvathPlugins['42'].eventHandlers.line.length,
        scripts: document.querySelectorAll('script[data-plugin="42"]').length,
      };
    });
    assert.deepEqual(result, { runs: 2, handlers: 1, scripts: 1 });
  });

  test('hot reload restores the panel\'s place; a failing reload tears the plugin down until a good one', async () => {
    await page.evaluate(() => {
      window.layoutCalls = [];
      const places = { 'c-first': 'left', 'odd"id]': null };
      window.__korvathLayout = {
        getPluginZone: (id) => places[id] ?? null,
        getPanelIndex: (id, zone) => (id === 'c-first' && zone === 'left' ? 1 : -1),
        isFloating: (id) => id === 'odd"id]',
        addPanelToZone: (...args) => window.layoutCalls.push(['dock', ...args]),
        floatPanel: (...args) => window.layoutCalls.push(['float', ...args]),
      };
      window.__korvathPlugins['c-first'].client.on('gmcp', () => {});
    });
    const { dataDir } = session.korvath;
    writePluginFile(dataDir, 'c-first', 'index.js', "(window.pluginLog ??= []).push('c-first v2');\n");
    await page.waitForFunction(() => window.pluginLog.includes('c-first v2'));
    await consoleLog.waitFor('[c-first] hot reloaded');
    const afterGood = await page.evaluate(() => ({
      calls: window.layoutCalls.splice(0),
      handlers: window.__korvathPlugins['c-first'].eventHandlers.gmcp.length,
      panels: document.querySelectorAll('[data-plugin-panel="c-first"]').length,
    }));
    assert.deepEqual(afterGood, { calls: [['dock', 'c-first', 'left', { index: 1 }]], handlers: 0, panels: 1 });

    writePluginFile(dataDir, 'c-first', 'manifest.json', '{ not json');
    await consoleLog.waitFor('[c-first] hot reload failed:');
    const tornDown = await page.evaluate(() => {
      const entry = window.__korvathPlugins['c-first'];
      return {
        client: entry.client,
        panels: document.querySelectorAll('[data-plugin-panel="c-first"]').length,
        styles: document.querySelectorAll('[data-plugin-style="c-first"]').length,
        scripts: document.querySelectorAll('script[data-plugin="c-first"]').length,
      };
    });
    assert.deepEqual(tornDown, { client: null, panels: 0, styles: 0, scripts: 0 });

    await page.evaluate(() => { window.__korvathLayout.getPluginZone = () => null; });
    writePluginFile(dataDir, 'c-first', 'manifest.json',
      JSON.stringify({ id: 'c-first', name: 'C First', version: '1.0.1', panel: { html: 'panel.html', title: 'C' } }));
    await page.waitForFunction(() => window.__korvathPlugins['c-first'].manifest.version === '1.0.1'
      && window.__korvathPlugins['c-first'].client !== null && window.layoutCalls.length > 0);
    assert.deepEqual(await page.evaluate(() => window.layoutCalls.splice(0)), [['dock', 'c-first', 'left', { index: 1 }]]);

    writePluginFile(dataDir, 'odd"id]', 'index.js', "(window.pluginLog ??= []).push('odd v2');\n");
    await page.waitForFunction(() => window.pluginLog.includes('odd v2') && window.layoutCalls.length > 0);
    assert.deepEqual(await page.evaluate(() => window.layoutCalls.splice(0)), [['float', 'odd"id]']]);

    writePluginFile(dataDir, '42', 'manifest.json',
      JSON.stringify({ id: '42', name: 'Forty-two', version: '2.0.0', minClientVersion: '9.0.0' }));
    await page.waitForFunction(() => window.__korvathPlugins['42'].manifest._versionBlocked === true);
    assert.equal(await page.evaluate(() => window.__korvathPlugins['42'].client), null);
    await page.evaluate(() => { window.__korvathLayout = null; });
  });

  test('disabled plugins keep their entry without running; the others still get GMCP', async () => {
    await page.evaluate(async () => {
      const settings = await window.__SHELL__.core.invoke('get_settings');
      settings.disabled_plugins = ['c-first'];
      await window.__SHELL__.core.invoke('save_settings', { newSettings: settings });
    });
    await page.reload({ waitUntil: 'load' });
    await waitForPlugins(page, LISTED);
    const state = await host((h) => {
      const entry = window.__korvathPlugins['c-first'];
      const seen = [];
      window.__korvathPlugins['odd"id]'].client.on('gmcp', ({ module }) => seen.push(module));
      h.dispatchGmcpEvent('room.info', { short: 'Well' });
      return {
        disabled: entry._disabled,
        marked: entry.manifest._disabled,
        client: entry.client,
        ran: window.pluginLog.includes('c-first v2'),
        panels: document.querySelectorAll('[data-plugin-panel="c-first"]').length,
        seen,
        oddRoom: (({ name, short }) => ({ name, short }))(window.__korvathPlugins['odd"id]'].client.room),
      };
    });
    // The room the session is in came with the reloaded page's replay.
    assert.deepEqual(state, {
      disabled: true,
      marked: true,
      client: null,
      ran: false,
      panels: 0,
      seen: ['room.info'],
      oddRoom: { name: 'The Village Square', short: 'Well' },
    });
    // The rewritten manifests of c-first and 42 have no load_order any more: the listing moved them.
    const listing = await page.evaluate(async () => (await window.__SHELL__.core.invoke('get_plugins'))
      .filter((m) => !m.builtin).map((m) => m.id));
    assert.deepEqual(listing, ['42', 'c-first', 'b-second', 'a-syntax', 'odd"id]', 'needs-newer']);
    assert.deepEqual(await registryIds(page), listing);
    const before = consoleLog.messages.length;
    writePluginFile(session.korvath.dataDir, 'c-first', 'index.js', "(window.pluginLog ??= []).push('c-first v3');\n");
    writePluginFile(session.korvath.dataDir, 'odd"id]', 'index.js', "(window.pluginLog ??= []).push('odd v3');\n");
    await page.waitForFunction(() => window.pluginLog.includes('odd v3'));
    assert.equal(await page.evaluate(() => window.pluginLog.includes('c-first v3')), false);
    assert.ok(!consoleLog.messages.slice(before).some((m) => m.text.includes('[c-first] hot reloaded')));
  });

  test('GMCP "__proto__" stays a field; a plugin that starts while connected gets each package\'s last message', async () => {
    const odd = 'odd"id]';
    await typeCommand(page, 'gmcp room.info {"__proto__":{"polluted":1},"name":"Proto Hall"}');
    await page.waitForFunction((id) => window.__korvathPlugins[id].client.room.name === 'Proto Hall', odd);
    const room = await page.evaluate((id) => {
      const cache = window.__korvathPlugins[id].client.room;
      return {
        polluted: cache.polluted ?? null,
        plainPrototype: Object.getPrototypeOf(cache) === Object.prototype,
        field: Object.getOwnPropertyDescriptor(cache, '__proto__')?.value,
        anyObject: ({}).polluted ?? null,
      };
    }, odd);
    assert.deepEqual(room, { polluted: null, plainPrototype: true, field: { polluted: 1 }, anyObject: null });

    writePluginFile(session.korvath.dataDir, odd, 'index.js', `window.oddStart = { room: { ...client.room }, char: { ...client.char }, seen: [] };
client.on('gmcp', ({ module, data }) => window.oddStart.seen.push([module, data.name ?? null]));
`);
    await page.waitForFunction(() => window.oddStart?.seen.length > 0);
    const start = await page.evaluate(() => window.oddStart);
    assert.equal(start.room.name, 'Proto Hall');
    assert.equal(start.char.name, 'Secretive');
    assert.ok(start.char.hp > 0, JSON.stringify(start.char));
    const modules = start.seen.map(([module]) => module);
    for (const module of ['char.info', 'char.vitals', 'room.info']) assert.ok(modules.includes(module), modules.join(','));
    assert.deepEqual(start.seen.filter(([module]) => module === 'room.info'), [['room.info', 'Proto Hall']]);
  });

  test('a reloaded or disabled plugin\'s old client changes nothing; dispatch passes over disabled entries', async () => {
    const result = await host(async (h) => {
      const id = 'odd"id]';
      const entry = window.__korvathPlugins[id];
      window.oldFired = [];
      const fire = (what) => () => window.oldFired.push(what);
      const registerThrough = (client) => {
        client.on('line', fire('line'));
        client.intercept.incoming(() => null);
        client.intercept.outgoing(() => null);
        client.triggers.create({ pattern: '', action: fire('trigger') });
        client.timers.create({ interval: 5, repeat: true, action: fire('timer') });
        client.contextActions.register({ type: 'old-kind', label: 'Old', handler: fire('menu') }).remove();
        client.contextActions.register({ type: 'old-kind', label: 'Old', handler: fire('menu') });
        client.registerFunction('oldFunction', fire('runscript'));
        client.bus.subscribe('old-topic', fire('bus'));
        client.panels.addTitlebarButton({ id: 'old' });
        client.panels.register({ html: '<p class="old-panel">old</p>' });
      };
      const lists = () => [
        entry.eventHandlers.line, entry.interceptors.incoming, entry.interceptors.outgoing, entry.triggers,
        entry.timers, entry.contextActions, Object.keys(entry.registeredFunctions),
        Object.keys(entry.busSubscriptions), entry.titlebarButtons,
      ].map((list) => list.length);

      const ended = entry.client;
      await h.reloadPlugin(id);
      const running = lists();
      registerThrough(ended);
      const afterReload = lists();
      const current = entry.client;
      h.unloadPlugin(id);
      registerThrough(current);
      const afterDisable = lists();
      // What an old client may have put in the entry before now is passed over too.
      entry.interceptors.incoming.push(() => null);
      entry.eventHandlers.line.push(fire('left line'));

      const line = h.runIncomingInterceptors({ text: 'a line', segments: [] });
      const command = h.runOutgoingInterceptors('look');
      h.dispatchLineEvent('a line', []);
      h.dispatchGmcpEvent('room.info', { name: 'Elsewhere' });
      h.dispatchRunScript('oldFunction');
      current.bus.publish('old-topic', 1);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return {
        running,
        afterReload,
        afterDisable,
        line,
        command,
        fired: window.oldFired,
        menu: h.getContextActions('old-kind').length,
        panels: document.querySelectorAll('.old-panel').length,
        buttons: document.querySelectorAll('[data-titlebar-btn$="::old"]').length,
      };
    });
    assert.deepEqual(result.afterReload, result.running);
    assert.deepEqual(result.afterDisable, [0, 0, 0, 0, 0, 0, 0, 0, 0]);
    assert.deepEqual(result.line, { text: 'a line', segments: [] });
    assert.equal(result.command, 'look');
    assert.deepEqual(result.fired, []);
    assert.equal(result.menu, 0);
    assert.equal(result.panels, 0);
    assert.equal(result.buttons, 0);
  });
});
