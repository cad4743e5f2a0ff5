// Serves the built app on 127.0.0.1 with the same extension-to-type table the
// plug-in's resource server uses, so a file it could not serve fails here too.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { join, normalize } from 'node:path';

export const MIME = {
  html: 'text/html', htm: 'text/html', js: 'application/javascript', cjs: 'application/javascript',
  css: 'text/css', json: 'application/json', svg: 'image/svg+xml', png: 'image/png', jpg: 'image/jpeg',
  jpeg: 'image/jpeg', ico: 'image/x-icon', txt: 'text/plain', woff: 'font/woff', woff2: 'font/woff2',
};

export async function startServer(root) {
  const requests = [];
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const rel = path === '/' ? '/index.html' : path;
    requests.push(rel);
    if (rel.split('/').includes('..')) return void res.writeHead(404).end();
    const ext = rel.slice(rel.lastIndexOf('.') + 1).toLowerCase();
    try {
      const body = await readFile(join(root, normalize(rel)));
      res.writeHead(200, { 'Content-Type': MIME[ext] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, requests, close: () => new Promise((r) => server.close(r)) };
}
