// Projection of the peripheral features with the model's matrix.
//
// Most of the 1024 features of a character are 0, so the non-zero ones are
// gathered first and every row of the matrix is summed over them alone. The
// order of the additions does not matter: the sums are exact (see the bound
// below).
#include "coarse/projection.h"

#include "core/bytes.h"
#include "core/cpu_features.h"

namespace orvo {

void ProjectFeatures(const uint8_t* matrix, const PeripheralFeatures* features,
                     ProjectedFeatures* projected) {
#if defined(ORVO_HAVE_AVX2_KERNELS)
  if (UseAvx2Kernels()) {
    ProjectFeaturesAvx2(matrix, features, projected);
    return;
  }
#endif
  ProjectFeaturesPortable(matrix, features, projected);
}

void ProjectFeaturesPortable(const uint8_t* matrix, const PeripheralFeatures* features,
                             ProjectedFeatures* projected) {
  // Byte offsets of the non-zero features within a row, and their counts.
  int32_t offset[kFeatureCount];
  int32_t value[kFeatureCount];
  int used = 0;
  for (int i = 0; i < kFeatureCount; ++i) {
    if (features->count[i] != 0) {
      offset[used] = 2 * i;
      value[used] = features->count[i];
      ++used;
    }
  }

  // Four rows at a time share the walk over the non-zero features.
  constexpr int32_t kRowBytes = 2 * kFeatureCount;
  static_assert(kProjectedCount % 4 == 0, "rows in fours");
  for (int o = 0; o < kProjectedCount; o += 4) {
    const uint8_t* row = matrix + o * kRowBytes;
    // |weight| <= 2^15 and 0 <= F <= 16, so over 1024 features
    // |sum| <= 1024 * 16 * 2^15 = 2^29: no int32 overflow.
    int32_t sum0 = 0, sum1 = 0, sum2 = 0, sum3 = 0;
    for (int n = 0; n < used; ++n) {
      const uint8_t* w = row + offset[n];
      const int32_t f = value[n];
      sum0 += ReadLe16(w) * f;
      sum1 += ReadLe16(w + kRowBytes) * f;
      sum2 += ReadLe16(w + 2 * kRowBytes) * f;
      sum3 += ReadLe16(w + 3 * kRowBytes) * f;
    }
    projected->value[o] = ProjectedValue(sum0);
    projected->value[o + 1] = ProjectedValue(sum1);
    projected->value[o + 2] = ProjectedValue(sum2);
    projected->value[o + 3] = ProjectedValue(sum3);
  }
}

}  // namespace orvo
