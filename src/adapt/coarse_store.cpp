// The coarse user store.
#include "adapt/coarse_store.h"

#include <cstring>

#include "adapt/store_file.h"
#include "coarse/peripheral_features.h"
#include "coarse/projection.h"
#include "core/bytes.h"
#include "core/class_code_table.h"

namespace orvo {
namespace {

// Drops the store's first (oldest) record, taken as a 67-byte record.
bool DropOldest(TemplateDb* store) {
  // A store shorter than one record gives a negative size here, which AllocateStoreData refuses,
  // so the copy below cannot run past the data. A full store of 500 records holds 33500 bytes, of
  // which the last 33433 are kept.
  uint8_t* data = AllocateStoreData(static_cast<int64_t>(store->dataSize) - kCoarseRecordSize);
  if (data == nullptr) return false;
  std::memcpy(data, store->data + kCoarseRecordSize,
              static_cast<size_t>(store->dataSize - kCoarseRecordSize));
  ReplaceStoreData(store, data, store->dataSize - kCoarseRecordSize, store->count - 1);
  return true;
}

}  // namespace

// Adding and removing both build their bytes here, so the same ink, class and matrix give the same
// record. RemoveCoarseSample depends on that, because it finds a sample by comparing bytes.
void CoarseSampleRecord(const uint8_t* matrix, ClassIndex cls, const InkPoint* ink,
                        uint8_t record[kCoarseRecordSize]) {
  PeripheralFeatures features;
  ComputePeripheralFeatures(ink, &features);
  ProjectedFeatures projected;
  ProjectFeatures(matrix, &features, &projected);
  WriteCoarseRecord(record, cls, &projected);
}

int AddCoarseSample(TemplateDb* store, CharCode code, const InkPoint* ink) {
  uint8_t record[kCoarseRecordSize];
  CoarseSampleRecord(store->table, LookupClassIndex(code), ink, record);

  // The drop has to come before dataSize is read, since it replaces the buffer and shrinks the
  // size.
  if (store->count >= kMaxUserSamples && !DropOldest(store)) return 0;
  const int32_t size = store->dataSize;
  uint8_t* data = AllocateStoreData(static_cast<int64_t>(size) + kCoarseRecordSize);
  if (data == nullptr) return 0;
  // An empty store may have no buffer at all, so the copy is skipped for size 0.
  if (size > 0) std::memcpy(data, store->data, static_cast<size_t>(size));
  std::memcpy(data + size, record, kCoarseRecordSize);
  ReplaceStoreData(store, data, size + kCoarseRecordSize, store->count + 1);
  return 1;
}

int RemoveCoarseSample(TemplateDb* store, CharCode code, const InkPoint* ink) {
  // The unsigned form matches ReadLeU16 below, so a code without a class, 0xFFFF, still finds
  // records stored under 0xFFFF.
  const uint16_t cls = static_cast<uint16_t>(LookupClassIndex(code));
  uint8_t sample[kCoarseRecordSize];
  CoarseSampleRecord(store->table, static_cast<ClassIndex>(cls), ink, sample);
  const uint8_t* bytes = sample + kCoarseFeatureOffset;

  int64_t position = 0;
  for (int32_t k = 0; k < store->count && position + kCoarseFeatureOffset <= store->dataSize;
       ++k) {
    const uint8_t* record = store->data + position;
    const int32_t blocks = record[kCoarseBlockCountOffset];
    // The step follows the record's own block count, so records of other sizes are passed over
    // correctly.
    const int64_t recordSize = CoarseRecordSize(blocks);
    if (position + recordSize > store->dataSize) break;
    // At least one block is required, because the comparison reads the feature bytes of the first
    // block.
    if (ReadLeU16(record + kCoarseClassOffset) == cls && blocks >= 1 &&
        std::memcmp(record + kCoarseFeatureOffset, bytes, kProjectedCount) == 0) {
      uint8_t* data = AllocateStoreData(store->dataSize - recordSize);
      if (data != nullptr) {
        // Removing record 2 of five 67-byte records keeps 134 bytes before it and 335 - 134 - 67 =
        // 134 after it.
        const size_t before = static_cast<size_t>(position);
        const size_t after = static_cast<size_t>(store->dataSize - position - recordSize);
        std::memcpy(data, store->data, before);
        std::memcpy(data + before, record + recordSize, after);
        ReplaceStoreData(store, data, static_cast<int32_t>(store->dataSize - recordSize),
                         store->count - 1);
        return 1;
      }
      // No memory: the record stays, and a later equal record may go instead.
    }
    position += recordSize;
  }
  return 0;
}

}  // namespace orvo
