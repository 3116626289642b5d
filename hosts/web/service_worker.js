// The page offline: every file it needs, kept under a cache named by the build (a hash of the files,
// written in by build_worker.cmake). A new build installs beside the old one and takes over at once,
// so the next start of the page loads it; the old cache goes then. The page reads every file it will
// need at its start, so one session never mixes two builds. IndexedDB ("Top.dat") is not touched.
'use strict';

const build = '@BUILD@';
const files = [@FILES@];
const cacheName = 'korvo-' + build;

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache, so the new cache holds the new build's files.
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('korvo-') && k !== cacheName).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (request.method !== 'GET' || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  // The page at any query (a test's ?script=) is index.html; what is not the page's goes to the network.
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!files.includes(name)) return;
  event.respondWith(caches.open(cacheName).then((cache) => cache.match(name))
    .then((response) => response || fetch(request)));
});
