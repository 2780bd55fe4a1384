// Coarse matching over the model's template groups.
#include "coarse/coarse_match.h"

#include "coarse/peripheral_features.h"
#include "core/arith_tables.h"
#include "core/model_layout.h"

namespace orvo {

namespace {

// The squared distance, given up after block b once the sum exceeds
// limit[b]. projected value (255..510) - byte (0..255) = v - w + 255 in
// 0..510, so SquareTable gives (v - w)^2 <= 65025; 64 of them stay far below
// 2^31.
inline int32_t BlockDistance(const uint8_t* featureBytes, const int32_t* value, const int32_t* limit) {
  int32_t sum = 0;
  for (int b = 0; b < kCoarseBlocks; ++b) {
    for (int d = 0; d < 8; ++d) sum += SquareTable[value[d] - featureBytes[d]];
    if (sum > limit[b]) return kCoarseReject;
    value += 8;
    featureBytes += 8;
  }
  return sum;
}

}  // namespace

int32_t CoarseDistance(const uint8_t* featureBytes, const ProjectedFeatures* projected) {
  return BlockDistance(featureBytes, projected->value, kCoarseBlockLimit);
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

  int count = 0;
  const uint8_t* record = bank->data;
  for (const CoarseGroup& group : kCoarseGroups) {
    if ((rangeMask & group.rangeBit) == 0) {
      record += group.records * kCoarseRecordSize;
      continue;
    }
    for (int32_t r = 0; r < group.records; ++r, record += kCoarseRecordSize) {
      const int32_t d = BlockDistance(record + kCoarseFeatureOffset, projected.value, limit);
      if (d >= kCoarseReject) continue;
      count = InsertCandidate(CoarseRecordClass(record), d, classes, distances, count, capacity);
      if (count == capacity && capacity > 0) {
        const int32_t cut = distances[capacity - 1] - 1;  // >= -1
        for (int b = 0; b < kCoarseBlocks; ++b)
          limit[b] = kCoarseBlockLimit[b] < cut ? kCoarseBlockLimit[b] : cut;
      }
    }
  }
  return count;
}

}  // namespace orvo
