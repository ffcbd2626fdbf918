// The backup and the time check through fetch. Without a server the backup goes to the
// browser's own storage; with the backup server hosting the page (--web-root) and named in
// config.json, a backup made in the game is on the server. The second test needs a
// shop-server that serves a web root (SHOP_SERVER_BIN, default build-test/shop-server).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {ROOT, SITE, serve, launch, open, hook, saveFiles, tempDir, watchdog} from './lib.mjs';
import {play} from './play.mjs';

const TO_SHOP = [['frames', 120], ['at', 360, 1140], ['frames', 300],
                 'TutorialNext', 'TutorialNext', 'TutorialNext', 'TutorialNext'];
const BACKUP = ['SettingButton', 'CloudSaveButton', ['frames', 120]];

function account(files) {
  for (const [name, text] of Object.entries(files)) {
    if (!/account/i.test(name)) continue;
    const j = JSON.parse(text);
    for (const [server, a] of Object.entries(j.accounts || {})) return {server, ...a};
  }
  return null;
}

test('with no server the backup stays in the browser and says so', {timeout: 120000}, async (t) => {
  watchdog(t, 90000);
  const site = await serve(t);
  const {browser} = await launch(t);
  const page = await (async () => {
    const p = (await browser.pages())[0];
    p.logs = [];
    p.on('console', (m) => p.logs.push(m.text()));
    return p;
  })();
  const opened = await open(browser, `${site.url}?test&seed=2&nosw`);
  await play(opened, [...TO_SHOP, ...BACKUP], (x, y) => opened.mouse.click(x, y));
  assert.ok(page.logs.some((l) => /backups stay in this browser's storage/.test(l)), page.logs.join('\n'));
  const files = await saveFiles(opened);
  const stored = Object.keys(files).filter((f) => f.includes('/cloudStore/'));
  assert.equal(stored.length, 1, 'one account in the browser store: ' + Object.keys(files).join(' '));
  assert.ok(JSON.parse(files[stored[0]]).record, 'the backup record is in it');
});

function serverBinary() {
  const bin = process.env.SHOP_SERVER_BIN || path.join(ROOT, 'build-test/shop-server');
  try {
    return execFileSync(bin, ['--help'], {encoding: 'utf8'}).includes('--web-root') ? bin : null;
  } catch {
    return null;
  }
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

test('a backup made in the page reaches the backup server that hosts it', {timeout: 120000}, async (t) => {
  watchdog(t, 90000);
  const bin = serverBinary();
  if (!bin) { t.skip('no shop-server with --web-root here'); return; }
  const dir = tempDir('shop-web-hosted-');
  t.after(() => fs.rmSync(dir, {recursive: true, force: true}));
  fs.cpSync(SITE, path.join(dir, 'site'), {recursive: true});
  fs.writeFileSync(path.join(dir, 'site/config.json'), JSON.stringify({cloudUri: '/', timeUrl: '/time'}));
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const server = spawn(bin, ['--port', String(port), '--db', 'sqlite:' + path.join(dir, 'backup.db'),
                             '--web-root', path.join(dir, 'site'), '--cors-origin', origin, '--quiet'],
                       {stdio: ['ignore', 'ignore', 'inherit']});
  t.after(() => { if (server.exitCode === null && server.signalCode === null) server.kill('SIGKILL'); });
  for (let i = 0; i < 100; i++) {
    if (await fetch(origin + '/index.html').then((r) => r.ok, () => false)) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  const {browser} = await launch(t);
  const page = await open(browser, `${origin}/?test&seed=2&nosw`);
  await play(page, [...TO_SHOP, ...BACKUP], (x, y) => page.mouse.click(x, y));
  for (let i = 0; i < 50 && !account(await saveFiles(page)); i++) await hook.frames(page, 10);
  const a = account(await saveFiles(page));
  assert.ok(a, 'the page signed in to the server');
  assert.equal(a.server, '/');
  let record = null;
  for (let i = 0; i < 50 && !record; i++) {
    const r = await fetch(`${origin}/v1/records/${encodeURIComponent(a.id)}`, {headers: {Authorization: 'Bearer ' + a.token}});
    if (r.status === 200) record = await r.text(); else await hook.frames(page, 10);
  }
  assert.ok(record, 'the server holds the backup');
  // Nothing bought yet: the purse is the starting one of the tables.
  const start = JSON.parse(fs.readFileSync(path.join(ROOT, 'data/tables.json'), 'utf8')).scene.coin;
  assert.equal(JSON.parse(record).coin, start, 'the backup is the shop as it was');
  assert.deepEqual(page.errors, []);
});
