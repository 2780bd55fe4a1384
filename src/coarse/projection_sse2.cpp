// The projection with SSE2 (x86-64 without AVX2): each output is the dot
// product of its matrix row (1024 int16 weights) with the features (1024
// counts as int16), summed by madd over the 8-feature chunks that hold a
// non-zero count; chunks of zeros add nothing and are skipped. madd's pair
// sums, at most 2 x 2^15 x 16 = 2^20, and the row sums, at most 2^29 in
// magnitude, are exact in 32 bits, so the order of the additions does not
// change the result.
#include <emmintrin.h>

#include "coarse/projection.h"

namespace orvo {

void ProjectFeaturesSse2(const uint8_t* matrix, const PeripheralFeatures* features,
                         ProjectedFeatures* projected) {
  constexpr int kChunks = kFeatureCount / 8;
  __m128i chunk[kChunks];
  int32_t offset[kChunks];
  int used = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int c = 0; c < kChunks; ++c) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(features->count + 8 * c));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(f, zero)) == 0xFFFF) continue;
    chunk[used] = f;
    offset[used] = 16 * c;
    ++used;
  }
  constexpr int32_t kRowBytes = 2 * kFeatureCount;
  for (int o = 0; o < kProjectedCount; o += 4) {
    // Four rows at once; lane j of acc[r] holds part of row o + r.
    __m128i acc[4];
    for (int r = 0; r < 4; ++r) acc[r] = _mm_setzero_si128();
    for (int n = 0; n < used; ++n) {
      const uint8_t* w = matrix + o * kRowBytes + offset[n];
      for (int r = 0; r < 4; ++r) {
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + r * kRowBytes));
        acc[r] = _mm_add_epi32(acc[r], _mm_madd_epi16(weights, chunk[n]));
      }
    }
    // Lane r of the sum: row o + r.
    const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(acc[0], acc[1]), _mm_unpackhi_epi32(acc[0], acc[1]));
    const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(acc[2], acc[3]), _mm_unpackhi_epi32(acc[2], acc[3]));
    alignas(16) int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums),
                    _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)));
    for (int r = 0; r < 4; ++r) projected->value[o + r] = ProjectedValue(sums[r]);
  }
}

}  // namespace orvo
