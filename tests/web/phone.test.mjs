// A phone-sized page with touch: a tap reaches the game once, the page never scrolls
// or zooms, and the back gesture closes the open popup instead of leaving the game.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {serve, launch, open, hook, toPage, watchdog} from './lib.mjs';
import {play} from './play.mjs';

test('on a phone a tap is one tap, nothing scrolls, and back closes the popup', {timeout: 120000}, async (t) => {
  watchdog(t, 90000);
  const site = await serve(t);
  const {browser} = await launch(t, {width: 360, height: 800, dpr: 3, touch: true});
  const page = await open(browser, `${site.url}?test&seed=3&nosw`);
  const tap = (x, y) => page.touchscreen.tap(x, y);
  await play(page, [['frames', 120], ['at', 360, 1140], ['frames', 300], 'TutorialNext', 'TutorialNext',
                    'TutorialNext', 'TutorialNext'], tap);

  // One tap on the stands button: one press, one release, and its popup opens.
  const edges = await page.evaluate(() => ({...SHOP.edges}));
  await play(page, ['TableMenuButton'], tap);
  const now = await page.evaluate(() => ({...SHOP.edges}));
  assert.deepEqual({down: now.down - edges.down, up: now.up - edges.up}, {down: 1, up: 1});
  assert.ok(await hook.where(page, 'PopupTablesClose'), 'the stands popup is open');

  // A swipe and a pinch-like drag move nothing on the page.
  const [x, y] = await toPage(page, 360, 900);
  await page.touchscreen.touchStart(x, y);
  await page.touchscreen.touchMove(x, y - 300);
  await page.touchscreen.touchEnd();
  await hook.frames(page, 10);
  const view = await page.evaluate(() => ({scrollX, scrollY, scale: visualViewport.scale,
                                           top: document.scrollingElement.scrollTop}));
  assert.deepEqual(view, {scrollX: 0, scrollY: 0, scale: 1, top: 0});
  assert.ok(await hook.where(page, 'PopupTablesClose'), 'the swipe closed nothing');
  if (process.env.SHOP_WEB_SHOTS) await page.screenshot({path: process.env.SHOP_WEB_SHOTS + '/phone-stands.png'});

  // The back gesture: the popup closes, the page stays.
  const before = page.url();
  await page.goBack({timeout: 5000}).catch(() => null);
  await hook.frames(page, 30);
  assert.equal(page.url(), before);
  assert.equal(await page.evaluate(() => SHOP.started === true), true);
  assert.equal(await hook.where(page, 'PopupTablesClose'), null, 'the stands popup is closed');
  const state = await hook.dump(page);
  assert.equal(state.run.PopupOn, false);
  assert.deepEqual(page.errors, []);
});
