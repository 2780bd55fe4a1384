// The pad end to end in headless Chromium: the library compiled to
// WebAssembly recognizes what the mouse writes, the group toggles steer it,
// and taught samples live in the browser across a reload until deleted.
import { after, before, beforeEach, afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import {
  candidates, config, openBrowser, openPad, sampleLabels, serve, synthesizedInks, write,
} from './harness.mjs';

const kPadSide = 400;

describe('handwriting pad', () => {
  let server;
  let url;
  let browser;
  let page;
  let inks;  // character -> strokes

  before(async () => {
    assert.ok(config.model, 'no model: build one (scripts/checks/web does)');
    assert.ok(config.orvo, 'no orvo tool to synthesize inks with');
    inks = synthesizedInks('中永３Ａ？０十', 11, kPadSide);
    ({ server, url } = await serve());
    if (config.screenshots) mkdirSync(config.screenshots, { recursive: true });
  });
  after(() => server?.close());

  beforeEach(async () => {
    browser = await openBrowser(url);
    page = browser.page;
    await openPad(page, url);
  });
  afterEach(async () => {
    const { blocked, errors } = browser;
    await browser.close();
    assert.deepEqual(blocked, [], 'the page reached beyond the local server');
    assert.deepEqual(errors, [], 'the page reported errors');
  });

  test('recognizes what is written, best first, for every group', async (t) => {
    // One character of each group, written by mouse from a synthesized ink.
    for (const [character, shown] of [['中', '中'], ['永', '永'], ['３', '３'], ['Ａ', 'Ａ'], ['？', '？']]) {
      await page.click('#clear');
      await write(page, inks.get(character));
      const got = await candidates(page);
      assert.equal(got[0], shown, `wrote ${character}, candidates ${got.join(' ')}`);
      assert.ok(got.length <= 10);
      assert.equal(new Set(got).size, got.length, 'a candidate shown twice');
      if (character === '中' && config.screenshots) {
        await page.screenshot({ path: path.join(config.screenshots, 'pad-recognized.png') });
      }
    }
    // Undo takes back the last stroke only; clear empties the pad and the list.
    await page.click('#clear');
    const strokes = inks.get('中');
    await write(page, strokes);
    await write(page, [[[20, 20], [380, 380]]]);
    await page.click('#undo');
    assert.equal((await candidates(page))[0], '中');
    await page.click('#clear');
    assert.deepEqual(await candidates(page), []);
    t.diagnostic(`model ${config.model}`);
  });

  test('a pen and a finger write as the mouse does', async () => {
    for (const kind of ['pen', 'touch']) {
      await page.click('#clear');
      await write(page, inks.get('中'), kind);
      assert.equal(await page.getAttribute('#pad', 'data-pointer'), kind);
      assert.equal((await candidates(page))[0], '中', kind);
    }
  });

  test('the group toggles choose which groups answer', async () => {
    // A zero, which also looks like letters and marks (the model may read it
    // as ｏ or 。 first: what is checked here is the steering).
    await write(page, inks.get('０'));
    const all = await candidates(page);
    assert.ok(all.includes('０'), `０ is not a candidate: ${all.join(' ')}`);
    const digits = /^[０-９]$/;

    await page.click('#groups button[data-mask="1"]');
    assert.equal(await page.getAttribute('#groups button[data-mask="1"]', 'aria-pressed'), 'false');
    const withoutDigits = await candidates(page);
    assert.ok(withoutDigits.length > 0);
    assert.ok(!withoutDigits.some((c) => digits.test(c)), `digits still answer: ${withoutDigits.join(' ')}`);

    // Only the digits: every candidate is one.
    for (const mask of [1, 2, 4, 8, 32, 64]) await page.click(`#groups button[data-mask="${mask}"]`);
    const onlyDigits = await candidates(page);
    assert.equal(onlyDigits[0], '０');
    assert.ok(onlyDigits.every((c) => digits.test(c)), `not only digits: ${onlyDigits.join(' ')}`);

    // No group at all: no candidate, and the page says why.
    await page.click('#groups button[data-mask="1"]');
    assert.deepEqual(await candidates(page), []);
    assert.match(await page.textContent('#status'), /No candidate/);
  });

  test('teaches samples that survive a reload, exports and deletes them', async () => {
    // A cross, which has look-alikes to pick from; ＋ is one of them, so the
    // model may read it either way (what is checked here is the teaching).
    const cross = inks.get('十');
    await write(page, cross);
    const before = await candidates(page);
    const readAs = before[0];
    assert.ok(before.includes('十'), `十 is not a candidate: ${before.join(' ')}`);
    assert.ok(before.length >= 2, `no second candidate: ${before.join(' ')}`);

    // Clicking a candidate that is not first teaches the ink as it.
    const nth = before[1] === 'ａ' ? 3 : 2;
    const picked = before[nth - 1];
    await page.click(`#candidates li:nth-child(${nth}) button`);
    await page.waitForFunction(() => document.querySelectorAll('#samples li').length === 1);
    assert.deepEqual(await sampleLabels(page), [picked]);
    assert.equal(await page.textContent('#status'),
      `Stored as sample 0 of ${picked} (it was read as ${readAs}, with ${picked} as candidate ${nth})`);
    // The stored sample is the ink itself, so it now wins while samples are used.
    assert.equal((await candidates(page))[0], picked);
    // Taught once more, it is not needed.
    await page.fill('#teach-text', picked);
    await page.click('#teach-form button[type="submit"]');
    await page.waitForFunction(() => /Not needed/.test(document.getElementById('status').textContent));
    assert.equal(await page.textContent('#status'), `Not needed: already recognized as ${picked} first`);
    assert.deepEqual(await sampleLabels(page), [picked]);
    await page.uncheck('#use-samples');
    assert.equal((await candidates(page))[0], readAs);
    await page.check('#use-samples');

    // Typing a character teaches it too; the half-width letter means the
    // full-width one the recognizer holds.
    await page.fill('#teach-text', 'a');
    await page.click('#teach-form button[type="submit"]');
    await page.waitForFunction(() => document.querySelectorAll('#samples li').length === 2);
    assert.deepEqual(await sampleLabels(page), [picked, 'ａ']);

    // A reload finds both in the browser's storage, and they still answer.
    await openPad(page, page.url());
    assert.deepEqual(await sampleLabels(page), [picked, 'ａ']);
    await write(page, cross);
    assert.ok([picked, 'ａ'].includes((await candidates(page))[0]));
    if (config.screenshots) await page.screenshot({ path: path.join(config.screenshots, 'pad-samples.png') });

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
    const lines = readFileSync(await download.path(), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(lines.map((l) => l.label), [picked, 'ａ']);
    assert.equal(lines[0].strokes.length, cross.length);

    await page.click('#samples li:first-child button');
    await page.waitForFunction(() => document.querySelectorAll('#samples li').length === 1);
    assert.deepEqual(await sampleLabels(page), ['ａ']);
    await page.click('#samples li:first-child button');
    await page.waitForFunction(() => document.querySelectorAll('#samples li').length === 0);
    await openPad(page, page.url());
    assert.deepEqual(await sampleLabels(page), []);
    await write(page, cross);
    assert.equal((await candidates(page))[0], readAs);
  });
});
