// Keeps this build of the game for playing offline. Each build has its own cache
// (its name holds the build's hash); a new build fills its cache first, then takes
// over and deletes the older ones, so one build's files are never mixed with another's.
'use strict';
const CACHE = 'clothes-shop-@BUILD@';
const FILES = @FILES@;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES.map((f) => new Request(f, {cache: 'reload'}))))
    .then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('clothes-shop-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});
// The build's own files come from the cache; anything else (the backup server) goes to the network.
self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  let path = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (path === '') path = 'index.html';
  if (path === null || !FILES.includes(path)) return;
  // The deployment's own settings may change without a new build: the network's copy first.
  if (path === 'config.json') {
    e.respondWith(fetch(e.request).then((r) => {
      if (r.ok) caches.open(CACHE).then((c) => c.put(path, r.clone()));
      return r;
    }).catch(() => caches.open(CACHE).then((c) => c.match(path))));
    return;
  }
  e.respondWith(caches.open(CACHE).then((c) => c.match(path)).then((hit) => hit || fetch(e.request)));
});
