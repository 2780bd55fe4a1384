#include "common/range_mask.h"

#include <sstream>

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
  std::istringstream in(text);
  std::string name;
  bool any = false;
  while (std::getline(in, name, ',')) {
    bool known = false;
    for (const auto& g : kGroups)
      if (name == g.name) {
        mask |= g.bits;
        known = true;
      }
    if (!known) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return mask;
}

}  // namespace orvo::tools
