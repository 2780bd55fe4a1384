// Conversion between the library's character codes (GB2312/GBK, lead byte in
// the low-order byte) and UTF-8 text.
#ifndef ORVO_TOOLS_COMMON_GBK_H
#define ORVO_TOOLS_COMMON_GBK_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo::tools {

// The UTF-8 form of a code (lead + 256 * trail), or nullopt when GBK has no
// character there.
std::optional<std::string> CodeToUtf8(uint16_t code);

// The code of one UTF-8 character, or nullopt when it has no GBK code or
// the text is not exactly one character.
std::optional<uint16_t> Utf8ToCode(const std::string& character);

// The code as four hex digits in byte order, for example "B0A1" for lead
// B0, trail A1.
std::string CodeHex(uint16_t code);

// Splits UTF-8 text into its characters (invalid bytes become U+FFFD).
std::vector<std::string> Utf8Characters(const std::string& text);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_GBK_H
