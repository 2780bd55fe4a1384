// The pad's server as a client that misbehaves sees it: every malformed or
// unservable request gets a 4xx answer and the server goes on serving. Raw
// sockets, so that requests no HTTP client library would send get through.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startServer } from '../server.js';

// Sends `bytes` and resolves with the answer's status line ('' when the
// server closed without one).
function exchange(port, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let received = '';
    socket.setTimeout(5000, () => socket.destroy(new Error('no answer within 5 s')));
    socket.on('data', (chunk) => {
      received += chunk.toString('latin1');
      if (received.includes('\r\n')) socket.end();
    });
    socket.on('error', reject);
    socket.on('close', () => resolve(received.split('\r\n', 1)[0]));
    socket.write(bytes);
  });
}

describe('pad server', () => {
  let server;
  let port;
  before(async () => {
    // Only the page's own files are fetched here; the others may be absent.
    ({ server } = await startServer({ wasm: '/nonexistent', model: '/nonexistent/model.orvo', port: 0 }));
    port = server.address().port;
  });
  after(() => server?.close());

  test('answers bad requests with 4xx and keeps serving', async () => {
    const get = (target) => `GET ${target} HTTP/1.1\r\nhost: 127.0.0.1\r\n\r\n`;
    const cases = [
      [get('//'), 400],
      [get('//evil.example/x'), 400],
      [get('http://127.0.0.1/'), 400],
      [get('*'), 400],
      [get('/no-such-file'), 404],
      [get('/orvo.wasm'), 404],  // in the table, but its file is missing
      [get('/%ZZ'), 404],
      [get('/index.html?x=%'), 200],
      ['POST / HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-length: 0\r\n\r\n', 405],
      ['NOT HTTP AT ALL\r\n\r\n', 400],
      ['GET / HTTP/1.1\r\nbroken header line\r\n\r\n', 400],
      [`GET / HTTP/1.1\r\nx: ${'a'.repeat(20000)}\r\n\r\n`, 431],
      ['\x00\xff\r\n\r\n', 400],
    ];
    for (const [request, status] of cases) {
      const line = await exchange(port, request);
      assert.match(line, new RegExp(`^HTTP/1\\.1 ${status} `), JSON.stringify(request.slice(0, 40)));
      assert.match(await exchange(port, get('/')), /^HTTP\/1\.1 200 /, 'still serving');
    }
  });
});
