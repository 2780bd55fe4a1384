// The two data-parallel steps of the peripheral feature extraction with
// SSE2, for x86-64 processors without AVX2: the occupancy mask of every
// raster row (16 cells compared with zero and their top bits gathered at
// once), and the spread of the byte counters into the int16 counts (an 8 x 8
// byte transpose of eight counter words at a time). The scans between them
// stay those of the portable extraction.
#include <emmintrin.h>

#include "coarse/peripheral_features.h"

namespace orvo {

void RowMasksSse2(const uint8_t* cells, uint64_t* row) {
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < kRasterSide; ++y) {
    const uint8_t* line = cells + y * kRasterSide;
    uint64_t empty = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * q));
      empty |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero)))} << (16 * q);
    }
    row[y] = ~empty;
  }
}

void SpreadCountWordsSse2(const uint64_t* words, int16_t* count) {
  const __m128i zero = _mm_setzero_si128();
  for (int a = 0; a < 128; a += 8) {
    // Words a..a+7, one per register's low half.
    __m128i x[8];
    for (int i = 0; i < 8; ++i) x[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(words + a + i));
    // 16-bit unit k of p[i]: byte k of words a + 2i and a + 2i + 1.
    __m128i p[4];
    for (int i = 0; i < 4; ++i) p[i] = _mm_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
    // 32-bit unit k of q[h] (k < 4) and of q[2 + h] (k >= 4): byte k of four
    // words, a + 4h .. a + 4h + 3.
    const __m128i q0 = _mm_unpacklo_epi16(p[0], p[1]);
    const __m128i q1 = _mm_unpacklo_epi16(p[2], p[3]);
    const __m128i q2 = _mm_unpackhi_epi16(p[0], p[1]);
    const __m128i q3 = _mm_unpackhi_epi16(p[2], p[3]);
    // 64-bit unit j of t[r]: byte 2r + j of the eight words in order.
    const __m128i t[4] = {_mm_unpacklo_epi32(q0, q1), _mm_unpackhi_epi32(q0, q1), _mm_unpacklo_epi32(q2, q3),
                          _mm_unpackhi_epi32(q2, q3)};
    int16_t* out = count + 8 * (a & ~31) + (a & 31);
    for (int r = 0; r < 4; ++r) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * (2 * r)), _mm_unpacklo_epi8(t[r], zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * (2 * r + 1)), _mm_unpackhi_epi8(t[r], zero));
    }
  }
}

}  // namespace orvo
