// Template distances with SSE2, the x86-64 baseline, for processors without
// AVX2: per template, the 64 feature differences in 16 bits, squared and
// summed in pairs (madd) into 32-bit lanes, which are exact (a block sum is
// at most 8 x 65025, a total below 2^22); four templates' lanes are then
// summed across by a transpose, so that their totals, or their block sums
// and the block rule, are handled together. And the counts and lists of
// totals under given levels that steer the ranking (16-bit order through
// signed compares).
#include <emmintrin.h>

#include "coarse/template_distances.h"

namespace orvo {

namespace {

inline __m128i AbsoluteDifference(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// The squares of the 16 differences of `d` summed in pairs: dimensions
// 0..7 into lo, 8..15 into hi (four 32-bit lanes each).
inline void PairSquares(__m128i d, __m128i* lo, __m128i* hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i l = _mm_unpacklo_epi8(d, zero);
  const __m128i h = _mm_unpackhi_epi8(d, zero);
  *lo = _mm_madd_epi16(l, l);
  *hi = _mm_madd_epi16(h, h);
}

// Lane k of the result: the sum of the four lanes of v[k].
inline __m128i SumAcross(__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
  const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(v0, v1), _mm_unpackhi_epi32(v0, v1));
  const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(v2, v3), _mm_unpackhi_epi32(v2, v3));
  return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

struct InkRegisters {
  __m128i q[4];
  explicit InkRegisters(const InkValueBytes* ink) {
    for (int i = 0; i < 4; ++i) q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ink->byte + 16 * i));
  }
};

// The ink's bytes widened to 16 bits, eight dimensions a register.
struct InkWords {
  __m128i q[8];
  explicit InkWords(const InkValueBytes* ink) {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ink->byte + 16 * i));
      q[2 * i] = _mm_unpacklo_epi8(v, zero);
      q[2 * i + 1] = _mm_unpackhi_epi8(v, zero);
    }
  }
};

// The 64 squares of the template whose feature bytes start at w, in four
// 32-bit lanes: the differences in 16 bits (|w - v| <= 255), squared and
// summed in pairs.
inline __m128i TotalLanes(const uint8_t* w, const InkWords& ink) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16 * i));
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(x, zero), ink.q[2 * i]);
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(x, zero), ink.q[2 * i + 1]);
    sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  }
  return sum;
}

// The block-rule distances of the four templates at w[0..3], in 32-bit
// lanes (kTemplateRejected for those given up).
inline __m128i FourDistances(const uint8_t* const* w, const InkRegisters& ink) {
  __m128i sum = _mm_setzero_si128();
  __m128i over = _mm_setzero_si128();
  // Sixteen dimensions at a time: blocks 2i and 2i + 1 of the four.
  for (int i = 0; i < 4; ++i) {
    __m128i lo[4], hi[4];
    for (int t = 0; t < 4; ++t) {
      const __m128i d =
          AbsoluteDifference(ink.q[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(w[t] + 16 * i)));
      PairSquares(d, &lo[t], &hi[t]);
    }
    sum = _mm_add_epi32(sum, SumAcross(lo[0], lo[1], lo[2], lo[3]));
    over = _mm_or_si128(over, _mm_cmpgt_epi32(sum, _mm_set1_epi32(kCoarseBlockLimit[2 * i])));
    sum = _mm_add_epi32(sum, SumAcross(hi[0], hi[1], hi[2], hi[3]));
    over = _mm_or_si128(over, _mm_cmpgt_epi32(sum, _mm_set1_epi32(kCoarseBlockLimit[2 * i + 1])));
  }
  return _mm_or_si128(_mm_andnot_si128(over, sum), _mm_and_si128(over, _mm_set1_epi32(kTemplateRejected)));
}

// Four 32-bit lanes of at most 0xFFFF into out[0..n), n <= 4.
inline void StoreFour(__m128i v, uint16_t* out, int32_t n) {
  alignas(16) int32_t lane[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), v);
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(lane[i]);
}

}  // namespace

void TemplateTotalsSse2(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out) {
  const InkWords words(ink);
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const uint8_t* r = records + k * kCoarseRecordSize + kCoarseFeatureOffset;
    // One template after the other: eight at once would not fit the
    // sixteen registers.
    __m128i lanes[8];
#pragma GCC unroll 1
    for (int t = 0; t < 8; ++t) lanes[t] = TotalLanes(r + t * kCoarseRecordSize, words);
    const __m128i low = SumAcross(lanes[0], lanes[1], lanes[2], lanes[3]);
    const __m128i high = SumAcross(lanes[4], lanes[5], lanes[6], lanes[7]);
    // Signed saturation: min(total, 32767), exact up to kTotalsExactAtMost
    // and above it otherwise.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(low, high));
  }
  for (; k < count; ++k) {
    const int32_t t = TemplateTotal(records + k * kCoarseRecordSize, ink);
    out[k] = static_cast<uint16_t>(t < 0xFFFF ? t : 0xFFFF);
  }
}

void TemplateDistancesSse2(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out) {
  const InkRegisters regs(ink);
  for (int32_t k = 0; k < count; k += 4) {
    // A last group of fewer than four repeats its last record.
    const uint8_t* w[4];
    for (int i = 0; i < 4; ++i) {
      const int32_t at = k + i < count ? k + i : count - 1;
      w[i] = records + at * kCoarseRecordSize + kCoarseFeatureOffset;
    }
    StoreFour(FourDistances(w, regs), out + k, count - k < 4 ? count - k : 4);
  }
}

void RecordDistancesSse2(const uint8_t* records, const int16_t* index, int32_t count, const InkValueBytes* ink,
                         uint16_t* out) {
  const InkRegisters regs(ink);
  for (int32_t k = 0; k < count; k += 4) {
    const uint8_t* w[4];
    for (int i = 0; i < 4; ++i) {
      const int32_t at = k + i < count ? k + i : count - 1;
      w[i] = records + index[at] * kCoarseRecordSize + kCoarseFeatureOffset;
    }
    StoreFour(FourDistances(w, regs), out + k, count - k < 4 ? count - k : 4);
  }
}

void CountAtMostLevelsSse2(const uint16_t* dist, int32_t paddedCount, const uint16_t* levels, int32_t* counts) {
  // Unsigned order through signed compares: both sides biased by 0x8000.
  // The entries above each level are counted (the levels compared from
  // memory, so that the eight counters and the entries stay in the sixteen
  // registers); at most = entries - above.
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  __m128i level[kCountLevels];
  __m128i above[kCountLevels];
  for (int j = 0; j < kCountLevels; ++j) {
    level[j] = _mm_xor_si128(_mm_set1_epi16(static_cast<int16_t>(levels[j])), bias);
    above[j] = _mm_setzero_si128();
  }
  // Each 16-bit lane counts at most paddedCount / 8 <= 860 entries.
  for (int32_t t = 0; t < paddedCount; t += 8) {
    const __m128i d = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dist + t)), bias);
    for (int j = 0; j < kCountLevels; ++j) above[j] = _mm_sub_epi16(above[j], _mm_cmpgt_epi16(d, level[j]));
  }
  for (int j = 0; j < kCountLevels; ++j) {
    // Lane sums, at most paddedCount <= 6880: exact in 32 bits.
    const __m128i s = _mm_madd_epi16(above[j], _mm_set1_epi16(1));
    alignas(16) int32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), s);
    counts[j] = paddedCount - (lane[0] + lane[1] + lane[2] + lane[3]);
  }
}

int32_t IndicesAtMostSse2(const uint16_t* dist, int32_t paddedCount, uint16_t x, int16_t* out) {
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i limit = _mm_xor_si128(_mm_set1_epi16(static_cast<int16_t>(x)), bias);
  int32_t written = 0;
  for (int32_t t = 0; t < paddedCount; t += 16) {
    const __m128i d0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dist + t)), bias);
    const __m128i d1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dist + t + 8)), bias);
    // One byte per entry, all ones where the entry is above x.
    const __m128i above = _mm_packs_epi16(_mm_cmpgt_epi16(d0, limit), _mm_cmpgt_epi16(d1, limit));
    uint32_t bits = ~static_cast<uint32_t>(_mm_movemask_epi8(above)) & 0xFFFFu;
    while (bits != 0) {
      const int32_t bit = __builtin_ctz(bits);
      out[written++] = static_cast<int16_t>(t + bit);
      bits &= bits - 1;
    }
  }
  return written;
}

}  // namespace orvo
