// The --range option: group names to the library's range mask.
#ifndef ORVO_TOOLS_COMMON_RANGE_MASK_H
#define ORVO_TOOLS_COMMON_RANGE_MASK_H

#include <optional>
#include <string>

namespace orvo::tools {

// The names a range may list, comma-separated.
inline constexpr const char* kRangeNames = "digits,upper,lower,symbols,gb1,gb2|all";

// The mask of a comma-separated list of group names (digits, upper, lower,
// symbols, gb1, gb2) or "all"; nullopt when a name is unknown or the list is
// empty.
std::optional<int> ParseRangeMask(const std::string& text);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_RANGE_MASK_H
