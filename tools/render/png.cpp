/*
 * Builds a whole PNG in memory: EncodePng lays the pixels out as scan lines, wraps them in a zlib
 * stream and places that between a header chunk and an end chunk. Two checksums cover different
 * bytes: Adler-32 the raw scan lines, CRC-32 the type and body of each chunk. The only lasting
 * state is the CRC table, filled on the first call and just read afterwards.
 */
#include "render/png.h"

#include <algorithm>

namespace orvo::tools {
namespace {

void PutBe32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the body alone, but the CRC also covers the type, so the two are joined first.
void PutChunk(std::string* out, const char type[4], const std::string& body) {
  PutBe32(out, static_cast<uint32_t>(body.size()));
  std::string typed(type, 4);
  typed += body;
  out->append(typed);
  PutBe32(out, Crc32(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // This inversion undoes the one on return, which lets an earlier result be passed back in to
  // continue over more bytes.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t size) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  // Raw scan lines: filter byte 0, then the row's pixels.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<size_t>(y));
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  // zlib stream: header 78 01, stored blocks of at most 65535 bytes, Adler-32.
  std::string z = "\x78\x01";
  size_t pos = 0;
  // For 70000 raw bytes the first block holds 65535 with flag 0 and the second 4465 with flag 1.
  // Testing at the end gives empty input its one final block too.
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(reinterpret_cast<const char*>(raw.data()) + pos, n);
    pos += n;
  } while (pos < raw.size());
  PutBe32(&z, Adler32(raw.data(), raw.size()));

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBe32(&header, static_cast<uint32_t>(width));
  PutBe32(&header, static_cast<uint32_t>(height));
  // The explicit length keeps the zero bytes, where a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit, RGB, deflate, no filter, no interlace
  PutChunk(&out, "IHDR", header);
  PutChunk(&out, "IDAT", z);
  PutChunk(&out, "IEND", "");
  return out;
}

}  // namespace orvo::tools
