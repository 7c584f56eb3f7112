#!/usr/bin/env node
// A small static file server for the site, on 127.0.0.1 only.
//
//   node web/serve.mjs [--port N] [FOLDER]     FOLDER defaults to build-web/site
//
// Any static file server will do; this one needs nothing but node, sends the
// MIME types the page needs (.wasm as application/wasm, .js as JavaScript)
// and is what the browser tests start, with extra folders of test data.
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.ttf': 'font/ttf',
  '.webm': 'video/webm',
  '.json': 'application/json',
  '.wav': 'audio/wav',
  '.ini': 'text/plain; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

// roots: { '/': folder, '/data/': other folder, ... }; the longest matching
// prefix wins. Resolves to { server, url, close() } once listening.
export function startServer(roots, { port = 0, host = '127.0.0.1' } = {}) {
  const prefixes = Object.keys(roots).sort((a, b) => b.length - a.length);
  const server = createServer((request, response) => {
    const send = (status, text) => {
      response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(text);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return send(405, 'only GET and HEAD\n');
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    } catch {
      return send(400, 'bad address\n');
    }
    const prefix = prefixes.find((p) => path.startsWith(p));
    if (prefix === undefined) return send(404, 'not found\n');
    const root = resolve(roots[prefix]);
    let file = normalize(join(root, path.slice(prefix.length)));
    if (file !== root && !file.startsWith(root + sep)) return send(403, 'outside the site\n');
    let info;
    try {
      info = statSync(file);
      if (info.isDirectory()) {
        file = join(file, 'index.html');
        info = statSync(file);
      }
    } catch {
      return send(404, 'not found\n');
    }
    response.writeHead(200, {
      'Content-Type': TYPES[extname(file).toLowerCase()] || 'application/octet-stream',
      'Content-Length': info.size,
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') return response.end();
    createReadStream(file).pipe(response);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => {
      const { port: bound } = server.address();
      done({ server, url: `http://${host}:${bound}`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let port = 8000;
  let folder = null;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '-h' || args[i] === '--help') {
      console.log('usage: node web/serve.mjs [--port N] [FOLDER]   (FOLDER: build-web/site; port 8000)');
      process.exit(0);
    } else if (args[i].startsWith('-')) {
      console.error(`serve.mjs: unknown option ${args[i]} (try --help)`);
      process.exit(2);
    } else folder = args[i];
  }
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('serve.mjs: --port takes a number from 0 to 65535');
    process.exit(2);
  }
  folder = folder || fileURLToPath(new URL('../build-web/site', import.meta.url));
  try {
    if (!statSync(folder).isDirectory()) throw new Error('not a folder');
  } catch (e) {
    console.error(`serve.mjs: ${folder}: ${e.code === 'ENOENT' ? 'no such folder (build the web preset first)' : e.message}`);
    process.exit(1);
  }
  startServer({ '/': folder }, { port }).then(
    ({ url }) => console.log(`Serving ${folder} at ${url}/ (Ctrl-C stops)`),
    (e) => {
      console.error(`serve.mjs: ${e.message}`);
      process.exit(1);
    },
  );
}
