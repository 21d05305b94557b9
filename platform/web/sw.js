// Service worker of the web build: keeps the page, the game and its data in a
// cache so the game starts and plays without a network after its first load.
//
// Network first, cache as the fallback: an online visit always gets the
// newest build (and refreshes the cache with it), an offline one the last
// build seen. The cache name carries the build's stamp (scripts/web writes
// it), so a new build's worker starts from a fresh cache and drops old ones.
const BUILD = '__SLABFALL_BUILD__';
const CACHE = 'slabfall-' + BUILD;
const FILES = ['./', './slabfall.html', './index.html', './slabfall.js', './slabfall.wasm', './slabfall.data',
               './manifest.webmanifest', './icon-192.png', './icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
      caches.keys()
          .then((names) => Promise.all(names.filter((n) => n.startsWith('slabfall-') && n !== CACHE)
                                           .map((n) => caches.delete(n))))
          .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
      fetch(request)
          .then((response) => {
            if (response.ok) {
              const copy = response.clone();
              caches.open(CACHE).then((cache) => cache.put(request, copy));
            }
            return response;
          })
          .catch(() => caches.match(request, {ignoreSearch: true}).then((hit) => hit || Response.error())));
});
