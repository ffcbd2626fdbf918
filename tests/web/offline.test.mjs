// Installable and offline: after one visit the service worker has the build, so the game
// starts and plays with the server stopped; a new build replaces the old cache whole.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {SITE, serve, launch, open, hook, tempDir, step, watchdog} from './lib.mjs';
import {play} from './play.mjs';

const TITLE_TAP = [['frames', 120], ['at', 360, 1140], ['frames', 300]];

async function controlled(page) {
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, {timeout: 30000, polling: 200});
}

test('the game starts offline after one visit, and a new build replaces the cache', {timeout: 180000}, async (t) => {
  watchdog(t, 150000);
  // A copy of the site, so a "new build" can be made of it.
  const dir = tempDir('shop-web-site-');
  t.after(() => fs.rmSync(dir, {recursive: true, force: true}));
  fs.cpSync(SITE, dir, {recursive: true});
  const profile = tempDir('shop-web-offline-');
  t.after(() => fs.rmSync(profile, {recursive: true, force: true}));

  step(t, 'first visit');
  let site = await serve(t, dir);
  const {browser} = await launch(t, {profile});
  let page = await open(browser, `${site.url}?test&seed=5`);
  await controlled(page);
  const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
  assert.equal(manifest.orientation, 'portrait');
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512'));
  const url = site.url;
  step(t, 'server stopped: offline start');
  await site.stop();

  page = await open(browser, `${url}?test&seed=5`);
  await play(page, TITLE_TAP, (x, y) => page.mouse.click(x, y));
  assert.equal((await hook.dump(page)).scene, 'Proto1', 'offline, the game reached the shop');
  const oldCaches = await page.evaluate(() => caches.keys());
  assert.equal(oldCaches.length, 1);

  step(t, 'a new build at the same address');
  // A new build: other bytes, another cache name, served again at the same address.
  const sw = path.join(dir, 'sw.js');
  fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/clothes-shop-[0-9a-f]+/, 'clothes-shop-00000000feedbeef'));
  fs.appendFileSync(path.join(dir, 'assets.js'), 'window.SHOP_BUILD_MARK = 2;\n');
  site = await serve(t, dir, Number(new URL(url).port));
  page = await open(browser, `${site.url}?test&seed=5`);
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r && r.update()).catch(() => null));
  step(t, 'waiting for the new cache to replace the old');
  await page.waitForFunction(() => caches.keys().then((k) => k.length === 1 && k[0].endsWith('feedbeef')),
                             {timeout: 30000, polling: 200});
  step(t, 'offline again, on the new build');
  await site.stop();
  page = await open(browser, `${site.url}?test&seed=5`);
  assert.equal(await page.evaluate(() => window.SHOP_BUILD_MARK), 2, 'offline, the new build is the one served');
  assert.deepEqual(page.errors, []);
});
