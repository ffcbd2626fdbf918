// Browser build figures (a benchmark, not a test): download size as a server would send
// it, navigation to the first drawn frame, and the frame cost on a busy shop floor.
//   node tests/web/bench.mjs [--runs N] [--seconds S]      (after scripts/web.sh --build-only)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {ROOT, SITE, serve, launch, open, tempDir} from './lib.mjs';

const args = process.argv.slice(2);
const opt = (n, d) => { const i = args.indexOf(n); return i >= 0 ? Number(args[i + 1]) : d; };
const RUNS = opt('--runs', 5), SECONDS = opt('--seconds', 30);
const cleanups = [];
const t = {after: (f) => cleanups.push(f)};
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };

try {
  // 1. What a first visit downloads: every file the offline copy holds, gzip -9 and brotli.
  const sw = fs.readFileSync(path.join(SITE, 'sw.js'), 'utf8');
  const files = JSON.parse(sw.match(/const FILES = (\[[\s\S]*?\]);/)[1]);
  let raw = 0, gz = 0, br = 0;
  for (const f of files) {
    const b = fs.readFileSync(path.join(SITE, f));
    raw += b.length;
    gz += zlib.gzipSync(b, {level: 9}).length;
    br += zlib.brotliCompressSync(b).length;
  }
  const mb = (n) => (n / 1048576).toFixed(2) + ' MB';
  console.log(`download: ${files.length} files, ${mb(raw)} raw, ${mb(gz)} gzip, ${mb(br)} brotli`);

  // 2. Navigation to the first drawn frame, fresh profile each time (a first visit), no service worker.
  const site = await serve(t);
  const firsts = [];
  for (let i = 0; i < RUNS; i++) {
    const {browser, stop} = await launch(t);
    const page = await open(browser, `${site.url}?nosw`);
    await page.waitForFunction(() => SHOP.firstFrameAt > 0, {timeout: 30000});
    firsts.push(await page.evaluate(() => SHOP.firstFrameAt));
    if (process.env.SHOP_BENCH_MARKS) console.log(JSON.stringify(await page.evaluate(() => SHOP.marks)));
    await stop();
  }
  console.log(`first frame after navigation: median ${pct(firsts, 0.5).toFixed(0)} ms ` +
              `(${firsts.map((x) => x.toFixed(0)).join(', ')})`);

  // 3. The busy floor: a far-along shop (the rich test save) played live for SECONDS.
  const profile = tempDir('shop-web-bench-');
  t.after(() => fs.rmSync(profile, {recursive: true, force: true}));
  let run = await launch(t, {profile});
  let page = await open(run.browser, `${site.url}?test&nosw`);
  // The rich test save with every stand open at its top level and stocked for hours.
  const saves = path.join(ROOT, 'tests/scenarios/saves/rich');
  const put = Object.fromEntries(fs.readdirSync(saves).map((f) => [f, fs.readFileSync(path.join(saves, f), 'utf8')]));
  const edit = (name, fn) => {
    const j = JSON.parse(Buffer.from(put[name], 'base64').toString('utf8'));
    fn(j);
    put[name] = Buffer.from(JSON.stringify(j, null, 2)).toString('base64');
  };
  edit('marketData.json', (m) => {
    m.totOpenGoal = 9;
    m.openGoods = m.openGoods.map(() => true);
    m.tableLevel = m.tableLevel.map(() => 3);
    m.totGoods = m.totGoods.map(() => 1000000);
    for (let k = 0; k < 9; k++) m[k ? `curGoods${k}` : 'curGoods'] = [300000, 300000, 300000];
  });

  await page.evaluate(async (put) => {
    for (const [name, text] of Object.entries(put)) SHOP.module.FS.writeFile('/save/' + name, text);
    await SHOP.saved();
  }, put);
  await run.stop();
  run = await launch(t, {profile});
  page = await open(run.browser, `${site.url}?nosw`);
  await new Promise((r) => setTimeout(r, 2000));
  await page.mouse.click(360, 1140);
  await new Promise((r) => setTimeout(r, 5000));
  // Popups that greet a returning player are closed with the back key.
  for (let i = 0; i < 4; i++) { await page.keyboard.press('Escape'); await new Promise((r) => setTimeout(r, 300)); }
  await page.evaluate(() => { SHOP.frameCosts = []; SHOP.drawnAtStart = SHOP.framesDrawn; });
  await new Promise((r) => setTimeout(r, SECONDS * 1000));
  const {costs, drawn} = await page.evaluate(() => ({costs: SHOP.frameCosts, drawn: SHOP.framesDrawn - SHOP.drawnAtStart}));
  if (process.env.SHOP_BENCH_SHOT) await page.screenshot({path: process.env.SHOP_BENCH_SHOT});
  console.log(`busy floor, ${SECONDS} s: ${costs.length} frames (${drawn} drawn), frame cost median ` +
              `${pct(costs, 0.5).toFixed(2)} ms, p99 ${pct(costs, 0.99).toFixed(2)} ms`);
} finally {
  for (const f of cleanups.reverse()) await f();
}
