// The game that scripts/run starts, played as a player would: a profile with a stored password
// logs in by itself, and a vitals rule of that profile fires when the character gets hurt.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import {
  call, openConnectionSession, outputMark, profileRecord, reloadPage, waitForLine,
} from './connection_session.mjs';
import { outputTexts, typeCommand } from './output_session.mjs';

const WARNING = 'Rowan is below 95% health!';

describe('the sample game as scripts/run starts it', { timeout: 120000 }, () => {
  let session;
  let page;

  before(async () => {
    session = await openConnectionSession({ record: false });
    page = session.page;
  });

  after(async () => {
    await session?.close();
  });

  test('automatic login completes and a vitals rule fires on hurt', async () => {
    const id = randomUUID();
    await call(page, 'save_profile', {
      profile: profileRecord({
        id,
        name: 'Sample game',
        port: session.game.port,
        auto_login: true,
        character_name: 'Rowan',
        vitals_triggers: [{
          id: randomUUID(),
          name: 'Hurt',
          field: 'HP',
          comparison: 'LessThan',
          value: 95,
          is_percentage: true,
          enabled: true,
          actions: [{ type: 'LocalMessage', message: WARNING }],
          cooldown_secs: 0,
        }],
      }),
    });
    await call(page, 'store_password', { profileId: id, password: 'rowan-secret' });
    await call(page, 'load_profile', { id });
    await reloadPage(page);
    await page.waitForFunction((i) => document.getElementById('profile-select').value === i, id);

    const mark = await outputMark(page);
    await page.click('#connect-btn');
    await waitForLine(page, 'Auto-login: Complete.', mark, { exact: true });
    await waitForLine(page, 'Welcome to Korvath Village, Rowan!', mark);
    await waitForLine(page, 'HP:100/100 GP:50/50>', mark);
    assert.ok(!(await outputTexts(page)).some((t) => t.includes('rowan-secret')));

    const hurt = await outputMark(page);
    await typeCommand(page, 'hurt');
    await waitForLine(page, 'You stub your toe and lose 10 hit points.', hurt);
    await waitForLine(page, WARNING, hurt, { exact: true });
    const texts = (await outputTexts(page)).slice(mark);
    assert.equal(texts.filter((t) => t === WARNING).length, 1, 'full health at login fires nothing');
    assert.deepEqual(session.errors, []);
  });
});
