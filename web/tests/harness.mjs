// What the pad's browser tests share: the local server, a headless Debian
// Chromium with a fresh profile that may reach nothing but that server, and
// writing a synthesized ink on the pad with the mouse.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from '../server.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');

function firstExisting(...candidates) {
  return candidates.find((p) => p && existsSync(p));
}

// Where the pieces are; scripts/checks/web sets these, the defaults suit a
// developer's tree.
export const config = {
  wasm: process.env.ORVO_PAD_WASM || path.join(root, 'build-web/wasm'),
  model: process.env.ORVO_PAD_MODEL ||
    firstExisting(path.join(root, 'models/default.orvo'), path.join(root, 'build-web/test-model.orvo')),
  orvo: process.env.ORVO_BIN ||
    firstExisting(path.join(root, 'build/test-release/bin/orvo'), path.join(root, 'build/release/bin/orvo')),
  chromium: process.env.ORVO_CHROMIUM || '/usr/bin/chromium',
  screenshots: process.env.ORVO_PAD_SCREENSHOTS || '',
};

export async function serve() {
  return startServer({ wasm: config.wasm, model: config.model, port: 0 });
}

// A browser with a profile of its own. Every request that is not for the
// local server is refused and remembered in `blocked`; page errors and
// console errors are remembered in `errors`.
export async function openBrowser(baseUrl) {
  const profile = mkdtempSync(path.join(tmpdir(), 'orvo-pad-profile-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-dev-shm-usage',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: config.chromium,
    headless: true,
    args,
    acceptDownloads: true,
    viewport: { width: 1000, height: 900 },
  });
  const origin = new URL(baseUrl).origin;
  const blocked = [];
  const errors = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`) || url.startsWith('data:') || url.startsWith('blob:')) return route.continue();
    blocked.push(url);
    return route.abort();
  });
  const page = context.pages()[0] ?? await context.newPage();
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  return {
    context, page, blocked, errors,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function openPad(page, baseUrl) {
  await page.goto(baseUrl);
  await page.waitForSelector('body[data-ready]');
  const state = await page.getAttribute('body', 'data-ready');
  if (state !== 'true') throw new Error(`the pad did not start: ${await page.textContent('#status')}`);
}

// One synthesized ink of each character (one run of orvo synth), as strokes
// fitted into the middle three quarters of a pad of `side` pixels.
export function synthesizedInks(characters, seed, side) {
  const out = execFileSync(config.orvo, ['synth', '--chars', characters, '--style', 'neat', '--seed', String(seed)],
    { encoding: 'utf8' });
  const inks = new Map();
  for (const line of out.trim().split('\n')) {
    const ink = JSON.parse(line);
    inks.set(ink.label, fitted(ink.strokes, side));
  }
  return inks;
}

function fitted(strokes, side) {
  const points = strokes.flat();
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const [minX, maxX, minY, maxY] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  const scale = (side * 0.75) / Math.max(maxX - minX, maxY - minY, 1);
  const offX = (side - (maxX - minX) * scale) / 2;
  const offY = (side - (maxY - minY) * scale) / 2;
  return strokes.map((s) => s.map(([x, y]) => [offX + (x - minX) * scale, offY + (y - minY) * scale]));
}

// The stroke's points at least `step` pixels apart, its last point kept: a
// mouse reports about that often, and every move costs a round trip.
function spaced(stroke, step) {
  const out = [stroke[0]];
  for (const p of stroke.slice(1)) {
    const last = out[out.length - 1];
    if (Math.hypot(p[0] - last[0], p[1] - last[1]) >= step) out.push(p);
  }
  const end = stroke[stroke.length - 1];
  if (out[out.length - 1] !== end) out.push(end);
  return out;
}

// Writes the strokes on the pad, one stroke per press: with the mouse
// (Playwright's own), or as a pen or a finger through the browser's input
// protocol.
export async function write(page, strokes, kind = 'mouse') {
  const box = await page.locator('#pad').boundingBox();
  const cdp = kind === 'mouse' ? null : await page.context().newCDPSession(page);
  const pen = (type, x, y) => cdp.send('Input.dispatchMouseEvent', {
    type, x: box.x + x, y: box.y + y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1,
    clickCount: 1, pointerType: 'pen',
  });
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: box.x + x, y: box.y + y }],
  });
  for (const stroke of strokes) {
    const points = spaced(stroke, 4);
    const [x0, y0] = points[0];
    const [xn, yn] = points[points.length - 1];
    if (kind === 'mouse') {
      await page.mouse.move(box.x + x0, box.y + y0);
      await page.mouse.down();
      for (const [x, y] of points.slice(1)) await page.mouse.move(box.x + x, box.y + y);
      await page.mouse.up();
    } else if (kind === 'pen') {
      await pen('mousePressed', x0, y0);
      for (const [x, y] of points.slice(1)) await pen('mouseMoved', x, y);
      await pen('mouseReleased', xn, yn);
    } else {
      await touch('touchStart', x0, y0);
      for (const [x, y] of points.slice(1)) await touch('touchMove', x, y);
      await touch('touchEnd', xn, yn);
    }
  }
  await cdp?.detach();
}

export async function candidates(page) {
  return page.locator('#candidates button').allTextContents();
}

export async function sampleLabels(page) {
  return page.locator('#samples .char').allTextContents();
}
