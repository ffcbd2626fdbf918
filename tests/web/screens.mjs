// Screenshots of the browser build (not a test): the title, the tutorial, the three rooms and
// each menu's popup, at a phone's 360x800 (pixel ratio 3) and a large 1080x1920 page, taken
// with taps through the page's test hook build. Look at each one.
//   node tests/web/screens.mjs [OUT_DIR]     (after scripts/web.sh --build-only --test-hook)
import fs from 'node:fs';
import path from 'node:path';
import {serve, launch, open, hook} from './lib.mjs';
import {play} from './play.mjs';

const out = path.resolve(process.argv[2] || 'out/web-screens');
fs.mkdirSync(out, {recursive: true});
const cleanups = [];
const t = {after: (f) => cleanups.push(f)};
const ENTER = [['frames', 120], ['at', 360, 1140], ['frames', 150]];
const POPUPS = [
  ['20_popup_goods', 'GoodsMenuButton'], ['21_popup_staff', 'EmplsMenuButton'],
  ['22_popup_stands_furniture', 'TableMenuButton'], ['23_popup_event', 'EventMenuButton'],
  ['24_popup_shop', 'ShopButton'], ['25_popup_quest', 'QuestButton'], ['26_popup_settings', 'SettingButton'],
  ['29_popup_table_check', 'TableCheckButton'],
];

try {
  const site = await serve(t);
  for (const [label, width, height, dpr] of [['360x800', 360, 800, 3], ['1080x1920', 1080, 1920, 1]]) {
    const {browser, stop} = await launch(t, {width, height, dpr, touch: width < 500});
    const page = await open(browser, `${site.url}?test&seed=1&nosw`);
    const tap = width < 500 ? (x, y) => page.touchscreen.tap(x, y) : (x, y) => page.mouse.click(x, y);
    const shot = async (name) => {
      await hook.frames(page, 2);
      await page.screenshot({path: path.join(out, `${label}_${name}.png`)});
    };
    const back = async () => { await page.keyboard.press('Escape'); await hook.frames(page, 30); };
    await hook.frames(page, 3);
    await shot('00_title');
    await play(page, ENTER, tap);
    await shot('02_tutorial_page1');
    await play(page, ['TutorialNext', 'TutorialNext', 'TutorialNext'], tap);
    await shot('03_tutorial_last_page');
    await play(page, ['TutorialNext'], tap);
    await shot('10_room_shop_floor');
    await play(page, ['LeftBuuton', ['frames', 20]], tap);
    await shot('11_room_warehouse');
    await play(page, ['RightBuuton', ['frames', 15], 'RightBuuton', ['frames', 20]], tap);
    await shot('12_room_workshop');
    await play(page, ['LeftBuuton', ['frames', 20]], tap);
    for (const [name, button] of POPUPS) {
      if (!(await hook.where(page, button))) { console.log(`skipped ${name}: no ${button}`); continue; }
      await play(page, [button], tap);
      await shot(name);
      await back();
    }
    await back();
    await shot('28_popup_quit');
    await stop();
  }
  console.log('screenshots in ' + out);
} finally {
  for (const f of cleanups.reverse()) await f();
}
