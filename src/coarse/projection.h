// Feature projection: the 1024 peripheral features mapped to 64 values by the
// model's projection matrix, clamped and biased for the coarse distance.
#ifndef ORVO_COARSE_PROJECTION_H
#define ORVO_COARSE_PROJECTION_H

#include <cstdint>

#include "coarse/peripheral_features.h"

namespace orvo {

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
// Chooses the vector kernel where the processor has one.
void ProjectFeatures(const uint8_t* matrix, const PeripheralFeatures* features,
                     ProjectedFeatures* projected);

// The clamp, shift and bias of one row sum (|sum| <= 2^29): floor(sum /
// 2^14) clamped to -128..127, plus 383.
inline int32_t ProjectedValue(int32_t accumulator) {
  // floor(accumulator / 2^14), rounding toward minus infinity like an
  // arithmetic shift, without shifting a negative value: the bias 2^29 makes
  // the operand non-negative and adds exactly 2^15 to the quotient.
  constexpr int32_t kBias = int32_t{1} << 29;
  int32_t v = ((accumulator + kBias) >> kProjectionShift) - (kBias >> kProjectionShift);
  if (v > 127) v = 127;
  if (v < -128) v = -128;
  return v + kProjectionBias;
}

// The portable kernel, the reference.
void ProjectFeaturesPortable(const uint8_t* matrix, const PeripheralFeatures* features,
                             ProjectedFeatures* projected);

#if defined(ORVO_HAVE_NEON_KERNELS) && !defined(__ARM_BIG_ENDIAN)
#define ORVO_HAVE_NEON_PROJECTION 1
// The same with NEON, on a little-endian AArch64.
void ProjectFeaturesNeon(const uint8_t* matrix, const PeripheralFeatures* features,
                         ProjectedFeatures* projected);
#endif

#if defined(ORVO_HAVE_AVX2_KERNELS)
// The same with AVX2 (little-endian weights read directly).
void ProjectFeaturesAvx2(const uint8_t* matrix, const PeripheralFeatures* features,
                         ProjectedFeatures* projected);
#endif

#if defined(ORVO_HAVE_SSE2_KERNELS)
// The same with SSE2, for x86-64 processors without AVX2.
void ProjectFeaturesSse2(const uint8_t* matrix, const PeripheralFeatures* features,
                         ProjectedFeatures* projected);
#endif

}  // namespace orvo

#endif  // ORVO_COARSE_PROJECTION_H
