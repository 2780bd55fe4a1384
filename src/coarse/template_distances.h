// Distances of a run of coarse templates to one ink, by the block rule of
// the coarse matcher, written for every template of the run at once: the
// kernel behind the template ranking, in a portable form (the reference)
// and, where the build has them, vector forms that give the same numbers.
#ifndef ORVO_COARSE_TEMPLATE_DISTANCES_H
#define ORVO_COARSE_TEMPLATE_DISTANCES_H

#include <cstdint>

#include "coarse/coarse_match.h"
#include "coarse/coarse_record.h"
#include "core/arith_tables.h"

namespace orvo {

// The mark of a template that the block rule gives up (no accepted distance
// reaches it: they are at most kCoarseBlockLimit[7] = 12022).
inline constexpr uint16_t kTemplateRejected = 0xFFFF;

// The ink's side of the distance: the projected values (255..510), which
// index SquareTable with value - feature byte, and the same minus 255 as
// bytes (0..255) for the vector kernels.
struct InkValueBytes {
  int32_t value[kProjectedCount];
  uint8_t byte[kProjectedCount];
};

inline void MakeInkValueBytes(const ProjectedFeatures* projected, InkValueBytes* out) {
  for (int d = 0; d < kProjectedCount; ++d) {
    out->value[d] = projected->value[d];
    out->byte[d] = static_cast<uint8_t>(projected->value[d] - 255);
  }
}

// Squared distance of the 8 dimensions of block b: each term (v - w)^2 <=
// 255^2, so a block sum is at most 8 x 65025 and the whole distance at most
// 64 x 65025 < 2^22.
inline int32_t TemplateBlockSum(const uint8_t* featureBytes, const InkValueBytes* ink, int b) {
  const uint8_t* w = featureBytes + 8 * b;
  const int32_t* v = ink->value + 8 * b;
  return SquareTable[v[0] - w[0]] + SquareTable[v[1] - w[1]] + SquareTable[v[2] - w[2]] +
         SquareTable[v[3] - w[3]] + SquareTable[v[4] - w[4]] + SquareTable[v[5] - w[5]] +
         SquareTable[v[6] - w[6]] + SquareTable[v[7] - w[7]];
}

// The block rule over blockSum(b), b = 0..7: after block b the sum so far
// must not exceed min(kCoarseBlockLimit[b], cut), else kTemplateRejected.
template <typename BlockSum>
inline uint16_t BlockRuleDistance(BlockSum blockSum, int32_t cut) {
  int32_t sum = 0;
  for (int b = 0; b < kCoarseBlocks; ++b) {
    sum += blockSum(b);
    const int32_t limit = kCoarseBlockLimit[b] < cut ? kCoarseBlockLimit[b] : cut;
    if (sum > limit) return kTemplateRejected;
  }
  return static_cast<uint16_t>(sum);
}

// The distance of one template by the block rule.
inline uint16_t TemplateDistance(const uint8_t* record, const InkValueBytes* ink, int32_t cut) {
  const uint8_t* w = record + kCoarseFeatureOffset;
  return BlockRuleDistance([w, ink](int b) { return TemplateBlockSum(w, ink, b); }, cut);
}

// The same terms read through one pointer per dimension: SquareTable is
// symmetric about 255, so SquareTable[v - w] = SquareTable[(510 - v) + w],
// and with row[d] = SquareTable + 510 - value[d] (510 - value in 0..255) a
// term is row[d][w] (index 0..510), a load indexed by the feature byte.
struct InkSquareRows {
  const int32_t* row[kProjectedCount];
};

inline void MakeInkSquareRows(const InkValueBytes* ink, InkSquareRows* out) {
  for (int d = 0; d < kProjectedCount; ++d) out->row[d] = SquareTable + (510 - ink->value[d]);
}

// TemplateBlockSum through the rows.
inline int32_t RowsBlockSum(const uint8_t* featureBytes, const InkSquareRows* rows, int b) {
  const uint8_t* w = featureBytes + 8 * b;
  const int32_t* const* r = rows->row + 8 * b;
  return r[0][w[0]] + r[1][w[1]] + r[2][w[2]] + r[3][w[3]] + r[4][w[4]] + r[5][w[5]] + r[6][w[6]] + r[7][w[7]];
}

// TemplateDistance through the rows.
inline uint16_t RowsTemplateDistance(const uint8_t* record, const InkSquareRows* rows, int32_t cut) {
  const uint8_t* w = record + kCoarseFeatureOffset;
  return BlockRuleDistance([w, rows](int b) { return RowsBlockSum(w, rows, b); }, cut);
}

// The limits ascend, so a template whose whole sum of 64 squares is at most
// the first limit passes every block with that sum as its distance.
inline constexpr int32_t kSurelyPassing = kCoarseBlockLimit[0];
constexpr bool BlockLimitsAscend() {
  for (int b = 1; b < kCoarseBlocks; ++b)
    if (kCoarseBlockLimit[b] < kCoarseBlockLimit[b - 1]) return false;
  return true;
}
static_assert(BlockLimitsAscend(), "a total at most the first limit passes every block");

// The sum of the 64 squared differences of one template, without the block
// rule (at most 64 x 65025 < 2^22).
inline int32_t TemplateTotal(const uint8_t* record, const InkValueBytes* ink) {
  const uint8_t* w = record + kCoarseFeatureOffset;
  int32_t sum = 0;
  for (int b = 0; b < kCoarseBlocks; ++b) sum += TemplateBlockSum(w, ink, b);
  return sum;
}

// The totals kernels are exact up to this bound (past the last block limit,
// below 128 x 127).
inline constexpr int32_t kTotalsExactAtMost = 16255;

// The number of levels the vector kernels count templates under at once.
inline constexpr int kCountLevels = 8;

#if defined(ORVO_HAVE_AVX2_KERNELS)
// For k < count, with t = TemplateTotal(records + k * kCoarseRecordSize,
// ink): out[k] = t when t <= kTotalsExactAtMost, else out[k] >
// kTotalsExactAtMost (a total that large is only known to be large).
void TemplateTotalsAvx2(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);
// out[k] = TemplateDistance(records + k * kCoarseRecordSize, ink,
// kCoarseBlockLimit[7]) for k < count, with AVX2.
void TemplateDistancesAvx2(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);
// out[k] = TemplateDistance(records + index[k] * kCoarseRecordSize, ink,
// kCoarseBlockLimit[7]) for k < count, with AVX2.
void RecordDistancesAvx2(const uint8_t* records, const int16_t* index, int32_t count, const InkValueBytes* ink,
                         uint16_t* out);
// counts[j] = how many of dist[0..paddedCount) are at most levels[j], for
// kCountLevels levels below 0xFFFF; paddedCount is a multiple of 16 (at
// most 6880).
void CountAtMostLevelsAvx2(const uint16_t* dist, int32_t paddedCount, const uint16_t* levels, int32_t* counts);
// The indices t < paddedCount with dist[t] <= x, ascending, into out (room
// for paddedCount); returns their number. paddedCount is a multiple of 16.
int32_t IndicesAtMostAvx2(const uint16_t* dist, int32_t paddedCount, uint16_t x, int16_t* out);
#endif
#if defined(ORVO_HAVE_SSE2_KERNELS)
// The same with SSE2 (x86-64 without AVX2): TemplateTotalsSse2 gives every
// total exactly up to 32767 (larger ones as at least 32767), which meets
// TemplateTotalsAvx2's terms.
void TemplateTotalsSse2(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);
void TemplateDistancesSse2(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);
void RecordDistancesSse2(const uint8_t* records, const int16_t* index, int32_t count, const InkValueBytes* ink,
                         uint16_t* out);
void CountAtMostLevelsSse2(const uint16_t* dist, int32_t paddedCount, const uint16_t* levels, int32_t* counts);
int32_t IndicesAtMostSse2(const uint16_t* dist, int32_t paddedCount, uint16_t x, int16_t* out);
#endif
#if defined(ORVO_HAVE_NEON_KERNELS)
// The same with NEON: TemplateTotalsNeon gives every total exactly, up to
// 0xFFFF (larger ones as 0xFFFF), which meets TemplateTotalsAvx2's terms.
void TemplateTotalsNeon(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);
void TemplateDistancesNeon(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);
void RecordDistancesNeon(const uint8_t* records, const int16_t* index, int32_t count, const InkValueBytes* ink,
                         uint16_t* out);
void CountAtMostLevelsNeon(const uint16_t* dist, int32_t paddedCount, const uint16_t* levels, int32_t* counts);
int32_t IndicesAtMostNeon(const uint16_t* dist, int32_t paddedCount, uint16_t x, int16_t* out);
#endif

// One set of the vector kernels above, as the ranking (and its tests) call
// them.
struct VectorKernels {
  void (*totals)(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);
  void (*distances)(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);
  void (*recordDistances)(const uint8_t* records, const int16_t* index, int32_t count, const InkValueBytes* ink,
                          uint16_t* out);
  void (*countAtMostLevels)(const uint16_t* dist, int32_t paddedCount, const uint16_t* levels, int32_t* counts);
  int32_t (*indicesAtMost)(const uint16_t* dist, int32_t paddedCount, uint16_t x, int16_t* out);
};

#if defined(ORVO_HAVE_AVX2_KERNELS)
inline constexpr VectorKernels kAvx2Kernels = {TemplateTotalsAvx2, TemplateDistancesAvx2, RecordDistancesAvx2,
                                               CountAtMostLevelsAvx2, IndicesAtMostAvx2};
#endif
#if defined(ORVO_HAVE_SSE2_KERNELS)
inline constexpr VectorKernels kSse2Kernels = {TemplateTotalsSse2, TemplateDistancesSse2, RecordDistancesSse2,
                                               CountAtMostLevelsSse2, IndicesAtMostSse2};
#endif
#if defined(ORVO_HAVE_NEON_KERNELS)
inline constexpr VectorKernels kNeonKernels = {TemplateTotalsNeon, TemplateDistancesNeon, RecordDistancesNeon,
                                               CountAtMostLevelsNeon, IndicesAtMostNeon};
#endif

}  // namespace orvo

#endif  // ORVO_COARSE_TEMPLATE_DISTANCES_H
