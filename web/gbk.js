// Conversion between the recognizer's character codes (two GBK bytes, lead
// byte in the low-order byte: 0xA1B0 is lead B0, trail A1) and text.
// The browser's own GBK decoder gives code -> character; the reverse map is
// built from it once, over every two-byte code.

const decoder = new TextDecoder('gbk', { fatal: true });
let reverse = null;

// The character of a code, or '' when GBK has none there.
export function codeToChar(code) {
  const lead = code & 0xff;
  const trail = (code >> 8) & 0xff;
  if (lead < 0x81 || lead > 0xfe || trail < 0x40 || trail === 0x7f || trail > 0xfe) return '';
  try {
    return decoder.decode(new Uint8Array([lead, trail]));
  } catch {
    return '';
  }
}

function reverseMap() {
  if (reverse) return reverse;
  reverse = new Map();
  for (let lead = 0x81; lead <= 0xfe; ++lead) {
    for (let trail = 0x40; trail <= 0xfe; ++trail) {
      const code = lead | (trail << 8);
      const text = codeToChar(code);
      if (text && !reverse.has(text)) reverse.set(text, code);
    }
  }
  return reverse;
}

// The code of a character as a person types it: one character with a GBK
// code; printable ASCII stands for its full-width form (the space for the
// ideographic space), which is how digits, Latin letters and signs are held.
// Returns 0 when there is no such code.
export function charToCode(text) {
  const chars = Array.from(text.trim() === '' && text.length ? ' ' : text.trim());
  if (chars.length !== 1) return 0;
  let ch = chars[0];
  const cp = ch.codePointAt(0);
  if (cp === 0x20) ch = '\u3000';
  else if (cp > 0x20 && cp < 0x7f) ch = String.fromCodePoint(cp + 0xfee0);
  return reverseMap().get(ch) ?? 0;
}
