// Feature projection: the 1024 peripheral features mapped to 64 values by the
// model's projection matrix, clamped and biased for the coarse distance.
#ifndef ORVO_COARSE_PROJECTION_H
#define ORVO_COARSE_PROJECTION_H

#include <cstdint>

#include "coarse/peripheral_features.h"

namespace orvo {

inline constexpr int kProjectedCount = 64;
// A projected value is v + kProjectionBias for the clamped projection v in
// -128..127, so it lies in 255..510. A template byte stores w + 128, which
// makes value - byte = v - w + 255, an index 0..510 of SquareTable.
inline constexpr int32_t kProjectionBias = 383;
inline constexpr int32_t kProjectionShift = 14;

struct ProjectedFeatures {
  int32_t value[kProjectedCount];
};

// `matrix`: 64 rows of 1024 int16 little-endian weights, row after row (the
// weight of feature i for value o at element o * 1024 + i); may be unaligned.
// `features`: counts in 0..16 as the extraction makes them. Each value o is
// floor(sum_i weight(o, i) * F(i) / 2^14), clamped to -128..127, plus 383.
void ProjectFeatures(const uint8_t* matrix, const PeripheralFeatures* features,
                     ProjectedFeatures* projected);

}  // namespace orvo

#endif  // ORVO_COARSE_PROJECTION_H
