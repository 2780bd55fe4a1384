// Coarse matching over the model's template groups, then over the user's
// coarse records.
#include "coarse/coarse_match.h"

#include "coarse/peripheral_features.h"
#include "coarse/template_ranking.h"
#include "core/arith_tables.h"
#include "core/bytes.h"
#include "core/candidate_list.h"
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

// One bit per class (kClassCount of them).
struct ClassBits {
  uint8_t bits[(kClassCount + 7) / 8];
  void Set(int32_t cls) { bits[cls >> 3] |= static_cast<uint8_t>(1u << (cls & 7)); }
  bool Has(int32_t cls) const { return (bits[cls >> 3] >> (cls & 7)) & 1u; }
};

// Which classes take part as user records under `rangeMask`: those with a
// template in a selected group, and, when kRangeGb2 is selected, those
// with no template at all. Reads every template's class bytes.
void UserRecordClasses(const uint8_t* records, uint32_t rangeMask, ClassBits* selected) {
  ClassBits known{};
  *selected = ClassBits{};
  const uint8_t* record = records;
  for (const CoarseGroup& group : kCoarseGroups) {
    const bool on = (rangeMask & group.rangeBit) != 0;
    for (int32_t r = 0; r < group.records; ++r, record += kCoarseRecordSize) {
      const int32_t cls = ReadLeU16(record + kCoarseClassOffset);
      if (cls >= kClassCount) continue;
      known.Set(cls);
      if (on) selected->Set(cls);
    }
  }
  if ((rangeMask & kRangeGb2) == 0) return;
  for (int32_t b = 0; b < (kClassCount + 7) / 8; ++b)
    selected->bits[b] = static_cast<uint8_t>(selected->bits[b] | ~known.bits[b]);
}

// The user's records in store order, each measured like a template and
// entered with one entry per class. The store holds one-block records
// (checked when it was opened); the walk stays inside dataSize regardless.
int RankUserRecords(const uint8_t* records, const TemplateDb* store, const ProjectedFeatures* projected,
                    uint32_t rangeMask, ClassIndex* classes, int32_t* distances, int count, int capacity) {
  if (store->count <= 0 || store->data == nullptr) return count;
  ClassBits selected;
  UserRecordClasses(records, rangeMask, &selected);
  const int32_t size = store->dataSize;
  const uint8_t* record = store->data;
  for (int32_t r = 0, pos = 0; r < store->count && pos <= size - kCoarseRecordSize;
       ++r, pos += kCoarseRecordSize, record += kCoarseRecordSize) {
    const int32_t cls = ReadLeU16(record + kCoarseClassOffset);
    if (cls >= kClassCount || !selected.Has(cls)) continue;
    const int32_t d = CoarseDistance(record + kCoarseFeatureOffset, projected);
    if (d >= kCoarseReject) continue;
    count = InsertUniqueCandidate(static_cast<ClassIndex>(cls), d, classes, distances, count, capacity);
  }
  return count;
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

  InkValueBytes valueBytes;
  MakeInkValueBytes(&projected, &valueBytes);
  int count = RankTemplates(bank->data, &valueBytes, rangeMask, classes, distances, capacity);
  const TemplateDb* store = bank->linkedStore;
  if ((rangeMask & kUseUserSamples) != 0 && store != nullptr)
    count = RankUserRecords(bank->data, store, &projected, rangeMask, classes, distances, count, capacity);
  return count;
}

}  // namespace orvo
