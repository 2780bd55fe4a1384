// Lookups between class indices and character codes over ClassCodeTable
// (the table itself is generated into class_code_extension.cpp).
#include "core/class_code_table.h"

namespace orvo {

ClassIndex LookupClassIndex(int32_t code) {
  const uint32_t wanted = static_cast<uint32_t>(code) & 0xFFFFu;
  for (int k = 0; k < kClassCount; ++k) {
    const uint32_t entry = ClassCodeTable[k][0] | (static_cast<uint32_t>(ClassCodeTable[k][1]) << 8);
    if (entry == wanted) return static_cast<ClassIndex>(k);
  }
  return kNoClass;
}

CharCode LookupCharCode(ClassIndex index) {
  return static_cast<CharCode>(ClassCodeTable[index][0] | (ClassCodeTable[index][1] << 8));
}

}  // namespace orvo
