// The first minutes played by taps on the page's canvas (title, tutorial, first stand,
// first order, a coin pile), then the state read back through the test hook must match
// the desktop build playing the same taps with the same seed, record by record.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {serve, launch, open, hook, runDesktop, watchdog} from './lib.mjs';
import {play, differences, FIRST_MINUTES, COLLECT} from './play.mjs';

const SEED = 7;

test('the first minutes by taps match the desktop build record by record', {timeout: 240000}, async (t) => {
  watchdog(t, 210000);
  const site = await serve(t);
  const {browser} = await launch(t);
  const page = await open(browser, `${site.url}?test&seed=${SEED}&nosw`);
  const click = (x, y) => page.mouse.click(x, y);
  let script = await play(page, FIRST_MINUTES, click);
  const before = await hook.dump(page);
  script += await play(page, COLLECT, click);
  const web = await hook.dump(page);
  assert.equal(web.scene, 'Proto1');
  assert.ok(web.MarketData.totOpenGoal >= 1, 'the first stand is open');
  assert.ok(web.PlayerData.coin > before.PlayerData.coin, 'the pile tapped was collected');
  const desktop = runDesktop(script, SEED);
  assert.deepEqual(page.errors, []);
  // The one intended difference: a page has no backup server unless its build names one.
  assert.equal(web.run.uri, '');
  delete web.run.uri;
  delete desktop.run.uri;
  const diff = differences(desktop, web);
  assert.deepEqual(diff, [], 'web differs from desktop:\n' + diff.join('\n'));
});
