// The projection with NEON (AArch64): each output is the dot product of its
// matrix row (1024 int16 weights) with the features (1024 counts as int16),
// widened and accumulated into 32-bit lanes (vmlal) over the 8-feature
// chunks that hold a non-zero count; chunks of zeros add nothing and are
// skipped. A product is at most 2^15 x 16 = 2^19 and a row sum at most 2^29
// in magnitude, so every sum is exact in 32 bits and the order of the
// additions does not change the result. The weights are read as bytes, in
// the file's little-endian order (the order of the lanes on a
// little-endian AArch64).
#include <arm_neon.h>

#include "coarse/projection.h"

namespace orvo {

void ProjectFeaturesNeon(const uint8_t* matrix, const PeripheralFeatures* features, ProjectedFeatures* projected) {
  constexpr int kChunks = kFeatureCount / 8;
  int16x8_t chunk[kChunks];
  int32_t offset[kChunks];
  int used = 0;
  for (int c = 0; c < kChunks; ++c) {
    const int16x8_t f = vld1q_s16(features->count + 8 * c);
    if (vmaxvq_u16(vreinterpretq_u16_s16(f)) == 0) continue;
    chunk[used] = f;
    offset[used] = 16 * c;
    ++used;
  }
  constexpr int32_t kRowBytes = 2 * kFeatureCount;
  for (int o = 0; o < kProjectedCount; o += 4) {
    int32x4_t acc[4];
    for (int r = 0; r < 4; ++r) acc[r] = vdupq_n_s32(0);
    for (int n = 0; n < used; ++n) {
      const uint8_t* w = matrix + o * kRowBytes + offset[n];
      const int16x8_t f = chunk[n];
      for (int r = 0; r < 4; ++r) {
        const int16x8_t weights = vreinterpretq_s16_u8(vld1q_u8(w + r * kRowBytes));
        acc[r] = vmlal_s16(acc[r], vget_low_s16(weights), vget_low_s16(f));
        acc[r] = vmlal_high_s16(acc[r], weights, f);
      }
    }
    for (int r = 0; r < 4; ++r) projected->value[o + r] = ProjectedValue(vaddvq_s32(acc[r]));
  }
}

}  // namespace orvo
