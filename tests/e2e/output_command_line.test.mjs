// The command line against the sample game: sending, history, local echo, the password typed
// while the game has echo off, plugins' outgoing interceptors, tab completion with its stored
// dictionary, and typing anywhere on the page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  commandInputType, connect, connectAndLogin, openSession, outputTexts, typeCommand, waitForOutput,
  waitForSent,
} from './output_session.mjs';

const PASSWORD = 'pw-Secret-42';

describe('command line', { timeout: 240000 }, () => {
  let session;
  let page;

  const historyUp = async (times = 1) => {
    for (let i = 0; i < times; i++) await page.press('#command-input', 'ArrowUp');
    return page.inputValue('#command-input');
  };
  const historyDown = async () => {
    await page.press('#command-input', 'ArrowDown');
    return page.inputValue('#command-input');
  };
  // Leaves history browsing with an empty command line.
  const leaveHistory = async () => {
    await page.fill('#command-input', 'x');
    await page.press('#command-input', 'Enter');
    await page.fill('#command-input', '');
  };

  before(async () => {
    session = await openSession();
    page = session.page;
    // A plugin's outgoing interceptor that records every text it is given.
    await page.evaluate(() => {
      window.seenByInterceptor = [];
      window.__korvathPlugins.recorder = {
        interceptors: {
          incoming: [],
          outgoing: [(command) => {
            window.seenByInterceptor.push(command);
            if (command === 'say original') return 'say replaced';
            if (command === 'say blocked') return null;
            return undefined;
          }],
        },
      };
    });
    await connectAndLogin(session, 'Tester', PASSWORD);
  });

  after(async () => {
    await session?.close();
  });

  test('the password typed while the game has echo off is sent but kept from everything else', async () => {
    assert.ok(session.game.sent().includes(`${PASSWORD}\r\n`));
    assert.equal(await commandInputType(page), 'text');
    assert.ok(!(await outputTexts(page)).some((t) => t.includes(PASSWORD)));
    const seen = await page.evaluate(() => window.seenByInterceptor);
    assert.ok(seen.includes('Tester'));
    assert.ok(!seen.includes(PASSWORD));
    assert.equal(await historyUp(), 'Tester');
    assert.equal(await historyUp(), 'Tester');
    assert.equal(await historyDown(), '');
  });

  test('Enter sends the line as typed and clears the command line', async () => {
    await typeCommand(page, 'say hello there');
    await waitForOutput(page, 'You say: hello there');
    assert.equal(await page.inputValue('#command-input'), '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'command-input');
  });

  test('history is newest first and skips a repeat of the newest entry', async () => {
    for (const line of ['say one', 'say one', 'say two', 'say one']) await typeCommand(page, line);
    await waitForOutput(page, 'You say: two');
    assert.equal(await historyUp(), 'say one');
    assert.equal(await historyUp(), 'say two');
    assert.equal(await historyUp(), 'say one');
    assert.equal(await historyUp(), 'say hello there');
    assert.equal(await historyDown(), 'say one');
    assert.equal(await historyDown(), 'say two');
    assert.equal(await historyDown(), 'say one');
    assert.equal(await historyDown(), '');
  });

  test('an empty line is sent but neither remembered nor echoed', async () => {
    const linesBefore = (await outputTexts(page)).length;
    const sentBefore = session.game.sent().length;
    await page.press('#command-input', 'Enter');
    const start = Date.now();
    while (session.game.sent().length < sentBefore + 2 && Date.now() - start < 10000) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal(session.game.sent().slice(sentBefore), '\r\n');
    assert.equal(await historyUp(), 'say one');
    await historyDown();
    const added = (await outputTexts(page)).slice(linesBefore);
    assert.ok(added.every((t) => t.startsWith('HP:')), `unexpected lines: ${JSON.stringify(added)}`);
  });

  test('#echo text is shown as a local line and not sent to the game', async () => {
    await typeCommand(page, '#echo only on this screen');
    await waitForOutput(page, 'only on this screen');
    const line = await page.evaluate(() => {
      const el = [...document.querySelectorAll('#game-output .game-line')]
        .findLast((l) => l.textContent === 'only on this screen');
      return el.className;
    });
    assert.equal(line, 'game-line system-message');
    assert.ok(!session.game.sent().includes('only on this screen'));
  });

  test('outgoing interceptors replace or suppress typed lines; menu clicks bypass them', async () => {
    await typeCommand(page, 'say original');
    await waitForOutput(page, 'You say: replaced');
    await typeCommand(page, 'say blocked');
    await typeCommand(page, 'say after the block');
    await waitForOutput(page, 'You say: after the block');
    assert.ok(!session.game.sent().includes('say blocked'));

    await page.evaluate(() => { window.seenByInterceptor = []; });
    await page.locator('#game-output .mxp-living', { hasText: 'a town crier' }).last().click();
    await page.locator('#player-context-menu .ctx-item', { hasText: 'Consider' }).click();
    await waitForSent(session.game, 'consider a town crier');
    assert.deepEqual(await page.evaluate(() => window.seenByInterceptor), []);
  });

  test('the history keeps the newest 200 lines', async () => {
    for (let i = 1; i <= 201; i++) await typeCommand(page, `#echo h${i}`);
    await waitForOutput(page, 'h201');
    assert.equal(await historyUp(200), '#echo h2');
    assert.equal(await historyUp(), '#echo h2');
    await leaveHistory();
  });

  test('Tab completes words seen in the output, newest first, and cycles both ways', async () => {
    await typeCommand(page, 'echo Zorblax waits here');
    await waitForOutput(page, 'Zorblax waits here');
    await typeCommand(page, 'echo Zorbling hops past abc123def');
    await waitForOutput(page, 'Zorbling hops past');

    await page.fill('#command-input', 'look zor');
    const tab = async (key = 'Tab') => {
      await page.press('#command-input', key);
      return page.inputValue('#command-input');
    };
    assert.equal(await tab(), 'look Zorbling');
    assert.equal(await tab(), 'look Zorblax');
    assert.equal(await tab(), 'look Zorbling');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await page.inputValue('#command-input'), 'look Zorblax');

    await page.fill('#command-input', 'zor');
    assert.equal(await tab('Shift+Tab'), 'Zorblax');

    await page.fill('#command-input', 'say ab now');
    await page.$eval('#command-input', (input) => input.setSelectionRange(6, 6));
    assert.equal(await tab(), 'say abc now');
    await page.fill('#command-input', 'de');
    assert.equal(await tab(), 'def');

    await page.fill('#command-input', '');
    assert.equal(await tab(), '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'command-input');
  });

  test('the word dictionary is stored and completes again after a reload', async () => {
    await page.reload({ waitUntil: 'load' });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('korvath-tab-complete-dict')));
    const entry = stored.find((e) => e.k === 'zorblax');
    assert.equal(entry.o, 'Zorblax');
    assert.equal(typeof entry.t, 'number');
    assert.ok(stored.every((e) => !/\d/.test(e.k) && e.k.length >= 3));

    await connect(page, session.game.port);
    await page.waitForFunction(() => !document.getElementById('command-input').disabled);
    await page.fill('#command-input', 'zorbla');
    await page.press('#command-input', 'Tab');
    assert.equal(await page.inputValue('#command-input'), 'Zorblax');
    await page.fill('#command-input', '');
  });

  test('a printable key typed outside a field goes to the command line, but not with a modal open', async () => {
    await page.$eval('#command-input', (input) => input.blur());
    await page.keyboard.press('k');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'command-input');
    assert.equal(await page.inputValue('#command-input'), 'k');

    await page.fill('#command-input', '');
    await page.$eval('#command-input', (input) => input.blur());
    await page.keyboard.press('Control+b');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'command-input');

    await page.evaluate(() => document.getElementById('profile-modal').classList.remove('hidden'));
    await page.keyboard.press('m');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'command-input');
    await page.evaluate(() => document.getElementById('profile-modal').classList.add('hidden'));
    assert.deepEqual(session.errors, []);
  });
});
