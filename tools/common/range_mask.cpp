/*
 * Turns a comma-separated list of group names into one mask by OR-ing their bits, so order and
 * repeats do not matter.
 */
#include "common/range_mask.h"

#include "orvo.h"

namespace orvo::tools {

std::optional<int> ParseRangeMask(const std::string& text) {
  static const struct {
    const char* name;
    int bits;
  } kGroups[] = {{"digits", kRangeDigits}, {"upper", kRangeUpper}, {"lower", kRangeLower},
                 {"symbols", kRangeSymbols}, {"gb1", kRangeGb1}, {"gb2", kRangeGb2},
                 {"all", kRangeAll}};
  int mask = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (const auto& g : kGroups)
      if (name == g.name) {
        mask |= g.bits;
        known = true;
      }
    // One unknown name rejects the whole list. An empty piece matches nothing either, so "",
    // "gb1," and "gb1,,gb2" all give nullopt.
    if (!known) return std::nullopt;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return mask;
}

}  // namespace orvo::tools
