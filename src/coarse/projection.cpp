// Projection of the peripheral features with the model's matrix.
//
// Most of the 1024 features of a character are 0, so the non-zero ones are
// gathered first and every row of the matrix is summed over them alone. The
// order of the additions does not matter: the sums are exact (see the bound
// below).
#include "coarse/projection.h"

#include "core/bytes.h"

namespace orvo {

namespace {

// The clamp, shift and bias of one accumulator (|accumulator| <= 2^29).
int32_t ProjectedValue(int32_t accumulator) {
  // floor(accumulator / 2^14), rounding toward minus infinity like an
  // arithmetic shift, without shifting a negative value: the bias 2^29 makes
  // the operand non-negative and adds exactly 2^15 to the quotient.
  constexpr int32_t kBias = int32_t{1} << 29;
  int32_t v = ((accumulator + kBias) >> kProjectionShift) - (kBias >> kProjectionShift);
  if (v > 127) v = 127;
  if (v < -128) v = -128;
  return v + kProjectionBias;
}

}  // namespace

void ProjectFeatures(const uint8_t* matrix, const PeripheralFeatures* features,
                     ProjectedFeatures* projected) {
  // Byte offsets of the non-zero features within a row, and their counts.
  int32_t offset[kPeripheralFeatureCount];
  int32_t value[kPeripheralFeatureCount];
  int used = 0;
  for (int i = 0; i < kPeripheralFeatureCount; ++i) {
    if (features->count[i] != 0) {
      offset[used] = 2 * i;
      value[used] = features->count[i];
      ++used;
    }
  }

  constexpr int32_t kRowBytes = 2 * kPeripheralFeatureCount;
  for (int o = 0; o < kProjectedCount; ++o) {
    const uint8_t* row = matrix + o * kRowBytes;
    // |weight| <= 2^15 and 0 <= F <= 16, so over 1024 features
    // |sum| <= 1024 * 16 * 2^15 = 2^29: no int32 overflow.
    int32_t sum = 0;
    for (int n = 0; n < used; ++n) sum += ReadLe16(row + offset[n]) * value[n];
    projected->value[o] = ProjectedValue(sum);
  }
}

}  // namespace orvo
