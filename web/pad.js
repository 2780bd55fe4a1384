// The pad's page: pointer input on the writing area, recognition after each
// stroke, the candidates, the group toggles, teaching and the list of the
// user's samples.
import { Engine, Range } from './engine.js';
import { charToCode, codeToChar } from './gbk.js';

const pad = document.getElementById('pad');
const ctx = pad.getContext('2d');
const statusLine = document.getElementById('status');
const candidateList = document.getElementById('candidates');
const groupButtons = [...document.querySelectorAll('#groups button')];
const useSamples = document.getElementById('use-samples');
const sampleList = document.getElementById('samples');
const sampleCount = document.getElementById('sample-count');

const strokes = [];      // the ink so far, in the pad's CSS pixels
let current = null;      // the stroke being written
let activePointer = null;
let engine = null;
let lastCodes = [];

function setStatus(text, isError = false) {
  statusLine.textContent = text;
  statusLine.classList.toggle('error', isError);
}

// ---- drawing ----------------------------------------------------------

const side = pad.width;  // the pad is square; ink coordinates run 0..side-1

function setUpCanvas() {
  const ratio = window.devicePixelRatio || 1;
  pad.width = side * ratio;
  pad.height = side * ratio;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
}

function drawStrokes(context, list, width) {
  context.lineCap = 'round';
  context.lineJoin = 'round';
  context.lineWidth = width;
  context.strokeStyle = '#1b2733';
  for (const stroke of list) {
    context.beginPath();
    context.moveTo(stroke[0][0], stroke[0][1]);
    if (stroke.length === 1) context.lineTo(stroke[0][0] + 0.1, stroke[0][1]);
    for (const [x, y] of stroke) context.lineTo(x, y);
    context.stroke();
  }
}

function redraw() {
  ctx.clearRect(0, 0, side, side);
  ctx.strokeStyle = '#ece7da';
  ctx.lineWidth = 1;
  ctx.setLineDash([6, 6]);
  ctx.beginPath();
  ctx.moveTo(side / 2, 0); ctx.lineTo(side / 2, side);
  ctx.moveTo(0, side / 2); ctx.lineTo(side, side / 2);
  ctx.stroke();
  ctx.setLineDash([]);
  drawStrokes(ctx, current ? [...strokes, current] : strokes, 4);
}

// ---- pointer input ----------------------------------------------------

function padPoint(event) {
  const box = pad.getBoundingClientRect();
  const x = Math.round(((event.clientX - box.left) * side) / box.width);
  const y = Math.round(((event.clientY - box.top) * side) / box.height);
  return [Math.max(0, Math.min(side - 1, x)), Math.max(0, Math.min(side - 1, y))];
}

function addPoint(event) {
  const p = padPoint(event);
  const last = current[current.length - 1];
  if (!last || last[0] !== p[0] || last[1] !== p[1]) current.push(p);
}

pad.addEventListener('pointerdown', (event) => {
  if (activePointer !== null || !engine) return;
  if (event.pointerType === 'mouse' && event.button !== 0) return;
  event.preventDefault();
  activePointer = event.pointerId;
  pad.dataset.pointer = event.pointerType;
  pad.setPointerCapture(event.pointerId);
  current = [];
  addPoint(event);
  redraw();
});

pad.addEventListener('pointermove', (event) => {
  if (event.pointerId !== activePointer) return;
  const events = event.getCoalescedEvents ? event.getCoalescedEvents() : [event];
  for (const e of events.length ? events : [event]) addPoint(e);
  redraw();
});

function endStroke(event) {
  if (event.pointerId !== activePointer) return;
  activePointer = null;
  if (current && current.length) strokes.push(current);
  current = null;
  redraw();
  recognize();
}
pad.addEventListener('pointerup', endStroke);
pad.addEventListener('pointercancel', endStroke);

// ---- recognition ------------------------------------------------------

function rangeMask() {
  let mask = 0;
  for (const b of groupButtons) if (b.getAttribute('aria-pressed') === 'true') mask |= Number(b.dataset.mask);
  if (useSamples.checked) mask |= Range.userSamples;
  return mask;
}

function recognize() {
  candidateList.replaceChildren();
  lastCodes = [];
  if (!engine || strokes.length === 0) return;
  const started = performance.now();
  lastCodes = engine.recognize(strokes, rangeMask());
  const ms = performance.now() - started;
  lastCodes.forEach((code, index) => {
    const li = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = codeToChar(code) || '?';
    button.title = `${code.toString(16).padStart(4, '0')}${index === 0 ? ' (best)' : ''}`;
    button.dataset.code = String(code);
    button.addEventListener('click', () => chooseCandidate(index));
    li.append(button);
    candidateList.append(li);
  });
  setStatus(lastCodes.length
    ? `${lastCodes.length} candidates in ${ms.toFixed(1)} ms`
    : 'No candidate: every group may be switched off');
}

groupButtons.forEach((b) => b.addEventListener('click', () => {
  b.setAttribute('aria-pressed', b.getAttribute('aria-pressed') === 'true' ? 'false' : 'true');
  recognize();
}));
useSamples.addEventListener('change', recognize);

document.getElementById('undo').addEventListener('click', () => {
  strokes.pop();
  redraw();
  recognize();
});

function clearPad() {
  strokes.length = 0;
  redraw();
  recognize();
}
document.getElementById('clear').addEventListener('click', clearPad);

// ---- teaching ---------------------------------------------------------

// What teaching did with the ink, and how the recognizer had read it.
function teachReport(text, code, stored, index, readAs) {
  if (!stored) {
    return readAs[0] === code
      ? `Not needed: already recognized as ${text} first`
      : 'Nothing stored: this ink has no strokes to learn from';
  }
  const place = readAs.indexOf(code);
  const how = readAs.length === 0 ? 'it was not recognized at all'
    : place === 0 ? `it was read as ${text}, tied with ${codeToChar(readAs[1])}`
      : `it was read as ${codeToChar(readAs[0])}, ` +
        (place < 0 ? `without ${text} among the candidates` : `with ${text} as candidate ${place + 1}`);
  return `Stored as sample ${index} of ${text} (${how})`;
}

async function teach(code) {
  if (!engine || strokes.length === 0) {
    setStatus('Write a character first', true);
    return;
  }
  const text = codeToChar(code);
  try {
    const { stored, index, readAs } = await engine.teach(code, strokes);
    renderSamples();
    recognize();
    setStatus(teachReport(text, code, stored, index, readAs));
  } catch (e) {
    setStatus(String(e.message || e), true);
  }
}

function chooseCandidate(index) {
  if (index === 0) {
    setStatus(`${codeToChar(lastCodes[0])} it is`);
    return;
  }
  teach(lastCodes[index]);
}

document.getElementById('teach-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const field = document.getElementById('teach-text');
  const code = charToCode(field.value);
  if (!code) {
    setStatus(`"${field.value}" is not a character the recognizer knows`, true);
    return;
  }
  field.value = '';
  teach(code);
});

// ---- the user's samples -----------------------------------------------

function thumbnail(sampleStrokes) {
  const canvas = document.createElement('canvas');
  const size = 64;
  const ratio = window.devicePixelRatio || 1;
  canvas.width = size * ratio;
  canvas.height = size * ratio;
  const c = canvas.getContext('2d');
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (const s of sampleStrokes) for (const [x, y] of s) {
    minX = Math.min(minX, x); maxX = Math.max(maxX, x);
    minY = Math.min(minY, y); maxY = Math.max(maxY, y);
  }
  const extent = Math.max(maxX - minX, maxY - minY, 1);
  const scale = (size - 10) / extent;
  c.setTransform(ratio * scale, 0, 0, ratio * scale,
    ratio * (size / 2 - ((minX + maxX) / 2) * scale), ratio * (size / 2 - ((minY + maxY) / 2) * scale));
  drawStrokes(c, sampleStrokes, 2 / scale);
  return canvas;
}

function renderSamples() {
  sampleList.replaceChildren();
  if (!engine) return;
  const samples = engine.samples();
  sampleCount.textContent = samples.length === 1 ? '1 sample' : `${samples.length} samples`;
  samples.forEach((s, k) => {
    const li = document.createElement('li');
    li.dataset.code = String(s.code);
    const label = document.createElement('span');
    label.className = 'char';
    label.textContent = codeToChar(s.code) || '?';
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'Delete';
    remove.setAttribute('aria-label', `Delete sample ${k + 1} (${label.textContent})`);
    remove.addEventListener('click', async () => {
      try {
        await engine.deleteSample(k);
        setStatus(`Deleted a sample of ${label.textContent}`);
      } catch (e) {
        setStatus(String(e.message || e), true);
      }
      renderSamples();
      recognize();
    });
    li.append(thumbnail(s.strokes), label, remove);
    sampleList.append(li);
  });
}

document.getElementById('export').addEventListener('click', () => {
  if (!engine) return;
  const lines = engine.samples().map((s) =>
    JSON.stringify({ label: codeToChar(s.code), strokes: s.strokes }));
  const blob = new Blob(lines.map((l) => `${l}\n`), { type: 'application/jsonl' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = 'orvo-samples.jsonl';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
});

// ---- start ------------------------------------------------------------

setUpCanvas();
redraw();
Engine.create('model.orvo').then((e) => {
  engine = e;
  renderSamples();
  setStatus(engine.persistent
    ? 'Ready: write one character'
    : 'Ready: write one character (your samples are kept for this visit only)');
  document.body.dataset.ready = 'true';
}, (e) => {
  setStatus(`The recognizer could not start: ${e.message || e}`, true);
  document.body.dataset.ready = 'failed';
});
