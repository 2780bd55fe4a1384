// The recognizer in the page: the library compiled to WebAssembly, its model
// handed over in memory, and the user's three store files kept in the
// browser's IndexedDB (mounted at /user) so that they survive a reload.

export const Range = Object.freeze({
  digits: 0x01, upper: 0x02, lower: 0x04, symbols: 0x08, gb1: 0x20, gb2: 0x40,
  all: 0x6f, userSamples: 0x1000,
});

const kModelInMemory = 1;
const kUserDir = '/user';
const kStoreNames = ['fine.db', 'coarse.db', 'ink.db'];
const kMaxInkEntries = 32767;
// Teaching judges an ink by recognition with every group and the stored
// samples.
const kTeachingMask = Range.all | Range.userSamples;

// Strokes are arrays of [x, y] integer points; the ink the library reads
// closes each stroke with (-1, 0) and the whole with (-1, -1).
export function inkWords(strokes) {
  const words = [];
  for (const stroke of strokes) {
    if (stroke.length === 0) continue;
    if (words.length / 2 + stroke.length + 2 > kMaxInkEntries) break;
    for (const [x, y] of stroke) words.push(clampCoord(x), clampCoord(y));
    words.push(-1, 0);
  }
  words.push(-1, -1);
  return Int16Array.from(words);
}

// The strokes of an ink as the library stores it (pen-up and end markers).
export function strokesOfWords(words) {
  const strokes = [];
  let current = [];
  for (let i = 0; i + 1 < words.length; i += 2) {
    const x = words[i], y = words[i + 1];
    if (x === -1 && y === -1) break;
    if (x === -1) {
      if (current.length) strokes.push(current);
      current = [];
    } else {
      current.push([x, y]);
    }
  }
  if (current.length) strokes.push(current);
  return strokes;
}

function clampCoord(v) {
  return Math.max(0, Math.min(32767, Math.round(v)));
}

export class Engine {
  // Loads the WebAssembly module and the model at modelUrl, then opens the
  // user's stores. Throws when the model cannot be fetched or is refused.
  static async create(modelUrl) {
    const module = await globalThis.createOrvo();
    const engine = new Engine(module);
    await engine.#loadModel(modelUrl);
    await engine.#mountUserFiles();
    return engine;
  }

  #m;
  #modelPtr = 0;
  #paths = [];
  #persistent = false;
  #syncChain = Promise.resolve();

  constructor(module) {
    this.#m = module;
  }

  get persistent() { return this.#persistent; }

  async #loadModel(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`the model ${url} could not be loaded (${response.status})`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    // The library reads the image where it lies: a 4-byte-aligned block that
    // stays put as long as the model is loaded (for the life of the page).
    let ptr = this.#m._malloc(bytes.length + 4);
    if (!ptr) throw new Error('no memory for the model');
    const aligned = (ptr + 3) & ~3;
    this.#m.HEAPU8.set(bytes, aligned);
    if (this.#m._OrvoInitCharacterRecognition(aligned, kModelInMemory) !== 1) {
      this.#m._free(ptr);
      throw new Error(`the model ${url} was refused (${bytes.length} bytes)`);
    }
    this.#modelPtr = ptr;
  }

  async #mountUserFiles() {
    const FS = this.#m.FS;
    FS.mkdir(kUserDir);
    try {
      FS.mount(this.#m.IDBFS, {}, kUserDir);
      await this.#syncfs(true);
      this.#persistent = true;
    } catch (e) {
      // Without IndexedDB the stores still work, for this visit only.
      console.warn('user samples are kept for this visit only:', e);
    }
    this.#paths = kStoreNames.map((name) => this.#cString(`${kUserDir}/${name}`));
    if (!this.#openAdaptation()) throw new Error('the user sample files could not be opened');
  }

  #syncfs(populate) {
    const run = () => new Promise((resolve, reject) => {
      this.#m.FS.syncfs(populate, (err) => (err ? reject(err) : resolve()));
    });
    // One sync at a time, in the order they were asked for.
    this.#syncChain = this.#syncChain.then(run, run);
    return this.#syncChain;
  }

  #cString(text) {
    const size = this.#m.lengthBytesUTF8(text) + 1;
    const ptr = this.#m._malloc(size);
    this.#m.stringToUTF8(text, ptr, size);
    return ptr;
  }

  #openAdaptation() {
    return this.#m._OrvoInitAdaptation(this.#paths[0], this.#paths[1], this.#paths[2]) === 1;
  }

  #withInk(strokes, fn) {
    const words = inkWords(strokes);
    const ptr = this.#m._malloc(words.length * 2);
    if (!ptr) return null;
    try {
      this.#m.HEAP16.set(words, ptr >> 1);
      return fn(ptr);
    } finally {
      this.#m._free(ptr);
    }
  }

  // The candidates' codes, best first (at most ten).
  recognize(strokes, rangeMask) {
    const codesPtr = this.#m._malloc(11 * 2);
    try {
      const n = this.#withInk(strokes, (inkPtr) =>
        this.#m._OrvoCharacterRecognize(inkPtr, codesPtr, rangeMask)) ?? 0;
      return Array.from(this.#m.HEAPU16.subarray(codesPtr >> 1, (codesPtr >> 1) + n));
    } finally {
      this.#m._free(codesPtr);
    }
  }

  sampleCount() {
    return this.#m._OrvoGetAdaptationCharacterNumber();
  }

  // Teaches the ink as the character code, then saves the stores. Returns
  // { stored, index, readAs }: whether a sample was stored (the recognizer
  // stores only what it would have got wrong), its index, and the codes that
  // recognition with every group and the stored samples gave the ink just
  // before, as teaching judges it.
  async teach(code, strokes) {
    const readAs = this.recognize(strokes, kTeachingMask);
    const before = this.sampleCount();
    const last = before > 0 ? this.sample(before - 1) : null;
    this.#withInk(strokes, (inkPtr) => this.#m._OrvoCharacterAdaptation(code, inkPtr));
    const after = this.sampleCount();
    // At the store's limit the oldest sample makes room and the count stays.
    const stored = after !== before || JSON.stringify(this.sample(after - 1)) !== JSON.stringify(last);
    await this.save();
    return { stored, index: after - 1, readAs };
  }

  // Sample k: its code and strokes, or null for a bad index.
  sample(k) {
    const words = this.#m._OrvoGetAdaptationCharacterBufferLength(k);
    if (words <= 0) return null;
    const ptr = this.#m._malloc(words * 2);
    try {
      const code = this.#m._OrvoGetAdaptationCharacter(k, ptr);
      const ink = this.#m.HEAP16.slice(ptr >> 1, (ptr >> 1) + words);
      return { code, strokes: strokesOfWords(ink) };
    } finally {
      this.#m._free(ptr);
    }
  }

  samples() {
    const out = [];
    const n = this.sampleCount();
    for (let k = 0; k < n; ++k) {
      const s = this.sample(k);
      if (s) out.push(s);
    }
    return out;
  }

  async deleteSample(k) {
    this.#m._OrvoDeleteAdaptationCharacter(k);
    await this.save();
  }

  // Writes the stores (close, which saves), reopens them so that the
  // session goes on, and copies the files into IndexedDB.
  async save() {
    const saved = this.#m._OrvoExitAdaptation() === 1;
    if (saved && !this.#openAdaptation()) throw new Error('the user sample files could not be reopened');
    if (this.#persistent) await this.#syncfs(false);
    if (!saved) throw new Error('the user samples could not be saved');
  }
}
