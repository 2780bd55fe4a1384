// CoarseRecord: the packed form of a coarse template in the model and of a
// user sample in the coarse user store.
//
//   offset  size  field
//   0       2     class: ClassIndex, int16 little-endian
//   2       1     block count: number of 64-byte feature blocks that follow
//                 (the model's templates and the user store's records have 1)
//   3       64    feature bytes: projected value w (-128..127) of dimension
//                 d stored as the unsigned byte w + 128
//
// A one-block record is 67 bytes (kCoarseRecordSize); a reader that walks
// records of any block count steps by CoarseRecordSize(block count). Records
// are byte-packed and may be unaligned.
#ifndef ORVO_COARSE_COARSE_RECORD_H
#define ORVO_COARSE_COARSE_RECORD_H

#include <cstdint>

#include "coarse/projection.h"
#include "core/bytes.h"
#include "core/model_layout.h"
#include "core/types.h"

namespace orvo {

inline constexpr int32_t kCoarseClassOffset = 0;
inline constexpr int32_t kCoarseBlockCountOffset = 2;
inline constexpr int32_t kCoarseFeatureOffset = 3;

inline constexpr int32_t CoarseRecordSize(int32_t blockCount) {
  return kCoarseFeatureOffset + kProjectedCount * blockCount;
}
static_assert(CoarseRecordSize(1) == kCoarseRecordSize, "one-block record");

inline ClassIndex CoarseRecordClass(const uint8_t* record) {
  return ReadLe16(record + kCoarseClassOffset);
}

// The feature byte w + 128 of a projected value v + 383 (255..510): the
// value minus 255, which for that range equals (value + 1) modulo 256.
inline uint8_t CoarseFeatureByte(int32_t projectedValue) {
  return static_cast<uint8_t>((projectedValue + 1) & 0xFF);
}

// Writes the 67-byte one-block record of class `cls` carrying `projected`.
inline void WriteCoarseRecord(uint8_t* record, ClassIndex cls, const ProjectedFeatures* projected) {
  WriteLe16(record + kCoarseClassOffset, cls);
  record[kCoarseBlockCountOffset] = 1;
  for (int d = 0; d < kProjectedCount; ++d)
    record[kCoarseFeatureOffset + d] = CoarseFeatureByte(projected->value[d]);
}

}  // namespace orvo

#endif  // ORVO_COARSE_COARSE_RECORD_H
