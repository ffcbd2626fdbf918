// Helpers of the browser tests: a static server for the built site, headless Chromium
// through puppeteer-core, the page's test hook, and the desktop build for comparison.
// Every process started here is stopped when the test ends, however it ends.
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const SITE = process.env.SHOP_WEB_SITE || path.join(ROOT, 'build-web');
export const DESKTOP = process.env.SHOP_DESKTOP_BIN || path.join(ROOT, 'build-test/shop');
const CHROMIUM = process.env.CHROMIUM || findOnPath(['chromium', 'chromium-browser', 'google-chrome']);

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(':'))
    for (const n of names) if (dir && fs.existsSync(path.join(dir, n))) return path.join(dir, n);
  return '/usr/bin/chromium';
}

// Processes this test file started; the watchdog ends them all if a test overruns, so a
// hang turns into a failure with the last step said, never into a stuck run.
const children = new Set();
let lastStep = '';
export function step(t, text) {
  lastStep = text;
  t.diagnostic(text);
}
export function watchdog(t, ms) {
  const timer = setTimeout(() => {
    console.error(`watchdog: still running after ${ms / 1000} s at "${lastStep}"; stopping its browser and servers`);
    for (const p of children) if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
  }, ms);
  timer.unref();
  t.after(() => clearTimeout(timer));
}

export function tempDir(prefix) { return fs.mkdtempSync(path.join(os.tmpdir(), prefix)); }

// Serves SITE on a free loopback port; resolves to {url, stop}.
export function serve(t, dir = SITE, port = 0) {
  return new Promise((resolve, reject) => {
    const p = spawn(process.execPath, [path.join(ROOT, 'platform/web/serve.mjs'), dir, '--port', String(port)],
                    {stdio: ['ignore', 'pipe', 'inherit']});
    children.add(p);
    const timer = setTimeout(() => { p.kill('SIGKILL'); reject(new Error('the static server did not start in 10 s')); }, 10000);
    let out = '';
    p.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/serving (http:\/\/\S+)/);
      if (m) { clearTimeout(timer); resolve({url: m[1], stop}); }
    });
    p.on('exit', (code) => { clearTimeout(timer); reject(new Error('the static server ended with ' + code)); });
    const stop = () => new Promise((done) => {
      if (p.exitCode !== null || p.signalCode !== null) { done(); return; }
      p.once('exit', done);
      p.kill('SIGKILL');
    });
    t.after(stop);
  });
}

// Chromium headless on its own profile folder (kept across launches when given).
export async function launch(t, {profile, width = 720, height = 1280, dpr = 1, touch = false} = {}) {
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--disable-quic', '--disable-features=Translate,MediaRouter', '--mute-audio'];
  // Chromium refuses to start as root unless its sandbox is off; a normal user keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, args, userDataDir: profile || tempDir('shop-web-profile-'),
    defaultViewport: {width, height, deviceScaleFactor: dpr, hasTouch: touch, isMobile: touch},
    protocolTimeout: 60000, timeout: 30000,
  });
  if (browser.process()) children.add(browser.process());
  const stop = async () => {
    const proc = browser.process();
    try { await Promise.race([browser.close(), new Promise((r) => setTimeout(r, 5000))]); } catch {}
    if (proc && proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
  };
  t.after(stop);
  return {browser, stop};
}

// Opens the game and waits for its first frame; page errors fail the test with their text.
export async function open(browser, url, {timeout = 30000} = {}) {
  lastStep = 'open ' + url;
  const page = (await browser.pages())[0] || await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.errors = errors;
  await page.goto(url, {waitUntil: 'load', timeout});
  await page.waitForFunction(() => window.SHOP && (SHOP.started || document.body.classList.contains('failed')),
                             {timeout});
  const failed = await page.evaluate(() => document.body.classList.contains('failed') &&
                                     document.getElementById('status').textContent);
  if (failed) throw new Error('the game did not start: ' + failed);
  return page;
}

// The page's test hook.
export const hook = {
  frames: (page, n) => page.evaluate((n) => SHOP.module._shop_debug_frames(n), n),
  dump: (page) => page.evaluate(() => {
    const m = SHOP.module, p = m._shop_debug_dump(), s = m.UTF8ToString(p);
    m._free(p);
    return JSON.parse(s);
  }),
  where: (page, name) => page.evaluate((name) => {
    const m = SHOP.module, p = m.ccall('shop_debug_where', 'number', ['string'], [name]), s = m.UTF8ToString(p);
    m._free(p);
    return s ? s.split(' ').map(Number) : null;
  }, name),
  tapTargets: (page) => page.evaluate(() => {
    const m = SHOP.module, p = m._shop_debug_tap_targets(), s = m.UTF8ToString(p);
    m._free(p);
    return s.split('\n').filter(Boolean).map((l) => { const [name, x, y] = l.split(' '); return {name, x: +x, y: +y}; });
  }),
  saved: (page) => page.evaluate(async () => { SHOP.module._shop_debug_flush(); await SHOP.saved(); }),
};

// Canvas pixels to page (CSS) pixels, as the page maps them the other way.
export function toPage(page, x, y) {
  return page.evaluate((x, y) => {
    const s = window.SHOP_VIEW();
    return [(s.ox + x * s.s) / s.dpr, (s.oy + y * s.s) / s.dpr];
  }, x, y);
}

// The desktop build headless, same seed, the same taps as a script; returns its state dump.
export function runDesktop(script, seed) {
  const dir = tempDir('shop-desktop-');
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  execFileSync(DESKTOP, ['--headless', '--seed', String(seed), '--data-dir', path.join(dir, 'data'),
                         '--script', path.join(dir, 'script.txt'), '--dump-state', path.join(dir, 'state.json')],
               {env: {...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', ASAN_OPTIONS: 'detect_leaks=0'},
                stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000});
  const state = JSON.parse(fs.readFileSync(path.join(dir, 'state.json'), 'utf8'));
  fs.rmSync(dir, {recursive: true, force: true});
  return state;
}

// Every file under the page's save folder, by path, with its text.
export function saveFiles(page) {
  return page.evaluate(() => {
    const FS = SHOP.module.FS, out = {};
    (function walk(dir) {
      for (const n of FS.readdir(dir)) {
        if (n === '.' || n === '..') continue;
        const p = dir + '/' + n;
        if (FS.isDir(FS.stat(p).mode)) walk(p); else out[p] = FS.readFile(p, {encoding: 'utf8'});
      }
    })('/save');
    return out;
  });
}
