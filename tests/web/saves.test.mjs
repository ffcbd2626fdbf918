// Saves in the browser: a reload brings the progress back, and a browser killed in the
// middle of play leaves storage at one moment (every record of one commit).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {serve, launch, open, hook, saveFiles, tempDir, watchdog} from './lib.mjs';
import {play, FIRST_MINUTES} from './play.mjs';

const SEED = 11;
const TITLE_TAP = [['frames', 120], ['at', 360, 1140], ['frames', 300]];
const click = (page) => (x, y) => page.mouse.click(x, y);

function profileDir(t) {
  const dir = tempDir('shop-web-saves-');
  t.after(() => fs.rmSync(dir, {recursive: true, force: true}));
  return dir;
}

test('a reload brings the progress back', {timeout: 180000}, async (t) => {
  watchdog(t, 150000);
  const site = await serve(t);
  const profile = profileDir(t);
  const url = `${site.url}?test&seed=${SEED}&nosw`;
  let first = await launch(t, {profile});
  let page = await open(first.browser, url);
  await play(page, FIRST_MINUTES, click(page));
  await hook.saved(page);
  const before = await hook.dump(page);
  const files = await saveFiles(page);
  assert.ok(Object.keys(files).some((f) => f.endsWith('/playerData.json')), 'the records are in the save folder');
  await first.stop();

  const second = await launch(t, {profile});
  page = await open(second.browser, url);
  // What the page reads back before the game has run a frame is what was there at the close.
  const back = await saveFiles(page);
  for (const [name, text] of Object.entries(files))
    if (!name.endsWith('prefs.json')) assert.equal(back[name], text, `${name} came back as it was`);
  await play(page, TITLE_TAP, click(page));
  const after = await hook.dump(page);
  assert.equal(after.scene, 'Proto1');
  assert.deepEqual(after.MarketData.tableLevel, before.MarketData.tableLevel);
  assert.equal(after.PlayerData.tutorial, before.PlayerData.tutorial);
  assert.ok(after.PlayerData.coin >= before.PlayerData.coin, 'the coins came back');
  assert.equal(after.run.saveDamaged, false);
  assert.deepEqual(page.errors, []);
});

test('a browser killed mid-play leaves one consistent moment', {timeout: 180000}, async (t) => {
  watchdog(t, 150000);
  const site = await serve(t);
  const profile = profileDir(t);
  const url = `${site.url}?test&seed=${SEED}&nosw`;
  const first = await launch(t, {profile});
  let page = await open(first.browser, url);
  await play(page, FIRST_MINUTES.slice(0, 12), click(page));
  await hook.saved(page);
  // The game plays on while eight check files are committed together again and again.
  await page.evaluate(() => {
    let n = 0;
    setInterval(() => { SHOP.module._shop_debug_check_commit(++n); SHOP.module._shop_debug_frames(5); }, 4);
  });
  await page.waitForFunction(() => SHOP.syncs > 20, {timeout: 30000});
  await new Promise((r) => setTimeout(r, 300 + Math.floor(Math.random() * 700)));
  first.browser.process().kill('SIGKILL');
  const proc = first.browser.process();
  await new Promise((r) => (proc.exitCode !== null || proc.signalCode !== null ? r() : proc.once('exit', r)));

  const second = await launch(t, {profile});
  page = await open(second.browser, url);
  const values = await page.evaluate(() => {
    const m = SHOP.module, p = m._shop_debug_check_read(), s = m.UTF8ToString(p);
    m._free(p);
    return s.trim().split('\n');
  });
  assert.equal(values.length, 8);
  assert.ok(values.every((v) => v === values[0]) && Number(values[0]) > 0,
            'all eight files hold the same commit: ' + values.join(' '));
  await play(page, TITLE_TAP, click(page));
  const state = await hook.dump(page);
  assert.equal(state.scene, 'Proto1');
  assert.equal(state.run.saveDamaged, false);
  assert.ok(state.MarketData.totOpenGoal >= 1, 'the stand opened before the kill is still open');
  assert.deepEqual(page.errors, []);
});
