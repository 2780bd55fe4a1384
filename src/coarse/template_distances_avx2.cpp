// Template distances with AVX2: eight templates at a time. For each, the 64
// absolute feature differences (bytes) are widened to 16 bits and squared
// and summed in pairs (madd), then reduced to the 8 block sums; a transpose
// puts block b of the eight templates in one register, so the running sums
// and the block limits are checked for all eight together. All sums are
// exact: a block sum is at most 8 x 65025 and a distance below 2^22.
#include <immintrin.h>

#include "coarse/template_distances.h"

namespace orvo {

namespace {

// The block sums of one template in the order b0 b1 b4 b5 | b2 b3 b6 b7.
inline __m256i BlockSums(const uint8_t* featureBytes, __m256i ink0, __m256i ink1) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(featureBytes));
  const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(featureBytes + 32));
  const __m256i d0 = _mm256_or_si256(_mm256_subs_epu8(ink0, w0), _mm256_subs_epu8(w0, ink0));
  const __m256i d1 = _mm256_or_si256(_mm256_subs_epu8(ink1, w1), _mm256_subs_epu8(w1, ink1));
  // Within each 128-bit half: lo holds dimensions 0..7, hi 8..15 (and 16..23,
  // 24..31 in the upper half); madd sums adjacent squares.
  const __m256i lo0 = _mm256_unpacklo_epi8(d0, zero);
  const __m256i hi0 = _mm256_unpackhi_epi8(d0, zero);
  const __m256i lo1 = _mm256_unpacklo_epi8(d1, zero);
  const __m256i hi1 = _mm256_unpackhi_epi8(d1, zero);
  const __m256i s0 = _mm256_hadd_epi32(_mm256_madd_epi16(lo0, lo0), _mm256_madd_epi16(hi0, hi0));
  const __m256i s1 = _mm256_hadd_epi32(_mm256_madd_epi16(lo1, lo1), _mm256_madd_epi16(hi1, hi1));
  return _mm256_hadd_epi32(s0, s1);
}

// The 16 pair sums of squares of one template's 64 differences: every
// lane is min(exact pair sums, 32767) when no difference exceeds 127, else
// at least 128 x 127 (see TemplateTotalsAvx2).
inline __m256i PairSquares(const uint8_t* featureBytes, __m256i ink0, __m256i ink1) {
  const __m256i cap = _mm256_set1_epi8(127);
  const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(featureBytes));
  const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(featureBytes + 32));
  const __m256i d0 = _mm256_sub_epi8(_mm256_max_epu8(ink0, w0), _mm256_min_epu8(ink0, w0));
  const __m256i d1 = _mm256_sub_epi8(_mm256_max_epu8(ink1, w1), _mm256_min_epu8(ink1, w1));
  // maddubs: unsigned |d| times signed min(|d|, 127), adjacent pairs summed
  // with signed saturation.
  const __m256i s0 = _mm256_maddubs_epi16(d0, _mm256_min_epu8(d0, cap));
  const __m256i s1 = _mm256_maddubs_epi16(d1, _mm256_min_epu8(d1, cap));
  return _mm256_adds_epi16(s0, s1);
}

}  // namespace

// Totals in 16-bit lanes with signed saturation. Every partial sum is of
// non-negative terms, so a saturating add gives min(exact sum, 32767) of
// its inputs' exact sums; a total at most kTotalsExactAtMost (< 32767) is
// therefore exact. A difference |d| > 127 enters as |d| x 127 >= 16256 >
// kTotalsExactAtMost instead of |d|^2, so such a template stays above it.
void TemplateTotalsAvx2(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out) {
  static_assert(kTotalsExactAtMost < 128 * 127, "a capped difference keeps the total above the bound");
  const __m256i ink0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink->byte));
  const __m256i ink1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink->byte + 32));
  auto sixteen = [&](int32_t k) {
    const uint8_t* r = records + k * kCoarseRecordSize + kCoarseFeatureOffset;
    __m256i h[8];
    for (int j = 0; j < 8; ++j)
      h[j] = _mm256_hadds_epi16(PairSquares(r + 2 * j * kCoarseRecordSize, ink0, ink1),
                                PairSquares(r + (2 * j + 1) * kCoarseRecordSize, ink0, ink1));
    // Each 128-bit half of g[i] holds two lanes per template 4i..4i+3, of
    // f[h] one lane per template 8h..8h+7: the low half from dimensions
    // 0..15 and 32..47, the high half from the others.
    __m256i g[4];
    for (int i = 0; i < 4; ++i) g[i] = _mm256_hadds_epi16(h[2 * i], h[2 * i + 1]);
    const __m256i f0 = _mm256_hadds_epi16(g[0], g[1]);
    const __m256i f1 = _mm256_hadds_epi16(g[2], g[3]);
    const __m256i total = _mm256_adds_epi16(_mm256_permute2x128_si256(f0, f1, 0x20),
                                            _mm256_permute2x128_si256(f0, f1, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), total);
  };
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) sixteen(k);
  if (k == count) return;
  if (count >= 16) {
    sixteen(count - 16);  // the last 16 again, overlapping: same values
    return;
  }
  for (; k < count; ++k) {
    const int32_t t = TemplateTotal(records + k * kCoarseRecordSize, ink);
    out[k] = static_cast<uint16_t>(t < 0xFFFF ? t : 0xFFFF);
  }
}

namespace {

// The block-rule distances of the eight templates whose feature bytes
// start at w[0..7], packed to 16 bits.
inline __m128i EightDistances(const uint8_t* const* w, __m256i ink0, __m256i ink1) {
  const __m256i t0 = BlockSums(w[0], ink0, ink1);
  const __m256i t1 = BlockSums(w[1], ink0, ink1);
  const __m256i t2 = BlockSums(w[2], ink0, ink1);
  const __m256i t3 = BlockSums(w[3], ink0, ink1);
  const __m256i t4 = BlockSums(w[4], ink0, ink1);
  const __m256i t5 = BlockSums(w[5], ink0, ink1);
  const __m256i t6 = BlockSums(w[6], ink0, ink1);
  const __m256i t7 = BlockSums(w[7], ink0, ink1);
  // Transpose: column c of the result rows is template c.
  const __m256i a0 = _mm256_unpacklo_epi32(t0, t1);
  const __m256i a1 = _mm256_unpackhi_epi32(t0, t1);
  const __m256i a2 = _mm256_unpacklo_epi32(t2, t3);
  const __m256i a3 = _mm256_unpackhi_epi32(t2, t3);
  const __m256i a4 = _mm256_unpacklo_epi32(t4, t5);
  const __m256i a5 = _mm256_unpackhi_epi32(t4, t5);
  const __m256i a6 = _mm256_unpacklo_epi32(t6, t7);
  const __m256i a7 = _mm256_unpackhi_epi32(t6, t7);
  const __m256i c0 = _mm256_unpacklo_epi64(a0, a2);
  const __m256i c1 = _mm256_unpackhi_epi64(a0, a2);
  const __m256i c2 = _mm256_unpacklo_epi64(a1, a3);
  const __m256i c3 = _mm256_unpackhi_epi64(a1, a3);
  const __m256i c4 = _mm256_unpacklo_epi64(a4, a6);
  const __m256i c5 = _mm256_unpackhi_epi64(a4, a6);
  const __m256i c6 = _mm256_unpacklo_epi64(a5, a7);
  const __m256i c7 = _mm256_unpackhi_epi64(a5, a7);
  // Element e of the block-sum order b0 b1 b4 b5 | b2 b3 b6 b7.
  const __m256i e0 = _mm256_permute2x128_si256(c0, c4, 0x20);
  const __m256i e1 = _mm256_permute2x128_si256(c1, c5, 0x20);
  const __m256i e2 = _mm256_permute2x128_si256(c2, c6, 0x20);
  const __m256i e3 = _mm256_permute2x128_si256(c3, c7, 0x20);
  const __m256i e4 = _mm256_permute2x128_si256(c0, c4, 0x31);
  const __m256i e5 = _mm256_permute2x128_si256(c1, c5, 0x31);
  const __m256i e6 = _mm256_permute2x128_si256(c2, c6, 0x31);
  const __m256i e7 = _mm256_permute2x128_si256(c3, c7, 0x31);
  const __m256i block[kCoarseBlocks] = {e0, e1, e4, e5, e2, e3, e6, e7};

  __m256i sum = block[0];
  __m256i over = _mm256_cmpgt_epi32(sum, _mm256_set1_epi32(kCoarseBlockLimit[0]));
  for (int b = 1; b < kCoarseBlocks; ++b) {
    sum = _mm256_add_epi32(sum, block[b]);
    over = _mm256_or_si256(over, _mm256_cmpgt_epi32(sum, _mm256_set1_epi32(kCoarseBlockLimit[b])));
  }
  const __m256i result = _mm256_blendv_epi8(sum, _mm256_set1_epi32(kTemplateRejected), over);
  // Every lane is at most 0xFFFF: pack to 16 bits without saturation loss.
  return _mm_packus_epi32(_mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1));
}

}  // namespace

void TemplateDistancesAvx2(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out) {
  const __m256i ink0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink->byte));
  const __m256i ink1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink->byte + 32));
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const uint8_t* r = records + k * kCoarseRecordSize + kCoarseFeatureOffset;
    const uint8_t* const w[8] = {r,
                                 r + kCoarseRecordSize,
                                 r + 2 * kCoarseRecordSize,
                                 r + 3 * kCoarseRecordSize,
                                 r + 4 * kCoarseRecordSize,
                                 r + 5 * kCoarseRecordSize,
                                 r + 6 * kCoarseRecordSize,
                                 r + 7 * kCoarseRecordSize};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), EightDistances(w, ink0, ink1));
  }
  for (; k < count; ++k) out[k] = TemplateDistance(records + k * kCoarseRecordSize, ink, kCoarseBlockLimit[7]);
}

void RecordDistancesAvx2(const uint8_t* records, const int16_t* index, int32_t count, const InkValueBytes* ink,
                         uint16_t* out) {
  if (count <= 0) return;
  const __m256i ink0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink->byte));
  const __m256i ink1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ink->byte + 32));
  for (int32_t k = 0; k < count; k += 8) {
    // A last group of fewer than eight repeats its last record.
    const uint8_t* w[8];
    for (int i = 0; i < 8; ++i) {
      const int32_t at = k + i < count ? k + i : count - 1;
      w[i] = records + index[at] * kCoarseRecordSize + kCoarseFeatureOffset;
    }
    const __m128i d = EightDistances(w, ink0, ink1);
    if (k + 8 <= count) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), d);
    } else {
      alignas(16) uint16_t lane[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(lane), d);
      for (int32_t i = 0; k + i < count; ++i) out[k + i] = lane[i];
    }
  }
}

}  // namespace orvo

namespace orvo {

void CountAtMostLevelsAvx2(const uint16_t* dist, int32_t paddedCount, const uint16_t* levels, int32_t* counts) {
  // Unsigned order through signed compares: both sides biased by 0x8000.
  // The entries above each level are counted (the levels compared from
  // memory, so that the eight counters, the entries and the bias stay in
  // registers); at most = entries - above.
  const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  __m256i level[kCountLevels];
  __m256i above[kCountLevels];
  for (int j = 0; j < kCountLevels; ++j) {
    level[j] = _mm256_xor_si256(_mm256_set1_epi16(static_cast<int16_t>(levels[j])), bias);
    above[j] = _mm256_setzero_si256();
  }
  // Each 16-bit lane counts at most paddedCount / 16 <= 430 entries.
  for (int32_t t = 0; t < paddedCount; t += 16) {
    const __m256i d = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dist + t)), bias);
    for (int j = 0; j < kCountLevels; ++j) above[j] = _mm256_sub_epi16(above[j], _mm256_cmpgt_epi16(d, level[j]));
  }
  // Lane sums, at most paddedCount <= 6880: exact in 16 bits.
  const __m256i c01 = _mm256_hadd_epi16(above[0], above[1]);
  const __m256i c23 = _mm256_hadd_epi16(above[2], above[3]);
  const __m256i c45 = _mm256_hadd_epi16(above[4], above[5]);
  const __m256i c67 = _mm256_hadd_epi16(above[6], above[7]);
  const __m256i c = _mm256_hadd_epi16(_mm256_hadd_epi16(c01, c23), _mm256_hadd_epi16(c45, c67));
  alignas(16) uint16_t lane[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane),
                  _mm_add_epi16(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1)));
  for (int j = 0; j < kCountLevels; ++j) counts[j] = paddedCount - lane[j];
}

int32_t IndicesAtMostAvx2(const uint16_t* dist, int32_t paddedCount, uint16_t x, int16_t* out) {
  const __m256i limit = _mm256_set1_epi16(static_cast<int16_t>(x));
  int32_t written = 0;
  for (int32_t t = 0; t < paddedCount; t += 16) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dist + t));
    const __m256i atMost = _mm256_cmpeq_epi16(_mm256_min_epu16(d, limit), d);
    // Two mask bits per 16-bit lane: keep the even ones.
    uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(atMost)) & 0x55555555u;
    while (bits != 0) {
      const int32_t bit = __builtin_ctz(bits);
      out[written++] = static_cast<int16_t>(t + bit / 2);
      bits &= bits - 1;
    }
  }
  return written;
}

}  // namespace orvo
