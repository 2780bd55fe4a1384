// The class code table and the two lookups between class indices and the
// host's two-byte character codes.
#ifndef ORVO_CORE_CLASS_CODE_TABLE_H
#define ORVO_CORE_CLASS_CODE_TABLE_H

#include <cstdint>

#include "core/types.h"

namespace orvo {

// The code of every class in memory form (lead byte, trail byte). Classes
// 0..8177 are the GB2312 grid, 8178..10835 GBK extension codes; all differ.
extern const uint8_t ClassCodeTable[kClassCount][2];

// The class of `code` (low 16 bits used, lead byte low), or -1 when the table
// does not hold it. A linear search: only adaptation calls it.
ClassIndex LookupClassIndex(int32_t code);

// The code of class `index` (0..kClassCount-1) as lead + 256 * trail.
CharCode LookupCharCode(ClassIndex index);

}  // namespace orvo

#endif  // ORVO_CORE_CLASS_CODE_TABLE_H
