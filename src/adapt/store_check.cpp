// Structural checks of the user stores.
#include "adapt/store_check.h"

#include "adapt/coarse_store.h"
#include "adapt/fine_store.h"
#include "core/bytes.h"
#include "core/ink_preparation.h"
#include "core/types.h"

namespace orvo {
namespace {

// Walks the records of a store and reports whether their sizes, classes and offsets agree with its
// count and dataSize. The fine and ink walks test that a record's header fits before reading it,
// and accept the store if the last record ends exactly at dataSize. StorePairValid has no bounds
// tests of its own, so it must run after both of its stores have passed their separate checks.
bool ClassValid(const uint8_t* record) {
  const int32_t cls = ReadLe16(record);
  return cls >= 0 && cls < kClassCount;
}

}  // namespace

bool CoarseStoreValid(const TemplateDb* store) {
  if (store->count < 0 ||
      static_cast<int64_t>(store->count) * kCoarseRecordSize != store->dataSize) {
    return false;
  }
  for (int32_t k = 0; k < store->count; ++k) {
    const uint8_t* record = store->data + static_cast<int64_t>(k) * kCoarseRecordSize;
    if (!ClassValid(record) || record[2] != 1) return false;
  }
  return true;
}

bool FineStoreValid(const TemplateDb* store) {
  if (store->count < 0) return false;
  int64_t position = 0;
  for (int32_t k = 0; k < store->count; ++k) {
    if (position + 3 > store->dataSize) return false;
    const uint8_t* record = store->data + position;
    const int32_t endCount = record[2];
    if (!ClassValid(record) || endCount % 2 != 0 || endCount > kMaxEndCount) return false;
    // The largest record is 3 + 150 + 75 = 228 bytes. A body that overruns the data is caught by
    // the next header test or by the final comparison.
    position += 3 + endCount + endCount / 2;
  }
  return position == store->dataSize;
}

bool InkStoreValid(const TemplateDb* store) {
  const int64_t size = store->dataSize;
  // The whole index must fit before any offset in it is read.
  if (store->count < 0 || static_cast<int64_t>(store->count) * 4 > size) return false;
  int64_t expected = static_cast<int64_t>(store->count) * 4;
  for (int32_t k = 0; k < store->count; ++k) {
    // Requiring the exact expected offset rules out gaps, overlaps and reordered records. With 2
    // records the first must start at 8, and if it has 4 words the second must start at 22.
    if (ReadLe32(store->data + 4 * k) != expected || expected + kInkRecordHeader > size) {
      return false;
    }
    const uint8_t* record = store->data + expected;
    const int64_t words = ReadLe32(record + 2);
    // No longer than the inks the interface accepts.
    if (!ClassValid(record) || words < 2 || words % 2 != 0 || words / 2 > kMaxInkEntries ||
        expected + kInkRecordHeader + 2 * words > size) {
      return false;
    }
    // The ink's first end marker is its last entry.
    const uint8_t* ink = record + kInkRecordHeader;
    // The size test above has shown that all these words lie inside the data.
    for (int64_t entry = 0; entry < words / 2; ++entry) {
      const bool end = ReadLe16(ink + 4 * entry) == -1 && ReadLe16(ink + 4 * entry + 2) == -1;
      // This refuses both a marker before the last entry and a last entry that is not a marker.
      if (end != (entry == words / 2 - 1)) return false;
    }
    expected += kInkRecordHeader + 2 * words;
  }
  return expected == size;
}

bool StorePairValid(const TemplateDb* fine, const TemplateDb* inks) {
  if (fine->count != inks->count) return false;
  int64_t position = 0;
  for (int32_t k = 0; k < fine->count; ++k) {
    const uint8_t* record = fine->data + position;
    const uint8_t* ink = inks->data + ReadLe32(inks->data + 4 * k);
    if (ReadLe16(record) != ReadLe16(ink)) return false;
    position += 3 + record[2] + record[2] / 2;
  }
  return true;
}

}  // namespace orvo
