// Projection of the peripheral features with the model's matrix.
//
// Most of the 1024 features of a character are 0, so the non-zero ones are
// gathered first, grouped by count, and every row of the matrix is summed
// over them alone. The order of the additions does not matter: the sums are
// exact (see the bound below).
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
#if defined(ORVO_HAVE_SSE2_KERNELS)
  if (UseSse2Kernels()) {
    ProjectFeaturesSse2(matrix, features, projected);
    return;
  }
#endif
#if defined(ORVO_HAVE_NEON_PROJECTION)
  if (UseNeonKernels()) {
    ProjectFeaturesNeon(matrix, features, projected);
    return;
  }
#endif
  ProjectFeaturesPortable(matrix, features, projected);
}

namespace {

// Any counts: every row summed over the non-zero features one by one.
void ProjectByFeature(const uint8_t* matrix, const PeripheralFeatures* features, ProjectedFeatures* projected) {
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
  constexpr int32_t kRowBytes = 2 * kFeatureCount;
  for (int o = 0; o < kProjectedCount; ++o) {
    const uint8_t* row = matrix + o * kRowBytes;
    int32_t sum = 0;
    for (int n = 0; n < used; ++n) sum += ReadLe16(row + offset[n]) * value[n];
    projected->value[o] = ProjectedValue(sum);
  }
}

}  // namespace

void ProjectFeaturesPortable(const uint8_t* matrix, const PeripheralFeatures* features,
                             ProjectedFeatures* projected) {
  // The byte offsets within a row of the non-zero features, grouped by their
  // count (1..16): a row's sum is the sum over the counts c of c times the
  // sum of the weights of the features that have count c, so each weight is
  // only added and the products are one per count.
  constexpr int kMaxCount = 16;
  int32_t groupSize[kMaxCount + 1] = {};
  for (int i = 0; i < kFeatureCount; ++i) {
    const uint32_t c = static_cast<uint16_t>(features->count[i]);
    if (c > kMaxCount) {
      ProjectByFeature(matrix, features, projected);  // not a count the extraction makes
      return;
    }
    ++groupSize[c];
  }
  int32_t groupStart[kMaxCount + 2];
  groupStart[1] = 0;
  for (int c = 1; c <= kMaxCount; ++c) groupStart[c + 1] = groupStart[c] + groupSize[c];
  int32_t offset[kFeatureCount];
  int32_t next[kMaxCount + 1];
  for (int c = 1; c <= kMaxCount; ++c) next[c] = groupStart[c];
  for (int i = 0; i < kFeatureCount; ++i) {
    const int c = features->count[i];
    if (c != 0) offset[next[c]++] = 2 * i;
  }

  // Eight rows at a time share the walk over the non-zero features.
  constexpr int32_t kRowBytes = 2 * kFeatureCount;
  static_assert(kProjectedCount % 8 == 0, "rows in eights");
  for (int o = 0; o < kProjectedCount; o += 8) {
    const uint8_t* row = matrix + o * kRowBytes;
    // |weight| <= 2^15 and 0 <= F <= 16, so over 1024 features
    // |sum| <= 1024 * 16 * 2^15 = 2^29: no int32 overflow, and a count's
    // weight sum is at most 1024 * 2^15 = 2^25.
    int32_t sum[8] = {};
    for (int c = 1; c <= kMaxCount; ++c) {
      int32_t part[8] = {};
      for (int n = groupStart[c]; n < groupStart[c + 1]; ++n) {
        const uint8_t* w = row + offset[n];
        for (int r = 0; r < 8; ++r) part[r] += ReadLe16(w + r * kRowBytes);
      }
      for (int r = 0; r < 8; ++r) sum[r] += part[r] * c;
    }
    for (int r = 0; r < 8; ++r) projected->value[o + r] = ProjectedValue(sum[r]);
  }
}

}  // namespace orvo
