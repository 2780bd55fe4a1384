// The two data-parallel steps of the peripheral feature extraction with
// AVX2: the occupancy mask of every raster row (32 cells compared with zero
// and their top bits gathered at once), and the spread of the byte counters
// into the int16 counts (a byte transpose of 32 counter words at a time).
// The scans between them stay those of the portable extraction.
#include <immintrin.h>

#include "coarse/peripheral_features.h"

namespace orvo {

void RowMasksAvx2(const uint8_t* cells, uint64_t* row) {
  const __m256i zero = _mm256_setzero_si256();
  for (int y = 0; y < kRasterSide; ++y) {
    const uint8_t* line = cells + y * kRasterSide;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 32));
    const uint32_t lowEmpty = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero)));
    const uint32_t highEmpty = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, zero)));
    row[y] = ~(uint64_t{lowEmpty} | uint64_t{highEmpty} << 32);
  }
}

void SpreadCountWordsAvx2(const uint64_t* words, int16_t* count) {
  // Within each 128-bit half, the two words' bytes interleaved: 16-bit unit
  // k holds byte k of the first word and byte k of the second.
  const __m256i pairBytes =
      _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13,
                       6, 14, 7, 15);
  for (int group = 0; group < 4; ++group) {
    const uint64_t* w = words + 32 * group;
    // Register r: words 2r, 2r + 1 in the low half, 16 + 2r, 17 + 2r in the
    // high half.
    __m256i u[8];
    for (int r = 0; r < 8; ++r) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 2 * r));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16 + 2 * r));
      u[r] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), pairBytes);
    }
    // An 8 x 8 transpose of the 16-bit units in each half: afterwards unit
    // r of t[k] is unit k of u[r], so the half holds byte k of its 16 words
    // in word order.
    __m256i a[8], b[8], t[8];
    for (int r = 0; r < 4; ++r) {
      a[2 * r] = _mm256_unpacklo_epi16(u[2 * r], u[2 * r + 1]);
      a[2 * r + 1] = _mm256_unpackhi_epi16(u[2 * r], u[2 * r + 1]);
    }
    // a[2q + h] holds units 4h..4h+3 of u[2q], u[2q + 1] interleaved.
    for (int q = 0; q < 2; ++q) {
      for (int h = 0; h < 2; ++h) {
        b[4 * q + 2 * h] = _mm256_unpacklo_epi32(a[4 * q + h], a[4 * q + 2 + h]);
        b[4 * q + 2 * h + 1] = _mm256_unpackhi_epi32(a[4 * q + h], a[4 * q + 2 + h]);
      }
    }
    // b[4q + j] holds units 2j, 2j + 1 of u[4q..4q+3].
    for (int j = 0; j < 4; ++j) {
      t[2 * j] = _mm256_unpacklo_epi64(b[j], b[4 + j]);
      t[2 * j + 1] = _mm256_unpackhi_epi64(b[j], b[4 + j]);
    }
    int16_t* out = count + 256 * group;
    for (int k = 0; k < 8; ++k) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(t[k])));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k + 16),
                          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(t[k], 1)));
    }
  }
}

}  // namespace orvo
