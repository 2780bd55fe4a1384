// The projection with AVX2: each output is the dot product of its matrix row
// (1024 int16 weights) with the features (1024 counts as int16), summed by
// madd over the 16-feature chunks that hold a non-zero count; chunks of
// zeros add nothing and are skipped. madd's pair sums, at most 2 x 2^15 x
// 16 = 2^20, and the row sums, at most 2^29 in magnitude, are exact in
// 32 bits, so the order of the additions does not change the result.
#include <immintrin.h>

#include "coarse/projection.h"

namespace orvo {

void ProjectFeaturesAvx2(const uint8_t* matrix, const PeripheralFeatures* features,
                         ProjectedFeatures* projected) {
  constexpr int kChunks = kFeatureCount / 16;
  __m256i chunk[kChunks];
  int32_t offset[kChunks];
  int used = 0;
  for (int c = 0; c < kChunks; ++c) {
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(features->count + 16 * c));
    if (_mm256_testz_si256(f, f)) continue;
    chunk[used] = f;
    offset[used] = 32 * c;
    ++used;
  }
  constexpr int32_t kRowBytes = 2 * kFeatureCount;
  alignas(32) int32_t sums[kProjectedCount];
  for (int o = 0; o < kProjectedCount; o += 8) {
    // Eight rows at once; lane j of acc[r] holds part of row o + r.
    __m256i acc[8];
    for (int r = 0; r < 8; ++r) acc[r] = _mm256_setzero_si256();
    for (int n = 0; n < used; ++n) {
      const uint8_t* w = matrix + o * kRowBytes + offset[n];
      for (int r = 0; r < 8; ++r) {
        const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + r * kRowBytes));
        acc[r] = _mm256_add_epi32(acc[r], _mm256_madd_epi16(weights, chunk[n]));
      }
    }
    // Horizontal sums of the eight accumulators into rows o..o+7.
    const __m256i h01 = _mm256_hadd_epi32(acc[0], acc[1]);
    const __m256i h23 = _mm256_hadd_epi32(acc[2], acc[3]);
    const __m256i h45 = _mm256_hadd_epi32(acc[4], acc[5]);
    const __m256i h67 = _mm256_hadd_epi32(acc[6], acc[7]);
    const __m256i h0123 = _mm256_hadd_epi32(h01, h23);  // rows 0 1 2 3 | 0 1 2 3 (halves)
    const __m256i h4567 = _mm256_hadd_epi32(h45, h67);
    const __m256i low = _mm256_permute2x128_si256(h0123, h4567, 0x20);
    const __m256i high = _mm256_permute2x128_si256(h0123, h4567, 0x31);
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums + o), _mm256_add_epi32(low, high));
  }
  for (int o = 0; o < kProjectedCount; ++o) projected->value[o] = ProjectedValue(sums[o]);
}

}  // namespace orvo
