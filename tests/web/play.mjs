// The scripted first minutes, played by taps at canvas points through real pointer
// events, and the same play as a script for the desktop build.
import assert from 'node:assert/strict';
import {hook, toPage} from './lib.mjs';
export const FIRST_MINUTES = [
  ['frames', 120], ['at', 360, 1140], ['frames', 300],
  'TutorialNext', 'TutorialNext', 'TutorialNext', 'TutorialNext',
  'TableMenuButton', 'TableOffer0', 'MiniPopupBuy', 'PopupTablesClose',
  'GoodsMenuButton', 'GoodsMenu0', 'GoodsBuy0', 'GoodsOrderClose', 'PopupGoodsClose',
  ['frames', 600], ['target', 'TableButton0'], ['frames', 600],
];
export const COLLECT = [['target', 'Coin'], ['frames', 180]];
const SETTLE = 30;  // frames after each tap, for the popup it opened or closed

// Plays `steps` on the page by taps at canvas points; returns the desktop script of the same play.
export async function play(page, steps, tap) {
  const script = [];
  for (const step of steps) {
    const [kind, ...args] = Array.isArray(step) ? step : ['button', step];
    if (kind === 'frames') {
      await hook.frames(page, args[0]);
      script.push(`frames ${args[0]}`);
      continue;
    }
    let at;
    if (kind === 'at') {
      at = args;
    } else if (kind === 'target') {
      // A world object to tap (a stand to restock, a coin pile): waited for, five seconds at a time.
      let targets = [];
      for (let i = 0; i < 24; i++) {
        targets = (await hook.tapTargets(page)).filter((o) => o.name === args[0]);
        if (targets.length) break;
        await hook.frames(page, 300);
        script.push('frames 300');
      }
      assert.ok(targets.length > 0, `nothing named ${args[0]} to tap after two minutes; tap targets: ` +
                JSON.stringify((await hook.tapTargets(page)).map((o) => o.name)));
      at = [targets[0].x, targets[0].y];
    } else {
      at = await hook.where(page, args[0]);
      assert.ok(at, `no shown button named ${args[0]}`);
    }
    const [x, y] = at.map(Math.round);
    await tap(...await toPage(page, x, y));
    await hook.frames(page, 1);
    await hook.frames(page, SETTLE);
    script.push(`tap ${x} ${y}`, `frames ${SETTLE}`);
  }
  return script.join('\n') + '\n';
}

// Differences between two dumps as "record.path: desktop -> web" lines.
export function differences(desktop, web) {
  const out = [];
  const walk = (a, b, where) => {
    if (typeof a === 'number' && typeof b === 'number') {
      if (a !== b) out.push(`${where}: ${a} -> ${b}`);
    } else if (a && b && typeof a === 'object' && typeof b === 'object') {
      for (const k of new Set([...Object.keys(a), ...Object.keys(b)])) walk(a[k], b[k], where ? `${where}.${k}` : k);
    } else if (JSON.stringify(a) !== JSON.stringify(b)) {
      out.push(`${where}: ${JSON.stringify(a)} -> ${JSON.stringify(b)}`);
    }
  };
  walk(desktop, web, '');
  return out;
}

