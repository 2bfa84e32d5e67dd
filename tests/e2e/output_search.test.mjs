// Output search against lines from the sample game: opening and closing, marked matches with
// the newest active, stepping with wrap-around, the counter, the output left as it was, and a
// search right after a flood.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { connectAndLogin, openSession, typeCommand, waitForOutput } from './output_session.mjs';

describe('output search', { timeout: 120000 }, () => {
  let session;
  let page;

  const counter = () => page.textContent('#output-search-count');
  const activeHit = () => page.$$eval('#game-output mark.search-hit', (marks) => ({
    index: marks.findIndex((m) => m.classList.contains('search-hit-active')),
    actives: marks.filter((m) => m.classList.contains('search-hit-active')).length,
  }));
  // Clears the field first, so the wait below sees this query's result and not the last one.
  const search = async (query) => {
    await page.fill('#output-search-input', '');
    await page.waitForFunction(() => document.getElementById('output-search-count').textContent === '');
    await page.fill('#output-search-input', query);
    await page.waitForFunction((q) => {
      const count = document.getElementById('output-search-count').textContent;
      return document.getElementById('output-search-input').value === q && count !== '';
    }, query);
  };

  before(async () => {
    session = await openSession();
    page = session.page;
    await connectAndLogin(session, 'Seeker');
    for (const text of ['needle one', 'Needle two', 'a NEEDLE and a needle']) {
      await typeCommand(page, `echo ${text}`);
      await waitForOutput(page, text);
    }
  });

  after(async () => {
    await session?.close();
  });

  test('Ctrl+F opens an empty bar with the focus in its field; Ctrl+Shift+F does not', async () => {
    await page.keyboard.press('Control+Shift+F');
    assert.equal(await page.isHidden('#output-search-bar'), true);
    await page.keyboard.press('Control+f');
    assert.equal(await page.isVisible('#output-search-bar'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'output-search-input');
    assert.equal(await page.inputValue('#output-search-input'), '');
    assert.equal(await counter(), '');
  });

  test('every occurrence is marked without regard to case, the newest one active', async () => {
    await search('needle');
    const marks = await page.$$eval('#game-output mark.search-hit', (m) => m.map((x) => x.textContent));
    assert.deepEqual(marks, ['needle', 'Needle', 'NEEDLE', 'needle']);
    assert.equal(await counter(), '4 of 4');
    assert.deepEqual(await activeHit(), { index: 3, actives: 1 });
  });

  test('Enter and Shift+Enter step through the matches and wrap at both ends', async () => {
    await page.press('#output-search-input', 'Enter');
    assert.equal(await counter(), '1 of 4');
    assert.deepEqual(await activeHit(), { index: 0, actives: 1 });
    await page.press('#output-search-input', 'Shift+Enter');
    assert.equal(await counter(), '4 of 4');
    await page.click('#output-search-prev');
    assert.equal(await counter(), '3 of 4');
    await page.click('#output-search-next');
    assert.equal(await counter(), '4 of 4');
  });

  test('text split across differently styled parts of a line is not found', async () => {
    await search('cobblestones ring');
    assert.equal(await counter(), 'No matches');
    assert.equal(await page.$$eval('#game-output mark', (m) => m.length), 0);
    await search('cobblestones');
    assert.match(await counter(), /^\d+ of \d+$/);
  });

  test('opening again keeps and selects the query; Escape closes and restores the output', async () => {
    const snapshot = () => page.$eval('#game-output', (o) => ({
      html: o.innerHTML,
      marks: o.querySelectorAll('mark').length,
      // Spans whose text was split into several nodes and not joined again.
      split: [...o.querySelectorAll('span')].filter((s) => s.childNodes.length > 1).length,
    }));
    await page.press('#output-search-input', 'Escape');
    const unmarked = await snapshot();
    assert.equal(unmarked.marks, 0);
    assert.equal(unmarked.split, 0);

    await page.keyboard.press('Control+f');
    await search('needle');
    await page.focus('#command-input');
    await page.keyboard.press('Control+f');
    assert.equal(await page.inputValue('#output-search-input'), 'needle');
    assert.deepEqual(await page.$eval('#output-search-input', (i) => [i.selectionStart, i.selectionEnd]), [0, 6]);
    assert.equal(await counter(), '4 of 4');

    await page.press('#output-search-input', 'Escape');
    assert.equal(await page.isHidden('#output-search-bar'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'command-input');
    assert.deepEqual(await snapshot(), unmarked);
  });

  test('Escape outside the field closes only an open bar', async () => {
    await page.keyboard.press('Control+f');
    await search('needle');
    await page.focus('#command-input');
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#output-search-bar'), true);
    assert.equal(await page.$$eval('#game-output mark', (m) => m.length), 0);
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#output-search-bar'), true);
  });

  test('right after a flood every line is searched, and jumping to an old one stops following', async () => {
    await typeCommand(page, 'flood 3000');
    await waitForOutput(page, 'Flood line 3000 of 3000:');
    await page.keyboard.press('Control+f');
    await search('line 1234 of 3000:');
    assert.equal(await counter(), '1 of 1');
    await page.waitForSelector('#scroll-to-bottom', { state: 'visible' });
    await page.waitForFunction(() => {
      const o = document.getElementById('game-output');
      const hit = o.querySelector('mark.search-hit-active').getBoundingClientRect();
      const box = o.getBoundingClientRect();
      return hit.top >= box.top && hit.bottom <= box.bottom;
    });
    await page.keyboard.press('Escape');
    await page.click('#scroll-to-bottom');
    assert.equal(await page.isHidden('#scroll-to-bottom'), true);
    assert.deepEqual(session.errors, []);
  });
});
