#!/usr/bin/env node
// A small static server for the pad, bound to 127.0.0.1: the page's files
// from web/, the WebAssembly build (orvo.js, orvo.wasm) and one model file,
// served as /model.orvo. Nothing else is served; a request for anything
// else, or one that is malformed, gets a 4xx answer.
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

function answer(res, status, text, headers = {}) {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  res.writeHead(status, { 'content-type': 'text/plain', ...headers }).end(`${text}\n`);
}

// The path of a request target: an origin-form path without its query, or
// null for anything else ('//', 'http://...', '*', a missing target).
function requestPath(target) {
  if (typeof target !== 'string' || !target.startsWith('/') || target.startsWith('//')) return null;
  return target.split(/[?#]/, 1)[0];
}

// Starts serving; resolves with the server and its URL. Every request the
// server cannot serve gets a 4xx answer (malformed ones a 400) and the server
// goes on serving.
export function startServer(options) {
  const table = routes(options);
  const server = http.createServer((req, res) => {
    try {
      serveRequest(table, req, res);
    } catch {
      answer(res, 400, 'bad request');
    }
  });
  // Requests that do not even parse as HTTP.
  server.on('clientError', (err, socket) => {
    if (socket.writable && !socket.destroyed) {
      const status = err.code === 'HPE_HEADER_OVERFLOW' ? '431 Request Header Fields Too Large' : '400 Bad Request';
      socket.end(`HTTP/1.1 ${status}\r\nconnection: close\r\ncontent-length: 0\r\n\r\n`);
    } else {
      socket.destroy();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 8642, '127.0.0.1', () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

function serveRequest(table, req, res) {
  const pathname = requestPath(req.url);
  if (pathname === null) {
    answer(res, 400, 'bad request target');
    return;
  }
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    answer(res, 405, 'only GET and HEAD', { allow: 'GET, HEAD' });
    return;
  }
  const file = table.get(pathname);
  if (!file) {
    answer(res, 404, 'not found');
    return;
  }
  fs.readFile(file, (err, data) => {
    if (err) {
      answer(res, 404, `missing: ${pathname}`);
      return;
    }
    res.writeHead(200, {
      'content-type': kTypes[path.extname(file)] || 'application/octet-stream',
      'content-length': data.length,
      'cache-control': 'no-store',
    });
    res.end(req.method === 'HEAD' ? undefined : data);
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
