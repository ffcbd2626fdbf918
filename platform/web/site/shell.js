// The page around the game: the canvas and its letterbox, pictures and fonts loaded
// before the first frame, pointer and key input, Web Audio, and the save folder kept
// in IndexedDB. The game (shop.js / shop.wasm) calls the SHOP functions below.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const ASSETS = window.SHOP_ASSETS;  // written by the build: pictures, sounds, version
  const canvas = document.getElementById('game');
  const ctx = canvas.getContext('2d', {alpha: false});
  const CW = 720, CH = 1280;
  const view = {s: 1, ox: 0, oy: 0, w: 0, h: 0, dpr: 1};
  const savesBar = document.getElementById('saves');
  const events = [];
  let Module = null;

  const SHOP = window.SHOP = {
    config: {test: params.has('test'), seed: Number(params.get('seed') || 1)},
    pics: [], picIndex: new Map(),
    firstFrameAt: 0, framesDrawn: 0, frameTimes: null,
    syncs: 0, syncErrors: 0, lastSyncError: '',
  };

  // ---- Drawing ----
  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(window.innerWidth * dpr)), h = Math.max(1, Math.round(window.innerHeight * dpr));
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    const s = Math.min(w / CW, h / CH);
    Object.assign(view, {s, ox: Math.floor((w - CW * s) / 2), oy: Math.floor((h - CH * s) / 2), w, h, dpr});
    // The export and import buttons sit in the bar under the canvas, never over the game.
    savesBar.hidden = view.oy / dpr < 30;
  }
  window.SHOP_VIEW = () => ({...view});
  const rgba = (r, g, b, a) => `rgba(${Math.round(r * 255)},${Math.round(g * 255)},${Math.round(b * 255)},${a})`;

  SHOP.begin = function (r, g, b) {
    fitCanvas();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = 'rgb(12,12,16)';  // the bars around the canvas, whatever the scene's colour
    ctx.fillRect(0, 0, view.w, view.h);
    ctx.save();
    ctx.setTransform(view.s, 0, 0, view.s, view.ox, view.oy);
    ctx.beginPath();
    ctx.rect(0, 0, CW, CH);
    ctx.clip();
    ctx.fillStyle = rgba(r, g, b, 1);
    ctx.fillRect(0, 0, CW, CH);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    return view.w * 1e6 + view.h + view.dpr / 100;
  };
  SHOP.end = function () {
    ctx.restore();
    SHOP.framesDrawn++;
    if (!SHOP.firstFrameAt) SHOP.firstFrameAt = performance.now();
  };

  // Pictures are drawn from rasters made once per size step (a quarter octave), so an
  // SVG is not rasterised again each frame, and tinted copies are kept the same way.
  const rasters = new Map();
  const kRasterCap = 800;
  function raster(id, pixW, pixH, tint) {
    const p = SHOP.pics[id];
    const want = Math.max(8, Math.min(2048, Math.max(pixW, pixH)));
    const step = Math.min(2048, Math.ceil(Math.pow(2, Math.ceil(Math.log2(want) * 4) / 4)));
    const key = id + ':' + step + ':' + tint;
    let c = rasters.get(key);
    if (c) return c;
    if (rasters.size >= kRasterCap) rasters.clear();
    const k = step / Math.max(p.w, p.h);
    c = document.createElement('canvas');
    c.width = Math.max(1, Math.round(p.w * k));
    c.height = Math.max(1, Math.round(p.h * k));
    const x = c.getContext('2d');
    x.drawImage(p.img, 0, 0, c.width, c.height);
    if (tint !== 0xffffff) {
      // Multiplied by the tint, inside the picture's own shape.
      x.globalCompositeOperation = 'multiply';
      x.fillStyle = '#' + tint.toString(16).padStart(6, '0');
      x.fillRect(0, 0, c.width, c.height);
      x.globalCompositeOperation = 'destination-in';
      x.drawImage(p.img, 0, 0, c.width, c.height);
    }
    rasters.set(key, c);
    return c;
  }
  SHOP.picture = function (id, x, y, w, h, angle, r, g, b, a, flip) {
    const p = SHOP.pics[id];
    if (!p || !p.img) return;
    const tint = (Math.round(r * 255) << 16) | (Math.round(g * 255) << 8) | Math.round(b * 255);
    const src = raster(id, Math.abs(w) * view.s, Math.abs(h) * view.s, tint);
    ctx.globalAlpha = a;
    if (angle === 0 && !flip) {
      ctx.drawImage(src, x, y, w, h);
    } else {
      ctx.save();
      ctx.translate(x + w / 2, y + h / 2);
      if (angle) ctx.rotate(angle * Math.PI / 180);
      if (flip) ctx.scale(-1, 1);
      ctx.drawImage(src, -w / 2, -h / 2, w, h);
      ctx.restore();
    }
    ctx.globalAlpha = 1;
  };
  SHOP.fill = function (x, y, w, h, r, g, b, a) {
    ctx.fillStyle = rgba(r, g, b, a);
    ctx.fillRect(x, y, w, h);
  };
  const fontOf = (size, bold) => `${size}px ${bold ? 'ShopBold' : 'ShopRegular'}`;
  const ascents = new Map();
  function ascent(size, bold) {
    const key = size * 2 + (bold ? 1 : 0);
    let m = ascents.get(key);
    if (!m) {
      ctx.font = fontOf(size, bold);
      const t = ctx.measureText('가Hg');
      m = {ascent: t.fontBoundingBoxAscent, height: t.fontBoundingBoxAscent + t.fontBoundingBoxDescent};
      ascents.set(key, m);
    }
    return m;
  }
  SHOP.text = function (t, x, y, size, bold, r, g, b, a) {
    ctx.font = fontOf(size, bold);
    ctx.fillStyle = rgba(r, g, b, a);
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(t, x, y + ascent(size, bold).ascent);
  };
  SHOP.textWidth = function (t, size, bold) {
    ctx.font = fontOf(size, bold);
    return ctx.measureText(t).width;
  };
  SHOP.lineHeight = (size, bold) => Math.ceil(ascent(size, bold).height);
  SHOP.pictureId = (name) => (SHOP.picIndex.has(name) ? SHOP.picIndex.get(name) : -1);

  // ---- Input ----
  // Page pixels to canvas pixels through the letterbox.
  function toCanvas(e) {
    const rect = canvas.getBoundingClientRect();
    const px = (e.clientX - rect.left) * view.dpr, py = (e.clientY - rect.top) * view.dpr;
    return [(px - view.ox) / view.s, (py - view.oy) / view.s];
  }
  // Presses and releases handed to the game, counted for the tests (one each per tap).
  SHOP.edges = {down: 0, up: 0};
  const push = (kind, x, y) => {
    if (kind === 0) SHOP.edges.down++;
    if (kind === 1) SHOP.edges.up++;
    if (events.length < 3 * 512) events.push(kind, x, y);
  };
  // One primary pointer, as the game expects: a second finger is ignored.
  canvas.addEventListener('pointerdown', (e) => {
    startSound();
    if (!e.isPrimary || (e.pointerType === 'mouse' && e.button !== 0)) return;
    e.preventDefault();
    try { canvas.setPointerCapture(e.pointerId); } catch (_) {}
    push(0, ...toCanvas(e));
  });
  canvas.addEventListener('pointerup', (e) => {
    if (!e.isPrimary || (e.pointerType === 'mouse' && e.button !== 0)) return;
    e.preventDefault();
    push(1, ...toCanvas(e));
  });
  // A cancelled touch (the browser took it for a gesture) lets go far away, so it clicks nothing.
  canvas.addEventListener('pointercancel', (e) => { if (e.isPrimary) push(1, -1e5, -1e5); });
  canvas.addEventListener('pointermove', (e) => {
    if (!e.isPrimary) return;
    push(e.pointerType === 'mouse' && e.buttons === 0 ? 9 : 2, ...toCanvas(e));
  });
  canvas.addEventListener('pointerleave', (e) => { if (e.pointerType === 'mouse') push(6, 0, 0); });
  canvas.addEventListener('wheel', (e) => { e.preventDefault(); if (e.deltaY) push(7, e.deltaY < 0 ? 1 : -1, 0); },
                          {passive: false});
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // No scrolling, zooming or text selection while playing.
  for (const t of ['touchstart', 'touchmove', 'gesturestart', 'dblclick'])
    document.addEventListener(t, (e) => e.preventDefault(), {passive: false});
  // Typing goes to the game's focused text field (the account code); the game drops it otherwise.
  let typed = '';
  const type = (text) => { if (text && typed.length < 4096) { typed += text; push(11, 0, 0); } };
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') { e.preventDefault(); if (!e.repeat) push(3, 0, 0); return; }
    if (e.key === 'Backspace') { e.preventDefault(); push(10, 0, 0); return; }
    if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) type(e.key);
  });
  window.addEventListener('paste', (e) => type(e.clipboardData && e.clipboardData.getData('text')));
  SHOP.takeText = () => { const t = typed; typed = ''; return t; };
  // The back gesture (or button) goes back one entry: one is kept pushed, so leaving the
  // page takes a back that the game did not use.
  if (!history.state || !history.state.shop) history.pushState({shop: 1}, '');
  window.addEventListener('popstate', () => { push(3, 0, 0); history.pushState({shop: 1}, ''); });
  window.addEventListener('resize', () => push(8, 0, 0));
  SHOP.takeEvents = function (out, max) {
    const n = Math.min(max, events.length / 3);
    const f = Module.HEAPF32, base = out >> 2;
    for (let i = 0; i < 3 * n; i++) f[base + i] = events[i];
    events.splice(0, 3 * n);
    return n;
  };

  // ---- Sound ----
  let audio = null, musicGain = null, effectsGain = null, musicNode = null, wantMusic = '';
  const muted = [false, false];
  const clips = new Map();
  function clip(name) {
    if (!clips.has(name)) {
      clips.set(name, fetch(ASSETS.sounds[name] || ('sounds/' + name + '.wav'))
        .then((r) => r.arrayBuffer()).then((b) => audio.decodeAudioData(b)).catch(() => null));
    }
    return clips.get(name);
  }
  // Browsers allow sound only after a tap; the first one starts it.
  function startSound() {
    if (audio) { if (audio.state === 'suspended') audio.resume(); return; }
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    audio = new AC();
    musicGain = audio.createGain();
    effectsGain = audio.createGain();
    musicGain.connect(audio.destination);
    effectsGain.connect(audio.destination);
    musicGain.gain.value = muted[1] ? 0 : 1;
    effectsGain.gain.value = muted[0] ? 0 : 1;
    if (wantMusic) SHOP.play(wantMusic, 1);
  }
  SHOP.play = function (name, music) {
    if (music) wantMusic = name;
    if (!audio || SHOP.config.test) return;
    clip(name).then((buf) => {
      if (!buf) return;
      const src = audio.createBufferSource();
      src.buffer = buf;
      if (music) {
        if (musicNode) musicNode.stop();
        src.loop = true;
        musicNode = src;
      }
      src.connect(music ? musicGain : effectsGain);
      src.start();
    });
  };
  SHOP.mute = function (music, m) {
    muted[music ? 1 : 0] = !!m;
    const g = music ? musicGain : effectsGain;
    if (g) g.gain.value = m ? 0 : 1;
  };

  // ---- Saves: the folder /save, copied to IndexedDB after each change ----
  // One copy is under way at a time; a change made meanwhile is copied after it.
  // Each copy writes every changed file in one IndexedDB transaction, so storage
  // always holds the files of one moment.
  let lastSignature = '', syncing = false, again = false;
  const idleWaiters = [];
  function signature() {
    const FS = Module.FS, parts = [];
    (function walk(dir) {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name, st = FS.stat(path);
        if (FS.isDir(st.mode)) walk(path);
        else parts.push(path + ':' + st.size + ':' + st.mtime.getTime());
      }
    })('/save');
    return parts.join('|');
  }
  function sync() {
    if (syncing) { again = true; return; }
    syncing = true;
    const sig = signature();
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) { SHOP.syncErrors++; SHOP.lastSyncError = String(err); } else { lastSignature = sig; SHOP.syncs++; }
      if (again) { again = false; sync(); return; }
      if (signature() !== lastSignature) { sync(); return; }
      while (idleWaiters.length) idleWaiters.shift()();
    });
  }
  SHOP.afterFrame = function () {
    if (signature() !== lastSignature) sync();
  };
  // Resolves once everything changed so far is in IndexedDB (tests and export).
  SHOP.saved = () => new Promise((done) => {
    if (!syncing && signature() === lastSignature) done(); else { idleWaiters.push(done); if (!syncing) sync(); }
  });
  // Leaving or hiding the page: the game writes what it holds, and it goes to storage now,
  // as no animation frame may come again.
  function flush() { if (Module && Module._shop_flush_saves && SHOP.started) Module._shop_flush_saves(); }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flush(); else push(5, 0, 0);
  });
  window.addEventListener('pagehide', flush);

  // Export: the saves as one file to download; import: a file chosen by the player,
  // checked by the game, then the page starts again on it.
  SHOP.exportSaves = function () {
    Module._shop_flush_saves();
    const path = '/tmp/clothes-shop-saves.json';
    if (Module.ccall('shop_export', 'number', ['string'], [path]) !== 0) return null;
    const bytes = Module.FS.readFile(path);
    Module.FS.unlink(path);
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], {type: 'application/json'}));
    a.download = 'clothes-shop-saves.json';
    document.body.appendChild(a);
    a.click();
    setTimeout(() => { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
    return bytes.length;
  };
  SHOP.importSaves = async function (file) {
    const text = new Uint8Array(await file.arrayBuffer());
    const path = '/tmp/clothes-shop-import.json';
    Module.FS.writeFile(path, text);
    const code = Module.ccall('shop_import', 'number', ['string'], [path]);
    Module.FS.unlink(path);
    if (code !== 0) return false;
    await SHOP.saved();
    location.reload();
    return true;
  };
  const picker = document.getElementById('import-file');
  document.getElementById('export').addEventListener('click', () => SHOP.exportSaves());
  document.getElementById('import').addEventListener('click', () => picker.click());
  picker.addEventListener('change', async () => {
    if (picker.files[0] && !(await SHOP.importSaves(picker.files[0]))) alert(ASSETS.importRefused);
    picker.value = '';
  });

  // ---- Start ----
  SHOP.ready = function () { SHOP.marks.main = performance.now(); SHOP.started = true; document.body.classList.add('running'); };
  SHOP.fail = function (why) {
    document.getElementById('status').textContent = why;
    document.body.classList.add('failed');
  };
  // Every picture comes in one file and is decoded once, all at the same time.
  function loadPictures() {
    return fetch('pictures.json').then((r) => r.json()).then((pack) => Promise.all(ASSETS.pictures.map((p, id) => {
      SHOP.picIndex.set(p.name, id);
      SHOP.pics[id] = {w: p.w, h: p.h, img: null};
      const img = new Image();
      img.src = URL.createObjectURL(new Blob([pack[p.name]], {type: 'image/svg+xml'}));
      return img.decode().then(() => { SHOP.pics[id].img = img; })
        .catch(() => console.warn('picture ' + p.name + ' does not load'));
    })));
  }
  function loadFonts() {
    const faces = [new FontFace('ShopRegular', `url(${ASSETS.fonts.regular})`),
                   new FontFace('ShopBold', `url(${ASSETS.fonts.bold})`)];
    return Promise.all(faces.map((f) => f.load().then((l) => document.fonts.add(l))));
  }
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  if ('serviceWorker' in navigator && !params.has('nosw'))
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('no offline copy: ' + e));
  // A deployment may name its servers in config.json beside the page, without a new build:
  // {"cloudUri": "/", "timeUrl": "/time"} for a backup server that also serves the page.
  function loadConfig() {
    return fetch('config.json', {cache: 'no-store'}).then((r) => (r.ok ? r.json() : {})).catch(() => ({}));
  }
  // What config.json names, for the game to read before its data (null: the build's own).
  SHOP.setting = (key) => (typeof config[key] === 'string' ? config[key] : null);
  fitCanvas();
  let config = {};
  SHOP.marks = {};
  const mark = (name) => (x) => { SHOP.marks[name] = performance.now(); return x; };
  // The game's code and data load while the pictures and fonts do; main waits for both.
  const assets = Promise.all([loadPictures().then(mark('pictures')), loadFonts().then(mark('fonts')),
                              loadConfig().then((c) => { config = c || {}; })]);
  window.createShop({
    canvas,
    locateFile: (path) => path,
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    preRun: [(m) => {
      Module = m;
      SHOP.marks.code = performance.now();
      m.FS.mkdir('/save');
      m.FS.mount(m.FS.filesystems.IDBFS, {}, '/save');
      m.addRunDependency('saves');
      m.FS.syncfs(true, (err) => {
        if (err) console.warn('saves could not be read: ' + err);
        lastSignature = signature();
        SHOP.marks.saves = performance.now();
        m.removeRunDependency('saves');
      });
      m.addRunDependency('assets');
      assets.then(() => m.removeRunDependency('assets'), (e) => SHOP.fail(String(e && e.message || e)));
    }],
  }).then((m) => { Module = m; SHOP.module = m; })
    .catch((e) => SHOP.fail(String(e && e.message || e)));
})();
