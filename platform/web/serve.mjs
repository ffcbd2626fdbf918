// A small static file server for the browser build: `node serve.mjs DIR [--host H] [--port P]`.
// Serves DIR with the types a page needs (wasm, manifest) and no caching of its own, so a
// new build is seen on the next load (the service worker keeps the offline copy).
// Prints "serving http://HOST:PORT/" once it listens; port 0 picks a free one.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2);
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const root = path.resolve(args.find((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1].startsWith('--'))) || '.');
const host = opt('--host', '127.0.0.1');
const port = Number(opt('--port', '8080'));
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.wav': 'audio/wav', '.ttf': 'font/ttf',
};

const server = http.createServer((req, res) => {
  let rel;
  try { rel = decodeURIComponent(new URL(req.url, 'http://x').pathname); } catch { rel = null; }
  const file = rel === null ? null : path.join(root, path.normalize(rel).replace(/^(\.\.[/\\])+/, ''));
  if (!file || !file.startsWith(root) || (req.method !== 'GET' && req.method !== 'HEAD')) {
    res.writeHead(400).end();
    return;
  }
  const target = rel.endsWith('/') ? path.join(file, 'index.html') : file;
  fs.stat(target, (err, st) => {
    if (err || !st.isFile()) { res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n'); return; }
    res.writeHead(200, {'Content-Type': types[path.extname(target)] || 'application/octet-stream',
                        'Content-Length': st.size, 'Cache-Control': 'no-cache'});
    if (req.method === 'HEAD') { res.end(); return; }
    fs.createReadStream(target).pipe(res);
  });
});
server.listen(port, host, () => {
  const a = server.address();
  console.log(`serving http://${a.family === 'IPv6' ? `[${a.address}]` : a.address}:${a.port}/`);
});
for (const s of ['SIGINT', 'SIGTERM']) process.on(s, () => server.close(() => process.exit(0)));
