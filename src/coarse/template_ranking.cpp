// Template ranking in two steps: a distance (or the rejected mark) for every
// template of the selected groups, then a selection of the `capacity`
// closest by (distance, record order).
//
// With a vector kernel (AVX2, SSE2 or NEON, as the processor has) the whole
// sums of squares come first (exact up to kTotalsExactAtMost), counted under
// a few levels: the list is drawn from the templates at most the lowest
// level that `capacity` of them reach (at most kSurelyPassing every one of
// them passes the block rule; above it the listed ones go through the block
// rule by the kernel, and the level rises while fewer than `capacity` pass);
// when too many would have to be checked, every distance is computed by the
// block rule. The portable path goes
// block by block over a shrinking list of templates: block 0 for every
// template, blocks 1 and 2 for those the limits keep, then a cut known
// before the other blocks: the 3 x capacity templates with the smallest sums
// so far are finished, and when at least `capacity` of them pass the block rule, the
// capacity-th smallest of their distances bounds the capacity-th distance of
// the final list. Each later block's pass keeps the templates whose sum is
// at most min(its limit, cut). Templates at the bound are kept, and the
// selection orders ties by record order, so the list is exactly the
// streaming one.
#include "coarse/template_ranking.h"

#include <cstring>

#include "core/cpu_features.h"
#include "core/model_layout.h"

#if defined(ORVO_HAVE_AVX2_KERNELS) || defined(ORVO_HAVE_SSE2_KERNELS) || defined(ORVO_HAVE_NEON_KERNELS)
#define ORVO_VECTOR_RANKING 1
#endif

namespace orvo {

namespace {

// Every template of the model: kCoarseGroups' records add up to 6870.
constexpr int32_t kTemplateCount = 6870;
constexpr int32_t TemplatesOfAllGroups() {
  int32_t n = 0;
  for (const CoarseGroup& group : kCoarseGroups) n += group.records;
  return n;
}
static_assert(TemplatesOfAllGroups() == kTemplateCount, "scan buffer holds every template");

// Accepted distances are at most kCoarseBlockLimit[7] = 12022; the selection
// counts them in buckets of 16 first.
constexpr int32_t kBucketShift = 4;
constexpr int32_t kBucketCount = (kCoarseBlockLimit[kCoarseBlocks - 1] >> kBucketShift) + 1;

// The portable scan's probe: the kProbeFactor x capacity templates with the
// smallest sums of the first kProbeBlocks blocks are finished first (at
// most kMaxProbes of them; a longer list gets no cut).
constexpr int kProbeBlocks = 3;
constexpr int32_t kProbeFactor = 3;
constexpr int32_t kMaxProbes = kProbeFactor * kCandidateCapacity;

// The runs of records of the selected groups, neighbouring groups joined:
// run r starts at template index start[r] of the scan and at record pointer
// record[r].
struct SelectedRuns {
  int count = 0;
  int32_t start[kCoarseGroupCount + 1];
  const uint8_t* record[kCoarseGroupCount];
};

SelectedRuns SelectRuns(const uint8_t* records, uint32_t rangeMask) {
  SelectedRuns runs;
  int32_t scanned = 0;
  const uint8_t* record = records;
  bool previousSelected = false;
  for (const CoarseGroup& group : kCoarseGroups) {
    const bool selected = (rangeMask & group.rangeBit) != 0;
    // A group right behind a selected one continues its run.
    if (selected && !previousSelected) {
      runs.start[runs.count] = scanned;
      runs.record[runs.count] = record;
      ++runs.count;
    }
    if (selected) scanned += group.records;
    previousSelected = selected;
    record += group.records * kCoarseRecordSize;
  }
  runs.start[runs.count] = scanned;
  return runs;
}

#if defined(ORVO_VECTOR_RANKING)
inline const uint8_t* RecordOf(const SelectedRuns& runs, int32_t t) {
  int r = 0;
  while (t >= runs.start[r + 1]) ++r;
  return runs.record[r] + (t - runs.start[r]) * kCoarseRecordSize;
}
#endif

// The capacity-th smallest of `count` distances (count >= capacity >= 1,
// each at most 12022), read as at(k) for k < count: `value`, and how many
// of them are below it. Counted in buckets of 16, then within the bucket.
struct NthSmallest {
  int32_t value;
  int32_t below;
};

template <typename At>
NthSmallest FindNthSmallest(int32_t count, int32_t capacity, At at) {
  uint16_t bucketCount[kBucketCount] = {};
  for (int32_t k = 0; k < count; ++k) ++bucketCount[at(k) >> kBucketShift];
  int32_t bucket = 0;
  int32_t below = 0;
  while (below + bucketCount[bucket] < capacity) below += bucketCount[bucket++];
  uint16_t exact[1 << kBucketShift] = {};
  for (int32_t k = 0; k < count; ++k) {
    const int32_t d = at(k);
    if ((d >> kBucketShift) == bucket) ++exact[d & ((1 << kBucketShift) - 1)];
  }
  int32_t e = 0;
  while (below + exact[e] < capacity) below += exact[e++];
  return NthSmallest{(bucket << kBucketShift) + e, below};
}

constexpr bool IncreasingLimits() {
  for (int b = 1; b < kCoarseBlocks; ++b) {
    if (kCoarseBlockLimit[b] < kCoarseBlockLimit[b - 1]) return false;
  }
  return true;
}

// The portable scan goes block by block over a list of templates, each an
// entry (sum so far) << 16 | record index: a pass adds one block to every
// entry and keeps, in order, those whose sum stays at most the pass's
// limit, without a branch on the data (whether a template goes on is what
// the processor cannot guess). An entry that is kept has a sum of at most
// 12022 < 2^14, so its key orders by (sum, record index): by distance and
// then by scan order, since the groups' runs follow record order. A dropped
// entry's key may have wrapped; it is never read again.
constexpr int kIndexBits = 16;
constexpr uint32_t kIndexMask = (uint32_t{1} << kIndexBits) - 1;
static_assert(kTemplateCount <= (1 << kIndexBits), "a record index fits the low half of an entry");
static_assert(kCoarseBlockLimit[kCoarseBlocks - 1] < (1 << 14), "a kept entry's key fits 30 bits");

inline uint32_t EntrySum(uint32_t entry) { return entry >> kIndexBits; }

// The eight terms of block b of the record at `w` (its feature bytes of
// that block) through the block's rows r[0..7].
inline uint32_t BlockTerms(const uint8_t* w, const int32_t* const* r) {
  return static_cast<uint32_t>(r[0][w[0]] + r[1][w[1]] + r[2][w[2]] + r[3][w[3]] + r[4][w[4]] + r[5][w[5]] +
                               r[6][w[6]] + r[7][w[7]]);
}

// Block 0 of every template of the selected runs into entries[], keeping
// those at most the first limit; returns their count.
int32_t FirstBlockPass(const uint8_t* records, const SelectedRuns& runs, const InkSquareRows* rows,
                       uint32_t* entries) {
  const int32_t* r[8];
  for (int d = 0; d < 8; ++d) r[d] = rows->row[d];
  constexpr uint32_t kLimit = kCoarseBlockLimit[0];
  int32_t kept = 0;
  for (int k = 0; k < runs.count; ++k) {
    const int32_t first = static_cast<int32_t>((runs.record[k] - records) / kCoarseRecordSize);
    const int32_t end = first + runs.start[k + 1] - runs.start[k];
    const uint8_t* w = runs.record[k] + kCoarseFeatureOffset;
    for (int32_t g = first; g < end; ++g, w += kCoarseRecordSize) {
      const uint32_t sum = BlockTerms(w, r);
      entries[kept] = sum << kIndexBits | static_cast<uint32_t>(g);
      kept += sum <= kLimit;
    }
  }
  return kept;
}

// Block b added to entries[0..count), keeping in place those at most
// `limit`; returns their count. (The block is a constant, so its bytes'
// place in a record is part of each load.)
template <int b>
int32_t BlockPass(const uint8_t* records, const InkSquareRows* rows, uint32_t limit, uint32_t* entries,
                  int32_t count) {
  const int32_t* r[8];
  for (int d = 0; d < 8; ++d) r[d] = rows->row[8 * b + d];
  // The block's terms are added to the entry's sum in place, in 64 bits
  // (a sum after the block is below 2^20, so the key stays below 2^36),
  // and the key is compared with the largest key of a sum at the limit:
  // no sum to take out of the entry and put back.
  const uint8_t* block = records + (kCoarseFeatureOffset + 8 * b);
  const uint64_t limitKey = uint64_t{limit} << kIndexBits | kIndexMask;
  // The record size read as a value, so that a record's place is one
  // multiplication instead of the compiler's chain of shifts and additions.
  static volatile uint32_t recordSize = kCoarseRecordSize;
  const size_t stride = recordSize;
  uint32_t* kept = entries;
  for (const uint32_t* in = entries; in != entries + count; ++in) {
    const uint32_t entry = *in;
    const uint8_t* w = block + size_t{entry & kIndexMask} * stride;
    const uint64_t key = entry + (uint64_t{BlockTerms(w, r)} << kIndexBits);
    *kept = static_cast<uint32_t>(key);
    kept += key <= limitKey;
  }
  return static_cast<int32_t>(kept - entries);
}

// The blocks from kProbeBlocks on, each pass bounded by min(its block
// limit, cut).
int32_t LaterBlockPasses(const uint8_t* records, const InkSquareRows* rows, int32_t cut, uint32_t* entries,
                         int32_t count) {
  auto limit = [cut](int b) {
    return static_cast<uint32_t>(kCoarseBlockLimit[b] < cut ? kCoarseBlockLimit[b] : cut);
  };
  static_assert(kProbeBlocks == 3, "the later passes are blocks 3 to 7");
  count = BlockPass<3>(records, rows, limit(3), entries, count);
  count = BlockPass<4>(records, rows, limit(4), entries, count);
  count = BlockPass<5>(records, rows, limit(5), entries, count);
  count = BlockPass<6>(records, rows, limit(6), entries, count);
  return BlockPass<7>(records, rows, limit(7), entries, count);
}

// A bound on the capacity-th distance of the final list, from the entries
// after the first kProbeBlocks blocks (sums at most that block's limit): the
// kProbeFactor x capacity of them with the smallest sums (the probes) are
// taken out of entries[] (the others stay, in order; *count becomes their
// number) and finished by the block rule; when `capacity` of them pass, the
// capacity-th smallest of their distances is the bound, else the last
// limit, which bounds every distance. The probes that pass are left in
// probe[] (room for kMaxProbes + 1) in record order, *probeCount of them.
int32_t ProbeCut(const uint8_t* records, const InkSquareRows* rows, uint32_t* entries, int32_t* count,
                 int capacity, uint32_t* probe, int32_t* probeCount) {
  int32_t cut = kCoarseBlockLimit[kCoarseBlocks - 1];
  const int32_t n = *count;
  int32_t probes = n < kProbeFactor * capacity ? n : kProbeFactor * capacity;
  if (probes > kMaxProbes) probes = kMaxProbes;
  *probeCount = 0;
  if (probes < capacity) return cut;
  constexpr int32_t kProbeBuckets = (kCoarseBlockLimit[kProbeBlocks - 1] >> kBucketShift) + 1;
  uint16_t bucketCount[kProbeBuckets] = {};
  for (int32_t k = 0; k < n; ++k) ++bucketCount[EntrySum(entries[k]) >> kBucketShift];
  int32_t lastBucket = 0;
  int32_t below = 0;  // entries in the buckets before lastBucket
  while (below + bucketCount[lastBucket] < probes) below += bucketCount[lastBucket++];
  // Every entry below the last bucket, and the first of those in it, until
  // there are `probes`; without a branch on the sums.
  int32_t fromLast = probes - below;
  int32_t taken = 0;
  int32_t left = 0;
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t entry = entries[k];
    const int32_t bucket = static_cast<int32_t>(EntrySum(entry) >> kBucketShift);
    const int32_t inLast = bucket == lastBucket;
    const int32_t take = (bucket < lastBucket) | (inLast & (fromLast > 0));
    fromLast -= inLast & take;
    probe[taken] = entry;
    entries[left] = entry;
    taken += take;
    left += 1 - take;
  }
  *count = left;
  const int32_t accepted = LaterBlockPasses(records, rows, kCoarseBlockLimit[kCoarseBlocks - 1], probe, taken);
  if (accepted >= capacity)
    cut = FindNthSmallest(accepted, capacity, [&](int32_t k) { return static_cast<int32_t>(EntrySum(probe[k])); })
              .value;
  *probeCount = accepted;
  return cut;
}

// Copies from[0..count) to `to` ordered by the 7-bit digit
// (key(element) >> shift) & 127, stably (a counting sort pass); the key is
// a distance, at most 12022.
template <class T, class Key>
void DistributeByDigit(const T* from, int32_t count, int shift, T* to, Key key) {
  uint16_t start[128] = {};
  for (int32_t i = 0; i < count; ++i) ++start[(key(from[i]) >> shift) & 127];
  uint16_t next = 0;
  for (int b = 0; b < 128; ++b) {
    const uint16_t n = start[b];
    start[b] = next;
    next = static_cast<uint16_t>(next + n);
  }
  for (int32_t i = 0; i < count; ++i) to[start[(key(from[i]) >> shift) & 127]++] = from[i];
}

// The portable ranking: blocks 0, 1 and 2 of every selected template within
// their limits, the cut from the probe, the other blocks under it, and the `capacity` smallest
// keys of what is left, ascending.
[[gnu::noinline]] int RankPortable(const uint8_t* records, const SelectedRuns& runs, const InkValueBytes* ink,
                                   int capacity, ClassIndex* classes, int32_t* distances) {
  InkSquareRows rows;
  MakeInkSquareRows(ink, &rows);
  uint32_t entries[kTemplateCount];
  int32_t count = FirstBlockPass(records, runs, &rows, entries);
  count = BlockPass<1>(records, &rows, kCoarseBlockLimit[1], entries, count);
  count = BlockPass<2>(records, &rows, kCoarseBlockLimit[2], entries, count);
  // The limits grow from block to block, so the probes' entries are those
  // the later passes see.
  static_assert(IncreasingLimits(), "block limits grow");
  uint32_t probe[kMaxProbes + 1];
  int32_t probeCount;
  const int32_t cut = ProbeCut(records, &rows, entries, &count, capacity, probe, &probeCount);
  count = LaterBlockPasses(records, &rows, cut, entries, count);
  // The probes under the cut passed every block within min(limit, cut) as
  // well: they rejoin the others in record order (merged from the back).
  int32_t kept = 0;
  for (int32_t k = 0; k < probeCount; ++k) {
    probe[kept] = probe[k];
    kept += EntrySum(probe[k]) <= static_cast<uint32_t>(cut);
  }
  for (int32_t i = count - 1, j = kept - 1, out = count + kept - 1; j >= 0; --out) {
    if (i >= 0 && (entries[i] & kIndexMask) > (probe[j] & kIndexMask)) {
      entries[out] = entries[i--];
    } else {
      entries[out] = probe[j--];
    }
  }
  count += kept;

  // The capacity-th smallest distance, and how many of those at it are
  // taken (the first in scan order).
  int32_t threshold = kCoarseBlockLimit[kCoarseBlocks - 1];
  int32_t atThreshold = capacity;
  if (count > capacity) {
    const NthSmallest nth =
        FindNthSmallest(count, capacity, [&](int32_t k) { return static_cast<int32_t>(EntrySum(entries[k])); });
    threshold = nth.value;
    atThreshold = capacity - nth.below;
  }
  int32_t chosen = 0;
  for (int32_t k = 0; k < count && chosen < capacity; ++k) {
    const int32_t d = static_cast<int32_t>(EntrySum(entries[k]));
    if (d > threshold) continue;
    if (d == threshold) {
      if (atThreshold == 0) continue;
      --atThreshold;
    }
    entries[chosen++] = entries[k];
  }
  // Sorted by key: two stable counting passes over the low and the high 7
  // bits of the distance (< 2^14), the entries in scan order to begin with,
  // through distances[] (room for capacity + 1; keys below 2^30) and back.
  uint32_t* spare = reinterpret_cast<uint32_t*>(distances);
  DistributeByDigit(entries, chosen, 0, spare, EntrySum);
  DistributeByDigit(spare, chosen, 7, entries, EntrySum);
  for (int32_t i = 0; i < chosen; ++i) {
    const uint32_t entry = entries[i];
    classes[i] = CoarseRecordClass(records + (entry & kIndexMask) * kCoarseRecordSize);
    distances[i] = static_cast<int32_t>(EntrySum(entry));
  }
  return chosen;
}

#if defined(ORVO_VECTOR_RANKING)
// The kernel set the stage uses now, or none (the portable ranking).
const VectorKernels* ActiveVectorKernels() {
#if defined(ORVO_HAVE_AVX2_KERNELS)
  if (UseAvx2Kernels()) return &kAvx2Kernels;
#endif
#if defined(ORVO_HAVE_SSE2_KERNELS)
  if (UseSse2Kernels()) return &kSse2Kernels;
#endif
#if defined(ORVO_HAVE_NEON_KERNELS)
  if (UseNeonKernels()) return &kNeonKernels;
#endif
  return nullptr;
}

// The block-rule distance of every selected template into dist[].
void VectorDistances(const VectorKernels& kernels, const SelectedRuns& runs, const InkValueBytes* ink,
                     uint16_t* dist) {
  for (int r = 0; r < runs.count; ++r)
    kernels.distances(runs.record[r], runs.start[r + 1] - runs.start[r], ink, dist + runs.start[r]);
}

// The totals of every selected template into dist[] (see TemplateTotalsAvx2).
void VectorTotals(const VectorKernels& kernels, const SelectedRuns& runs, const InkValueBytes* ink,
                  uint16_t* dist) {
  for (int r = 0; r < runs.count; ++r)
    kernels.totals(runs.record[r], runs.start[r + 1] - runs.start[r], ink, dist + runs.start[r]);
}

// The most templates of a list checked by the block rule on their own
// before the block rule for every template is the cheaper way (and the
// room for the list's record numbers).
inline constexpr int32_t kCheckedAtMost = 1024;

// Of the listed templates (scan order, at most kCheckedAtMost), whose
// totals dist[] are exact and at most the last limit, keeps in list[] those
// the block rule accepts and marks the others kTemplateRejected; returns how
// many are kept. An accepted template's distance is its total.
int32_t KeepAccepted(const VectorKernels& kernels, const uint8_t* records, const SelectedRuns& runs,
                     const InkValueBytes* ink, uint16_t* dist, int16_t* list, int32_t listed) {
  // The listed templates' record numbers, found along the runs (the list
  // ascends), then their distances by the block rule all together.
  int16_t index[kCheckedAtMost];
  uint16_t ruled[kCheckedAtMost];
  int r = 0;
  for (int32_t k = 0; k < listed; ++k) {
    const int32_t t = list[k];
    while (t >= runs.start[r + 1]) ++r;
    const int32_t first = static_cast<int32_t>((runs.record[r] - records) / kCoarseRecordSize);
    index[k] = static_cast<int16_t>(first + t - runs.start[r]);
  }
  kernels.recordDistances(records, index, listed, ink, ruled);
  int32_t kept = 0;
  for (int32_t k = 0; k < listed; ++k) {
    const int16_t t = list[k];
    if (ruled[k] != kTemplateRejected) {
      list[kept++] = t;
    } else {
      dist[t] = kTemplateRejected;
    }
  }
  return kept;
}
#endif

#if defined(ORVO_VECTOR_RANKING)
// The longest list SelectClosest sorts whole rather than cutting it at the
// capacity-th distance first.
inline constexpr int32_t kSortedWhole = 3 * kCandidateCapacity;

// The `capacity` closest of the `listed` accepted templates list[] (in scan
// order), by distance and then scan order, into classes/distances; returns
// their count. list[] is overwritten.
int SelectClosest(const SelectedRuns& runs, const uint16_t* dist, int16_t* list, int32_t listed,
                  int capacity, ClassIndex* classes, int32_t* distances) {
  // Sorted by distance, keeping scan order among equals: two stable
  // counting passes over the low and the high 7 bits of the distance
  // (d <= 12022 < 2^14).
  static_assert(kCoarseBlockLimit[kCoarseBlocks - 1] < (1 << 14), "distance fits two 7-bit digits");
  auto distance = [dist](int16_t t) { return dist[t]; };
  int count;
  if (listed <= kSortedWhole) {
    // A short list is sorted whole and its first `capacity` taken.
    int16_t spare[kSortedWhole];
    DistributeByDigit(list, listed, 0, spare, distance);
    DistributeByDigit(spare, listed, 7, list, distance);
    count = listed < capacity ? listed : capacity;
  } else {
    // The threshold distance: every template below it is in the list, and
    // `atThreshold` of those at it, the first in scan order.
    int32_t threshold = kCoarseBlockLimit[kCoarseBlocks - 1];
    int32_t atThreshold = capacity;
    if (listed > capacity) {
      const NthSmallest nth =
          FindNthSmallest(listed, capacity, [&](int32_t k) { return static_cast<int32_t>(dist[list[k]]); });
      threshold = nth.value;
      atThreshold = capacity - nth.below;
    }
    // The chosen ones, in scan order, to the front of list[], then sorted
    // through classes[] (room for capacity + 1) and back.
    count = 0;
    for (int32_t k = 0; k < listed && count < capacity; ++k) {
      const int32_t t = list[k];
      const int32_t d = dist[t];
      if (d > threshold) continue;
      if (d == threshold) {
        if (atThreshold == 0) continue;
        --atThreshold;
      }
      list[count++] = static_cast<int16_t>(t);
    }
    DistributeByDigit(list, count, 0, classes, distance);
    DistributeByDigit(classes, count, 7, list, distance);
  }
  for (int i = 0; i < count; ++i) {
    const int32_t t = list[i];
    classes[i] = CoarseRecordClass(RecordOf(runs, t));
    distances[i] = dist[t];
  }
  return count;
}
#endif

#if defined(ORVO_VECTOR_RANKING)
// The ranking with a vector kernel. It and RankPortable are kept out of
// RankTemplates, so that a call takes the stack of one of them, not of both.
[[gnu::noinline]] int RankVector(const VectorKernels& kernels, const uint8_t* records, const SelectedRuns& runs,
                                 const InkValueBytes* ink, int capacity, ClassIndex* classes, int32_t* distances) {
  uint16_t dist[kTemplateCount + 16];
  VectorTotals(kernels, runs, ink, dist);
  const int32_t total = runs.start[runs.count];
  const int32_t padded = (total + 15) & ~15;
  for (int32_t t = total; t < padded; ++t) dist[t] = kTemplateRejected;
  // The list is drawn from the templates at most the lowest of a few levels
  // that `capacity` of them reach: one counting pass, then a short list. The
  // levels only steer the work (the selection is exact). Up to the last
  // limit, which bounds every accepted distance (so its list holds every
  // accepted template), a listed template must still pass the blocks whose
  // limits lie below the level; at most kSurelyPassing it passes them all.
  static constexpr uint16_t kWideLevels[kCountLevels] = {4923, 5600, 6405, 7367, 8048, 9308, 10101, 12022};
  static_assert(kWideLevels[kCountLevels - 1] == kCoarseBlockLimit[kCoarseBlocks - 1], "the last level bounds all");
  static_assert(kWideLevels[kCountLevels - 1] <= kTotalsExactAtMost, "totals under every level are exact");
  static_assert(kWideLevels[0] > kSurelyPassing, "the lower levels lie under the lowest wide one");
  int32_t reached[kCountLevels];
  kernels.countAtMostLevels(dist, padded, kWideLevels, reached);
  int16_t list[kTemplateCount + 16];
  int32_t listed;
  if (reached[0] >= capacity) {
    // Perhaps `capacity` of them even reach one of these, and the list
    // needs no check.
    static constexpr uint16_t kLevels[kCountLevels] = {2200, 2500, 2800, 3100, 3400, 3800, 4200, kSurelyPassing};
    int32_t under[kCountLevels];
    kernels.countAtMostLevels(dist, padded, kLevels, under);
    int j = 0;
    while (j < kCountLevels && under[j] < capacity) ++j;
    if (j < kCountLevels) {
      listed = kernels.indicesAtMost(dist, padded, kLevels[j], list);
      return SelectClosest(runs, dist, list, listed, capacity, classes, distances);
    }
  }
  for (int j = 0; j < kCountLevels && reached[j] <= kCheckedAtMost; ++j) {
    if (reached[j] < capacity && j + 1 < kCountLevels) continue;
    listed = kernels.indicesAtMost(dist, padded, kWideLevels[j], list);
    listed = KeepAccepted(kernels, records, runs, ink, dist, list, listed);
    if (listed >= capacity || j + 1 == kCountLevels)
      return SelectClosest(runs, dist, list, listed, capacity, classes, distances);
  }
  // Too many to check one by one: the block rule for every template.
  VectorDistances(kernels, runs, ink, dist);
  listed = kernels.indicesAtMost(dist, padded, kCoarseBlockLimit[kCoarseBlocks - 1], list);
  return SelectClosest(runs, dist, list, listed, capacity, classes, distances);
}
#endif

}  // namespace

void BlockRuleDistances(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out) {
#if defined(ORVO_VECTOR_RANKING)
  if (const VectorKernels* kernels = ActiveVectorKernels()) {
    kernels->distances(records, count, ink, out);
    return;
  }
#endif
  for (int32_t k = 0; k < count; ++k)
    out[k] = TemplateDistance(records + k * kCoarseRecordSize, ink, kCoarseBlockLimit[kCoarseBlocks - 1]);
}

int RankTemplates(const uint8_t* records, const InkValueBytes* ink, uint32_t rangeMask, ClassIndex* classes,
                  int32_t* distances, int capacity) {
  if (capacity <= 0) return 0;
  const SelectedRuns runs = SelectRuns(records, rangeMask);
#if defined(ORVO_VECTOR_RANKING)
  if (const VectorKernels* kernels = ActiveVectorKernels())
    return RankVector(*kernels, records, runs, ink, capacity, classes, distances);
#endif
  return RankPortable(records, runs, ink, capacity, classes, distances);
}

}  // namespace orvo
