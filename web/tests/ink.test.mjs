// The page's conversions outside the browser: strokes to the library's ink
// words and back, and character codes to text and back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inkWords, strokesOfWords } from '../engine.js';
import { charToCode, codeToChar } from '../gbk.js';

test('strokes become terminated ink words and come back', () => {
  const cases = [
    { strokes: [], words: [-1, -1], back: [] },
    { strokes: [[[10, 20], [30, 40]]], words: [10, 20, 30, 40, -1, 0, -1, -1] },
    // Empty strokes leave no pen-up marker of their own.
    { strokes: [[], [[1, 2]], []], words: [1, 2, -1, 0, -1, -1], back: [[[1, 2]]] },
    // Coordinates are rounded into 0..32767.
    { strokes: [[[-5, 2.6], [40000, 7]]], words: [0, 3, 32767, 7, -1, 0, -1, -1], back: [[[0, 3], [32767, 7]]] },
  ];
  for (const c of cases) {
    const words = inkWords(c.strokes);
    assert.ok(words instanceof Int16Array);
    assert.deepEqual(Array.from(words), c.words);
    assert.deepEqual(strokesOfWords(words), c.back ?? c.strokes);
  }
});

test('an ink never exceeds the 32767 entries the library takes', () => {
  const long = Array.from({ length: 20000 }, (_, i) => [i % 300, 7]);
  const words = inkWords([long, long]);
  assert.ok(words.length / 2 <= 32767, `${words.length / 2} entries`);
  // The stroke that does not fit is left out whole; the ink stays terminated.
  assert.equal(words.length / 2, 20000 + 2);
  assert.deepEqual(Array.from(words.slice(-4)), [-1, 0, -1, -1]);
});

test('codes and characters convert both ways, lead byte low', () => {
  for (const [code, text] of [[0xa1b0, '啊'], [0xd0d6, '中'], [0xb0a3, '０'], [0xc1a3, 'Ａ'], [0xa3a1, '。'], [0xa1a1, '\u3000']]) {
    assert.equal(codeToChar(code), text, code.toString(16));
    assert.equal(charToCode(text === '\u3000' ? ' ' : text), code, text);
  }
  // Typed ASCII means the full-width form the recognizer holds.
  assert.equal(charToCode('a'), charToCode('ａ'));
  assert.equal(charToCode('?'), charToCode('？'));
  for (const bad of ['', 'ab', '😀', 'ß']) assert.equal(charToCode(bad), 0, bad);
  for (const bad of [0x0041, 0x7fa1, 0xffff]) assert.equal(codeToChar(bad), '', bad.toString(16));
});
