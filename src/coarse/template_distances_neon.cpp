// Template distances with NEON (AArch64): per template, the 64 absolute
// feature differences (bytes), each block's 8 squares widened to 16 bits
// (at most 255^2 = 65025) and summed across into 32 bits, then the running
// sum checked against the block limits as the portable kernel does; and
// the plain totals, the squares added pairwise into four 32-bit lanes; and
// the counts and lists of totals under given levels that steer the ranking.
#include <arm_neon.h>

#include "coarse/template_distances.h"

namespace orvo {

namespace {

inline int32_t SquareSum(uint8x8_t d) { return static_cast<int32_t>(vaddvq_u32(vpaddlq_u16(vmull_u8(d, d)))); }

}  // namespace

void TemplateTotalsNeon(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out) {
  uint8x16_t v[4];
  for (int q = 0; q < 4; ++q) v[q] = vld1q_u8(ink->byte + 16 * q);
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t* w = records + k * kCoarseRecordSize + kCoarseFeatureOffset;
    // Each u32 lane gathers 16 squares: at most 16 x 65025 < 2^20.
    uint32x4_t sum = vdupq_n_u32(0);
    for (int q = 0; q < 4; ++q) {
      const uint8x16_t d = vabdq_u8(v[q], vld1q_u8(w + 16 * q));
      sum = vpadalq_u16(sum, vmull_u8(vget_low_u8(d), vget_low_u8(d)));
      sum = vpadalq_u16(sum, vmull_u8(vget_high_u8(d), vget_high_u8(d)));
    }
    const uint32_t total = vaddvq_u32(sum);
    out[k] = static_cast<uint16_t>(total < 0xFFFF ? total : 0xFFFF);
  }
}

namespace {

// The block-rule distance of the template whose feature bytes start at w.
inline uint16_t OneDistance(const uint8_t* w, const uint8x16_t* v) {
  int32_t block[kCoarseBlocks];
  for (int q = 0; q < 4; ++q) {
    const uint8x16_t d = vabdq_u8(v[q], vld1q_u8(w + 16 * q));
    block[2 * q] = SquareSum(vget_low_u8(d));
    block[2 * q + 1] = SquareSum(vget_high_u8(d));
  }
  int32_t sum = 0;
  for (int b = 0; b < kCoarseBlocks; ++b) {
    sum += block[b];
    if (sum > kCoarseBlockLimit[b]) return kTemplateRejected;
  }
  return static_cast<uint16_t>(sum);
}

}  // namespace

void TemplateDistancesNeon(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out) {
  uint8x16_t v[4];
  for (int q = 0; q < 4; ++q) v[q] = vld1q_u8(ink->byte + 16 * q);
  for (int32_t k = 0; k < count; ++k) out[k] = OneDistance(records + k * kCoarseRecordSize + kCoarseFeatureOffset, v);
}

void RecordDistancesNeon(const uint8_t* records, const int16_t* index, int32_t count, const InkValueBytes* ink,
                         uint16_t* out) {
  uint8x16_t v[4];
  for (int q = 0; q < 4; ++q) v[q] = vld1q_u8(ink->byte + 16 * q);
  for (int32_t k = 0; k < count; ++k)
    out[k] = OneDistance(records + index[k] * kCoarseRecordSize + kCoarseFeatureOffset, v);
}

void CountAtMostLevelsNeon(const uint16_t* dist, int32_t paddedCount, const uint16_t* levels, int32_t* counts) {
  uint16x8_t level[kCountLevels];
  uint16x8_t count[kCountLevels];
  for (int j = 0; j < kCountLevels; ++j) {
    level[j] = vdupq_n_u16(levels[j]);
    count[j] = vdupq_n_u16(0);
  }
  // A comparison's true lanes are all ones (-1): subtracting them counts.
  // Each lane counts at most paddedCount / 8 <= 860 entries.
  for (int32_t t = 0; t < paddedCount; t += 8) {
    const uint16x8_t d = vld1q_u16(dist + t);
    for (int j = 0; j < kCountLevels; ++j) count[j] = vsubq_u16(count[j], vcleq_u16(d, level[j]));
  }
  // Lane sums, at most paddedCount <= 6880: exact in 16 bits.
  for (int j = 0; j < kCountLevels; ++j) counts[j] = vaddvq_u16(count[j]);
}

int32_t IndicesAtMostNeon(const uint16_t* dist, int32_t paddedCount, uint16_t x, int16_t* out) {
  // Every index written, the count advanced only past those at most x: no
  // branch on the data.
  int32_t written = 0;
  for (int32_t t = 0; t < paddedCount; ++t) {
    out[written] = static_cast<int16_t>(t);
    written += dist[t] <= x;
  }
  return written;
}

}  // namespace orvo
