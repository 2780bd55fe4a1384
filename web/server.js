#!/usr/bin/env node
// A small static server for the pad, bound to 127.0.0.1: the page's files
// from web/, the WebAssembly build (orvo.js, orvo.wasm) and one model file,
// served as /model.orvo. Nothing else is served.
//   node web/server.js --wasm DIR --model FILE [--port 8642]   (port 0: any free one)
// Prints "serving http://127.0.0.1:PORT/" once it listens.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const __dirname = path.dirname(fileURLToPath(import.meta.url));

const kPageFiles = ['index.html', 'style.css', 'pad.js', 'engine.js', 'gbk.js'];
const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.orvo': 'application/octet-stream',
};

// The URL path -> file table of everything served.
function routes({ wasm, model }) {
  const table = new Map();
  for (const name of kPageFiles) table.set(`/${name}`, path.join(__dirname, name));
  table.set('/', path.join(__dirname, 'index.html'));
  table.set('/orvo.js', path.join(wasm, 'orvo.js'));
  table.set('/orvo.wasm', path.join(wasm, 'orvo.wasm'));
  table.set('/model.orvo', model);
  return table;
}

// Starts serving; resolves with the server and its URL.
export function startServer(options) {
  const table = routes(options);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = req.method === 'GET' || req.method === 'HEAD' ? table.get(url.pathname) : undefined;
    if (!file) {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, { 'content-type': 'text/plain' }).end(`missing: ${url.pathname}\n`);
        return;
      }
      res.writeHead(200, {
        'content-type': kTypes[path.extname(file)] || 'application/octet-stream',
        'content-length': data.length,
        'cache-control': 'no-store',
      });
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 8642, '127.0.0.1', () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  const args = process.argv.slice(2);
  const options = { port: 8642 };
  for (let i = 0; i < args.length; i += 2) {
    const [key, value] = [args[i], args[i + 1]];
    if (key === '--port') options.port = Number(value);
    else if (key === '--wasm') options.wasm = value;
    else if (key === '--model') options.model = value;
    else {
      console.error(`usage: node web/server.js --wasm DIR --model FILE [--port N]`);
      process.exit(2);
    }
  }
  if (!options.wasm || !options.model) {
    console.error(`usage: node web/server.js --wasm DIR --model FILE [--port N]`);
    process.exit(2);
  }
  startServer(options).then(({ url }) => console.log(`serving ${url}`), (e) => {
    console.error(`web/server.js: ${e.message}`);
    process.exit(1);
  });
}
