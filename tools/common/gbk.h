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

// The code of a character as a person types it: one character with a GBK
// code; a printable ASCII character stands for its full-width form (row A3;
// the space for A1A1), which is how the repertoire holds digits, Latin
// letters and signs; four hex digits in byte order ("B0A1") name a code
// directly. nullopt otherwise.
std::optional<uint16_t> CharacterToCode(const std::string& text);

// The code as four hex digits in byte order, for example "B0A1" for lead
// B0, trail A1.
std::string CodeHex(uint16_t code);

// Splits UTF-8 text into its characters (invalid bytes become U+FFFD).
std::vector<std::string> Utf8Characters(const std::string& text);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_GBK_H
