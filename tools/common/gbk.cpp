/*
 * Converts between UTF-8 text and 16-bit codes by way of iconv, with a fresh descriptor for each
 * conversion and no state kept between calls. CharacterToCode handles the short typed forms itself
 * and leaves the rest to Utf8ToCode, which relies on Utf8Characters to insist on one character.
 * Failed conversions give nullopt, while Utf8Characters substitutes a replacement character and
 * goes on.
 */
#include "common/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orvo::tools {
namespace {

std::optional<std::string> Convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Room for four output bytes per input byte plus a margin, so a two-byte code gets 16.
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // iconv returns -1 for invalid or incomplete input. On success dstLeft is the unused tail, which
  // is cut off.
  if (rc == static_cast<size_t>(-1) || srcLeft != 0) return std::nullopt;
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

std::optional<std::string> CodeToUtf8(uint16_t code) {
  const std::string bytes{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  // Without this test a low byte in the ASCII range would convert as a character of its own, and
  // the result could hold two characters.
  if ((code & 0xFF) < 0x81) return std::nullopt;
  return Convert("UTF-8", "GBK", bytes);
}

std::optional<uint16_t> Utf8ToCode(const std::string& character) {
  if (Utf8Characters(character).size() != 1) return std::nullopt;
  const auto bytes = Convert("GBK", "UTF-8", character);
  // ASCII converts to a single GBK byte and is refused here.
  if (!bytes || bytes->size() != 2) return std::nullopt;
  return static_cast<uint16_t>(static_cast<uint8_t>((*bytes)[0]) |
                               (static_cast<uint8_t>((*bytes)[1]) << 8));
}

std::optional<uint16_t> CharacterToCode(const std::string& text) {
  if (text.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c == ' ') return static_cast<uint16_t>(0xA1A1);
    // 'A' is 0x41, so its trail byte is 0xC1 and the code is 0xC1A3, which CodeHex prints as A3C1.
    if (c > ' ' && c < 0x7F) return static_cast<uint16_t>(0xA3 | ((c + 0x80) << 8));
    return std::nullopt;
  }
  if (text.size() == 4 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
    // Swaps the bytes: "B0A1" parses as 0xB0A1 and becomes 0xA1B0.
    return static_cast<uint16_t>(((v >> 8) & 0xFF) | ((v & 0xFF) << 8));
  }
  return Utf8ToCode(text);
}

std::string CodeHex(uint16_t code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X", code & 0xFF, code >> 8);
  return buf;
}

std::vector<std::string> Utf8Characters(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n != 0 && i + n <= text.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
    if (!ok) {
      out.emplace_back("\xEF\xBF\xBD");
      // Skips one byte only, so a valid character right after a broken sequence is still found.
      ++i;
      continue;
    }
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace orvo::tools
