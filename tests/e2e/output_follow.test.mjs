// Following the newest line against the sample game: bursts of lines with the view at the end
// keep it there, and only a scroll the player makes (wheel, keys, PageUp in the command line)
// pauses following until the player returns to the end.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  connectAndLogin, joinAsPlayer, openSession, typeCommand, waitForOutput,
} from './output_session.mjs';

const BURST_LINES = 10000;
const BURST_RUNS = 20;

describe('following the newest line', { timeout: 600000 }, () => {
  let session;
  let page;
  let ann;

  const atEnd = () => page.$eval('#game-output', (o) => o.scrollTop + o.clientHeight >= o.scrollHeight - 20);
  const waitAtEnd = () => page.waitForFunction(() => {
    const o = document.getElementById('game-output');
    return o.scrollTop + o.clientHeight >= o.scrollHeight - 20;
  }, null, { timeout: 10000 });
  const jumpHidden = () => page.isHidden('#scroll-to-bottom');
  const scrollTop = () => page.$eval('#game-output', (o) => o.scrollTop);
  // What the player sees: the line at the top of the view and how far into the view it starts.
  const topLine = () => page.$eval('#game-output', (o) => {
    const box = o.getBoundingClientRect();
    const line = document.elementFromPoint(box.left + 20, box.top + 12).closest('.game-line');
    return { text: line.textContent, at: line.getBoundingClientRect().top - box.top };
  });
  // The view shows the same line at the same place, to a pixel (line heights are fractional).
  const assertSameView = (now, before) => {
    assert.equal(now.text, before.text);
    assert.ok(Math.abs(now.at - before.at) <= 1, `the line moved from ${before.at} to ${now.at}`);
  };
  const twoFrames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  // Has another player say something, so that new lines arrive without the player sending:
  // the saying, then this player's prompt, which is the last line the game sends for it.
  const lineFromElsewhere = async (text) => {
    ann.send(`say ${text}`);
    await waitForOutput(page, `Ann says: ${text}`);
    await page.waitForFunction(() => /^HP:\d+\/\d+ GP:\d+\/\d+> $/.test(
      document.getElementById('game-output').lastElementChild.lastElementChild.textContent));
    await twoFrames();
  };

  before(async () => {
    session = await openSession();
    page = session.page;
    await connectAndLogin(session, 'Follower');
    ann = await joinAsPlayer(session.game.port, 'Ann');
    await waitForOutput(page, 'Ann arrives.');
    await typeCommand(page, 'flood 300');
    await waitForOutput(page, 'Flood line 300 of 300');
    await waitAtEnd();
  });

  after(async () => {
    ann?.close();
    await session?.close();
  });

  test(`a burst of ${BURST_LINES} lines with the view at the end ends at the end, ${BURST_RUNS} times of ${BURST_RUNS}`, async () => {
    for (let run = 1; run <= BURST_RUNS; run++) {
      // Records whether "Jump to latest" ever showed during the burst: nobody scrolls here.
      await page.evaluate(() => {
        const button = document.getElementById('scroll-to-bottom');
        window.jumpShown = !button.classList.contains('hidden');
        window.jumpWatch?.disconnect();
        window.jumpWatch = new MutationObserver(() => {
          if (!button.classList.contains('hidden')) window.jumpShown = true;
        });
        window.jumpWatch.observe(button, { attributes: true, attributeFilter: ['class'] });
      });
      // A different length each run, so the last line of an earlier run is never taken for it.
      const lines = BURST_LINES + run;
      await typeCommand(page, `flood ${lines}`);
      await waitForOutput(page, `Flood line ${lines} of ${lines}:`, { timeout: 120000 });
      const ended = await waitAtEnd().then(() => true, () => false);
      const state = await page.evaluate(() => {
        const o = document.getElementById('game-output');
        return { jumpShown: window.jumpShown, position: `${o.scrollTop} + ${o.clientHeight} of ${o.scrollHeight}` };
      });
      assert.deepEqual({ ended, jumpShown: state.jumpShown }, { ended: true, jumpShown: false },
        `run ${run}: the view ended at ${state.position}`);
    }
    assert.deepEqual(session.errors, []);
  });

  test('the wheel pauses following; new lines leave the view alone until Jump to latest', async () => {
    await page.hover('#game-output');
    await page.mouse.wheel(0, -600);
    await page.waitForSelector('#scroll-to-bottom', { state: 'visible' });
    await page.waitForFunction(() => {
      const o = document.getElementById('game-output');
      return o.scrollTop + o.clientHeight < o.scrollHeight - 20;
    });
    await twoFrames();
    const seen = await topLine();
    await lineFromElsewhere('while you read');
    assertSameView(await topLine(), seen);
    assert.equal(await jumpHidden(), false);

    await page.click('#scroll-to-bottom');
    await waitAtEnd();
    assert.equal(await jumpHidden(), true);
    await lineFromElsewhere('back at the end');
    assert.equal(await atEnd(), true);
  });

  test('wheeling back down to the end resumes following', async () => {
    await page.hover('#game-output');
    await page.mouse.wheel(0, -400);
    await page.waitForSelector('#scroll-to-bottom', { state: 'visible' });
    await page.mouse.wheel(0, 5000);
    await page.waitForSelector('#scroll-to-bottom', { state: 'hidden' });
    await lineFromElsewhere('following again');
    assert.equal(await atEnd(), true);
  });

  test('PageUp and PageDown in the command line scroll the output a page at a time', async () => {
    await page.focus('#command-input');
    const height = await page.$eval('#game-output', (o) => o.clientHeight);
    const endTop = await scrollTop();
    await page.keyboard.press('PageUp');
    await page.waitForSelector('#scroll-to-bottom', { state: 'visible' });
    const afterOne = await scrollTop();
    assert.ok(endTop - afterOne > height / 2 && endTop - afterOne <= height, `PageUp moved ${endTop - afterOne} px of ${height}`);
    await page.keyboard.press('Shift+PageUp');
    assert.ok(await scrollTop() < afterOne);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'command-input');

    const seen = await topLine();
    const top = await scrollTop();
    await lineFromElsewhere('paged away');
    assertSameView(await topLine(), seen);

    await page.keyboard.press('PageDown');
    assert.ok(await scrollTop() > top);
    await page.keyboard.press('Shift+PageDown');
    await page.keyboard.press('PageDown');
    await page.waitForSelector('#scroll-to-bottom', { state: 'hidden' });
    assert.equal(await atEnd(), true);
    await lineFromElsewhere('paged back');
    assert.equal(await atEnd(), true);
    assert.deepEqual(session.errors, []);
  });
});
