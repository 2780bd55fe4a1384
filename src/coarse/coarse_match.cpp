// Coarse matching over the model's template groups, then over the user's
// coarse records.
#include "coarse/coarse_match.h"

#include <cstring>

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

// Which classes take part as user records under `rangeMask`: state[cls]
// has bit 0 when some template has class cls and bit 1 when a template of a
// selected group has it. A byte per class rather than a bit, so that
// neighbouring classes (templates mostly come in class order) do not update
// the same byte one after the other. Reads every template's class bytes.
constexpr uint8_t kHasTemplate = 1;
constexpr uint8_t kHasSelectedTemplate = 2;

void UserRecordClasses(const uint8_t* records, uint32_t rangeMask, uint8_t* state) {
  std::memset(state, 0, kClassCount);
  const uint8_t* record = records;
  for (const CoarseGroup& group : kCoarseGroups) {
    const uint8_t flag = (rangeMask & group.rangeBit) != 0 ? kHasTemplate | kHasSelectedTemplate : kHasTemplate;
    for (int32_t r = 0; r < group.records; ++r, record += kCoarseRecordSize) {
      const int32_t cls = ReadLeU16(record + kCoarseClassOffset);
      if (cls < kClassCount) state[cls] = static_cast<uint8_t>(state[cls] | flag);
    }
  }
}

// Those with a template in a selected group, and, when kRangeGb2 is
// selected, those with no template at all.
inline bool TakesPart(const uint8_t* state, int32_t cls, uint32_t rangeMask) {
  return (state[cls] & kHasSelectedTemplate) != 0 || ((rangeMask & kRangeGb2) != 0 && state[cls] == 0);
}

// The user's records in store order, each measured like a template and
// entered with one entry per class. The store holds one-block records
// (checked when it was opened); the walk stays inside dataSize regardless.
// The distances come first, a run of records at a time; the classes that
// take part are found only once a record passes the block rule. Kept out of
// MatchCoarse so that its stack is not added to the template ranking's.
[[gnu::noinline]] int RankUserRecords(const uint8_t* records, const TemplateDb* store, const InkValueBytes* ink,
                                      uint32_t rangeMask, ClassIndex* classes, int32_t* distances, int count,
                                      int capacity) {
  if (store->count <= 0 || store->data == nullptr || store->dataSize < kCoarseRecordSize) return count;
  const int32_t whole = store->dataSize / kCoarseRecordSize;
  const int32_t n = store->count < whole ? store->count : whole;
  uint8_t state[kClassCount];
  bool stateKnown = false;
  constexpr int32_t kRun = 256;
  uint16_t dist[kRun];
  for (int32_t first = 0; first < n; first += kRun) {
    const int32_t run = n - first < kRun ? n - first : kRun;
    const uint8_t* runRecords = store->data + static_cast<size_t>(first) * kCoarseRecordSize;
    BlockRuleDistances(runRecords, run, ink, dist);
    for (int32_t k = 0; k < run; ++k) {
      if (dist[k] == kTemplateRejected) continue;
      const int32_t cls = ReadLeU16(runRecords + k * kCoarseRecordSize + kCoarseClassOffset);
      if (cls >= kClassCount) continue;
      if (!stateKnown) {
        UserRecordClasses(records, rangeMask, state);
        stateKnown = true;
      }
      if (!TakesPart(state, cls, rangeMask)) continue;
      count = InsertUniqueCandidate(static_cast<ClassIndex>(cls), dist[k], classes, distances, count, capacity);
    }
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
    count = RankUserRecords(bank->data, store, &valueBytes, rangeMask, classes, distances, count, capacity);
  return count;
}

}  // namespace orvo
