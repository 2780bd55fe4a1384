// Coarse matching over the model's template groups.
#include "coarse/coarse_match.h"

#include "coarse/peripheral_features.h"
#include "core/arith_tables.h"
#include "core/model_layout.h"

namespace orvo {

namespace {

// Squared distance over the 8 dimensions of one block. projected value
// (255..510) - byte (0..255) = v - w + 255 in 0..510, so SquareTable gives
// (v - w)^2 <= 65025; 64 of them stay far below 2^31.
inline int32_t BlockSum(const uint8_t* featureBytes, const int32_t* value) {
  int32_t sum = 0;
  for (int d = 0; d < 8; ++d) sum += SquareTable[value[d] - featureBytes[d]];
  return sum;
}

// Blocks 1..7 on top of `sum`, the sum of block 0, given up after block b
// once the sum exceeds limit[b].
inline int32_t FinishDistance(const uint8_t* featureBytes, const int32_t* value, int32_t sum,
                              const int32_t* limit) {
  for (int b = 1; b < kCoarseBlocks; ++b) {
    sum += BlockSum(featureBytes + 8 * b, value + 8 * b);
    if (sum > limit[b]) return kCoarseReject;
  }
  return sum;
}

}  // namespace

int32_t CoarseDistance(const uint8_t* featureBytes, const ProjectedFeatures* projected) {
  const int32_t sum = BlockSum(featureBytes, projected->value);
  if (sum > kCoarseBlockLimit[0]) return kCoarseReject;
  return FinishDistance(featureBytes, projected->value, sum, kCoarseBlockLimit);
}

int InsertCandidate(ClassIndex cls, int32_t distance, ClassIndex* classes, int32_t* distances,
                    int count, int capacity) {
  int i = count;
  while (i > 0 && distances[i - 1] > distance) {
    classes[i] = classes[i - 1];
    distances[i] = distances[i - 1];
    --i;
  }
  classes[i] = cls;
  distances[i] = distance;
  return count < capacity ? count + 1 : count;
}

int MatchCoarse(const TemplateDb* bank, const InkPoint* ink, ClassIndex* classes,
                int32_t* distances, int capacity, uint32_t rangeMask) {
  PeripheralFeatures features;
  ComputePeripheralFeatures(ink, &features);
  ProjectedFeatures projected;
  ProjectFeatures(bank->table, &features, &projected);

  // Once the list is full, a template at or beyond its last distance would
  // only land at index capacity and fall off again (equal distances go
  // behind). The partial sums only grow, so such a template is given up as
  // soon as its sum reaches that distance: the block limits are lowered to
  // last - 1. The list comes out as with the plain limits; only the entry
  // past the capacity, which callers overwrite, may differ.
  int32_t limit[kCoarseBlocks];
  for (int b = 0; b < kCoarseBlocks; ++b) limit[b] = kCoarseBlockLimit[b];

  constexpr int32_t kBatch = 64;
  int count = 0;
  const uint8_t* record = bank->data;
  for (const CoarseGroup& group : kCoarseGroups) {
    if ((rangeMask & group.rangeBit) == 0) {
      record += group.records * kCoarseRecordSize;
      continue;
    }
    // Block 0 rejects most templates. It is summed for a batch of records
    // first, without branching on the outcome, and only the survivors go
    // on, in record order.
    for (int32_t start = 0; start < group.records; start += kBatch) {
      const int32_t n = group.records - start < kBatch ? group.records - start : kBatch;
      int32_t firstSum[kBatch];
      int32_t survivor[kBatch];
      int32_t kept = 0;
      const int32_t firstLimit = limit[0];
      for (int32_t k = 0; k < n; ++k) {
        const int32_t sum = BlockSum(record + k * kCoarseRecordSize + kCoarseFeatureOffset, projected.value);
        firstSum[kept] = sum;
        survivor[kept] = k;
        kept += sum <= firstLimit ? 1 : 0;
      }
      for (int32_t i = 0; i < kept; ++i) {
        const uint8_t* candidate = record + survivor[i] * kCoarseRecordSize;
        const int32_t d =
            FinishDistance(candidate + kCoarseFeatureOffset, projected.value, firstSum[i], limit);
        if (d >= kCoarseReject) continue;
        count = InsertCandidate(CoarseRecordClass(candidate), d, classes, distances, count, capacity);
        if (count == capacity && capacity > 0) {
          const int32_t cut = distances[capacity - 1] - 1;  // >= -1
          for (int b = 0; b < kCoarseBlocks; ++b)
            limit[b] = kCoarseBlockLimit[b] < cut ? kCoarseBlockLimit[b] : cut;
        }
      }
      record += n * kCoarseRecordSize;
    }
  }
  return count;
}

}  // namespace orvo
