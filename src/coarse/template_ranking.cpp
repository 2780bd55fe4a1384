// Template ranking in two steps: a distance (or the rejected mark) for every
// template of the selected groups, then a selection of the `capacity`
// closest by (distance, record order).
//
// With a vector kernel the whole sums of squares come first (exact up to
// kTotalsExactAtMost): when `capacity` of them are at most a level under
// which only the lower block limits can still give a template up, the list
// is drawn from those alone, the listed ones checked against those limits;
// else every distance is computed by the block rule. The portable path
// saves most of the work with a cut known before the scan: it sums the first
// two blocks of every template, finishes the 3 x capacity templates with the
// smallest such sums, and, when at least `capacity` of them pass the block
// rule, the capacity-th smallest of their distances bounds the capacity-th
// distance of the final list. A template whose running sum exceeds that
// bound cannot be in the list and is given up as soon as it does. Templates
// at the bound are kept, and the selection orders ties by record order, so
// the list is exactly the streaming one.
#include "coarse/template_ranking.h"

#include <cstring>

#include "core/cpu_features.h"
#include "core/model_layout.h"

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

// The portable scan's probe: the sums of the first kProbeBlocks blocks of
// every template pick kProbeFactor x capacity templates to finish first.
constexpr int kProbeBlocks = 2;
constexpr int32_t kProbeFactor = 3;
// At most this many are finished (a list longer than that gets no cut).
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

inline const uint8_t* RecordOf(const SelectedRuns& runs, int32_t t) {
  int r = 0;
  while (t >= runs.start[r + 1]) ++r;
  return runs.record[r] + (t - runs.start[r]) * kCoarseRecordSize;
}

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

// Whether any of the four values at `values` is below `bound` (1..0x8000),
// in one 64-bit word of four 16-bit lanes: x - bound in every lane sets a
// lane's top bit where the lane is below the bound (or borrows from a lane
// that is), ~x keeps only lanes below 0x8000, and the lowest lane below the
// bound is always seen; so the word is non-zero exactly when some lane is
// below. The lane order in the word does not matter.
inline bool AnyBelow(const uint16_t* values, uint64_t bound) {
  uint64_t x;
  std::memcpy(&x, values, sizeof x);
  constexpr uint64_t kLow = 0x0001000100010001u;
  constexpr uint64_t kHigh = 0x8000800080008000u;
  return ((x - bound * kLow) & ~x & kHigh) != 0;
}

constexpr bool IncreasingLimits() {
  for (int b = 1; b < kCoarseBlocks; ++b) {
    if (kCoarseBlockLimit[b] < kCoarseBlockLimit[b - 1]) return false;
  }
  return true;
}

// The scan under the cut from the probe sums in `dist`: a template whose
// running sum exceeds min(kCoarseBlockLimit[b], cut) after a block b is
// given up (the rejected mark, 0xFFFF > cut, too), the others get their
// distance and are listed in scan order into acceptedList; returns their
// count. kCutBounds: the cut is at most every limit of the blocks left, so
// the cut alone is the bound.
template <bool kCutBounds>
int32_t ScanUnderCut(const SelectedRuns& runs, const InkSquareRows* rows, int32_t cut, uint16_t* dist,
                     int16_t* acceptedList) {
  // Chunks of a run: the templates whose probe sum is at most the cut are
  // listed without a test (whether one goes on is data the processor cannot
  // guess) and every one is marked rejected, then the listed ones are
  // finished.
  constexpr int32_t kChunk = 256;
  int32_t listed = 0;
  for (int r = 0; r < runs.count; ++r) {
    const uint8_t* records = runs.record[r] + kCoarseFeatureOffset;
    const int32_t runStart = runs.start[r];
    const int32_t runEnd = runs.start[r + 1];
    for (int32_t first = runStart; first < runEnd; first += kChunk) {
      const int32_t end = first + kChunk < runEnd ? first + kChunk : runEnd;
      int16_t survivor[kChunk];
      uint16_t probeSum[kChunk];
      int32_t survivors = 0;
      for (int32_t t = first; t < end; ++t) {
        const uint16_t sum = dist[t];
        survivor[survivors] = static_cast<int16_t>(t);  // t < 6870
        probeSum[survivors] = sum;
        survivors += sum <= cut;
        dist[t] = kTemplateRejected;
      }
      for (int32_t k = 0; k < survivors; ++k) {
        const int32_t t = survivor[k];
        const uint8_t* w = records + (t - runStart) * kCoarseRecordSize;
        int32_t sum = probeSum[k];
        bool pass = true;
#pragma GCC unroll 8
        for (int b = kProbeBlocks; b < kCoarseBlocks; ++b) {
          sum += RowsBlockSum(w, rows, b);
          // Under the cut alone only the total counts (sums only grow), so
          // the test waits for every second block: fewer guesses.
          if (kCutBounds && (b & 1) == 0) continue;
          const int32_t limit = kCutBounds || cut < kCoarseBlockLimit[b] ? cut : kCoarseBlockLimit[b];
          if (sum > limit) {
            pass = false;
            break;
          }
        }
        if (!pass) continue;
        dist[t] = static_cast<uint16_t>(sum);
        acceptedList[listed++] = static_cast<int16_t>(t);
      }
    }
  }
  return listed;
}

// The portable scan. `dist[t]` first holds the sum of the first
// kProbeBlocks blocks (kTemplateRejected when a block limit fails), then the
// distance; the templates not rejected are listed in scan order into
// `acceptedList` (room for every template), and their count is returned.
int32_t PortableDistances(const SelectedRuns& runs, const InkValueBytes* ink, int capacity, uint16_t* dist,
                          int16_t* acceptedList) {
  const int32_t total = runs.start[runs.count];
  InkSquareRows rows;
  MakeInkSquareRows(ink, &rows);
  constexpr int32_t kProbeLimit = kCoarseBlockLimit[kProbeBlocks - 1];
  // The probe sums' buckets, and one more (kRejectedBucket) that counts the
  // templates a block limit gives up: counted without a branch.
  constexpr int32_t kRejectedBucket = (kProbeLimit >> kBucketShift) + 1;
  uint16_t bucketCount[kRejectedBucket + 1] = {};
  static_assert(kProbeBlocks == 2, "the probe is the first two blocks");
  for (int r = 0; r < runs.count; ++r) {
    const uint8_t* record = runs.record[r];
    for (int32_t t = runs.start[r]; t < runs.start[r + 1]; ++t, record += kCoarseRecordSize) {
      const uint8_t* w = record + kCoarseFeatureOffset;
      const int32_t first = RowsBlockSum(w, &rows, 0);
      const int32_t sum = first + RowsBlockSum(w, &rows, 1);
      const bool pass = (first <= kCoarseBlockLimit[0]) & (sum <= kCoarseBlockLimit[1]);
      dist[t] = pass ? static_cast<uint16_t>(sum) : kTemplateRejected;
      ++bucketCount[pass ? sum >> kBucketShift : kRejectedBucket];
    }
  }
  const int32_t passing = total - bucketCount[kRejectedBucket];

  // The cut: the capacity-th smallest distance among the templates with the
  // smallest probe sums (kProbeFactor x capacity of them), when that many
  // pass the block rule.
  int32_t cut = kCoarseBlockLimit[kCoarseBlocks - 1];
  int32_t probes = passing < kProbeFactor * capacity ? passing : kProbeFactor * capacity;
  if (probes > kMaxProbes) probes = kMaxProbes;
  if (probes >= capacity) {
    int32_t lastBucket = 0;
    int32_t below = 0;  // templates in the buckets before lastBucket
    while (below + bucketCount[lastBucket] < probes) below += bucketCount[lastBucket++];
    int32_t fromLast = probes - below;
    int32_t accepted = 0;
    uint16_t probeDist[kMaxProbes];
    // The probes lie below probeEnd = (lastBucket + 1) x 16 <= 4939. Four
    // sums at a time are stepped over when none is below it (most are not).
    const uint64_t probeEnd = static_cast<uint64_t>((lastBucket + 1) << kBucketShift);
    for (int32_t t = 0; t < total; ++t) {
      if ((t & 3) == 0 && t + 4 <= total && !AnyBelow(dist + t, probeEnd)) {
        t += 3;
        continue;
      }
      // A rejected template's bucket, 0xFFFF >> 4, is past every probe bucket.
      const int32_t bucket = dist[t] >> kBucketShift;
      if (bucket > lastBucket || (bucket == lastBucket && fromLast == 0)) continue;
      if (bucket == lastBucket) --fromLast;
      const uint16_t d = RowsTemplateDistance(RecordOf(runs, t), &rows, kCoarseBlockLimit[kCoarseBlocks - 1]);
      if (d == kTemplateRejected) continue;
      probeDist[accepted++] = d;
    }
    if (accepted >= capacity) {
      cut = FindNthSmallest(accepted, capacity, [&](int32_t k) { return static_cast<int32_t>(probeDist[k]); }).value;
    }
  }

  // The scan under the cut, on from the probe sums. The limits grow from
  // block to block, so a cut at or below the first block's left to scan
  // bounds every block by the cut alone.
  static_assert(IncreasingLimits(), "block limits grow");
  if (cut <= kCoarseBlockLimit[kProbeBlocks]) return ScanUnderCut<true>(runs, &rows, cut, dist, acceptedList);
  return ScanUnderCut<false>(runs, &rows, cut, dist, acceptedList);
}

#if defined(ORVO_HAVE_AVX2_KERNELS) || defined(ORVO_HAVE_NEON_KERNELS)
void VectorDistances(const SelectedRuns& runs, const InkValueBytes* ink, uint16_t* dist) {
  for (int r = 0; r < runs.count; ++r) {
    const int32_t n = runs.start[r + 1] - runs.start[r];
#if defined(ORVO_HAVE_AVX2_KERNELS)
    TemplateDistancesAvx2(runs.record[r], n, ink, dist + runs.start[r]);
#else
    TemplateDistancesNeon(runs.record[r], n, ink, dist + runs.start[r]);
#endif
  }
}
#endif

#if defined(ORVO_HAVE_NEON_KERNELS)
// The templates whose dist is at most `bound`, in scan order, into `list`;
// returns their count.
int32_t ListAtMost(const SelectedRuns& runs, const uint16_t* dist, int32_t bound, int16_t* list) {
  const int32_t total = runs.start[runs.count];
  int32_t listed = 0;
  for (int32_t t = 0; t < total; ++t) {
    list[listed] = static_cast<int16_t>(t);
    listed += dist[t] <= bound;
  }
  return listed;
}
#endif

#if defined(ORVO_HAVE_AVX2_KERNELS)
// The most templates checked one by one against the lower block limits
// before the block rule for every template (about 180 instructions a
// template) is the cheaper way.
inline constexpr int32_t kCheckedAtMost = 1024;

// Of the listed templates (scan order), whose totals dist[] are exact and
// at most `level`, keeps in list[] those the block rule accepts and marks
// the others kTemplateRejected; returns how many are kept. An accepted
// template's distance is its total, and since every sum so far is at most
// the total, only blocks whose limit lies below `level` can give one up.
int32_t KeepAccepted(const SelectedRuns& runs, const InkValueBytes* ink, int32_t level, uint16_t* dist,
                     int16_t* list, int32_t listed) {
  int checked = 0;
  while (checked < kCoarseBlocks && kCoarseBlockLimit[checked] < level) ++checked;
  int32_t kept = 0;
  for (int32_t k = 0; k < listed; ++k) {
    const int16_t t = list[k];
    const uint8_t* w = RecordOf(runs, t) + kCoarseFeatureOffset;
    int32_t sum = 0;
    int b = 0;
    for (; b < checked; ++b) {
      sum += TemplateBlockSum(w, ink, b);
      if (sum > kCoarseBlockLimit[b]) break;
    }
    if (b == checked) {
      list[kept++] = t;
    } else {
      dist[t] = kTemplateRejected;
    }
  }
  return kept;
}
#endif

// Copies the templates from[0..count) to `to` ordered by the 7-bit digit
// (dist[t] >> shift) & 127, stably (a counting sort pass).
void DistributeByDigit(const uint16_t* dist, const int16_t* from, int count, int shift, int16_t* to) {
  uint16_t start[128] = {};
  for (int i = 0; i < count; ++i) ++start[(dist[from[i]] >> shift) & 127];
  uint16_t next = 0;
  for (int b = 0; b < 128; ++b) {
    const uint16_t n = start[b];
    start[b] = next;
    next = static_cast<uint16_t>(next + n);
  }
  for (int i = 0; i < count; ++i) {
    const int16_t t = from[i];
    to[start[(dist[t] >> shift) & 127]++] = t;
  }
}

// The `capacity` closest of the `listed` accepted templates list[] (in scan
// order), by distance and then scan order, into classes/distances; returns
// their count. list[] is overwritten.
int SelectClosest(const SelectedRuns& runs, const uint16_t* dist, int16_t* list, int32_t listed,
                  int capacity, ClassIndex* classes, int32_t* distances) {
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

  // The chosen ones, in scan order, to the front of list[].
  int count = 0;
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
  // Sorted by distance, keeping scan order among equals: two stable
  // counting passes over the low and the high 7 bits of the distance
  // (d <= 12022 < 2^14), through classes[] (room for capacity + 1) and back.
  static_assert(kCoarseBlockLimit[kCoarseBlocks - 1] < (1 << 14), "distance fits two 7-bit digits");
  DistributeByDigit(dist, list, count, 0, classes);
  DistributeByDigit(dist, classes, count, 7, list);
  for (int i = 0; i < count; ++i) {
    const int32_t t = list[i];
    classes[i] = CoarseRecordClass(RecordOf(runs, t));
    distances[i] = dist[t];
  }
  return count;
}


}  // namespace

int RankTemplates(const uint8_t* records, const InkValueBytes* ink, uint32_t rangeMask, ClassIndex* classes,
                  int32_t* distances, int capacity) {
  if (capacity <= 0) return 0;
  const SelectedRuns runs = SelectRuns(records, rangeMask);
  uint16_t dist[kTemplateCount + 16];
#if defined(ORVO_HAVE_AVX2_KERNELS)
  if (UseAvx2Kernels()) {
    // Totals first: when at least `capacity` of them are at most
    // kSurelyPassing, the list is made of those alone (any other template
    // that passes is farther than all of them); else the block rule in full.
    for (int r = 0; r < runs.count; ++r)
      TemplateTotalsAvx2(runs.record[r], runs.start[r + 1] - runs.start[r], ink, dist + runs.start[r]);
    const int32_t total = runs.start[runs.count];
    const int32_t padded = (total + 15) & ~15;
    for (int32_t t = total; t < padded; ++t) dist[t] = kTemplateRejected;
    // The list is drawn from the templates at most the lowest of these
    // levels that `capacity` of them reach: one counting pass, then a short
    // list. The levels only steer the work (the selection is exact).
    static constexpr uint16_t kLevels[kCountLevels] = {2200, 2500, 2800, 3100, 3400, 3800, 4200, kSurelyPassing};
    int32_t reached[kCountLevels];
    CountAtMostLevelsAvx2(dist, padded, kLevels, reached);
    int16_t list[kTemplateCount + 16];
    int32_t listed;
    int j = 0;
    while (j < kCountLevels && reached[j] < capacity) ++j;
    if (j < kCountLevels) {
      listed = IndicesAtMostAvx2(dist, padded, kLevels[j], list);
      return SelectClosest(runs, dist, list, listed, capacity, classes, distances);
    }
    // Fewer reach the first limit: the same over higher levels, where a
    // listed template must still pass the blocks whose limits lie below the
    // level. Up to the last limit, which bounds every accepted distance, so
    // its list holds every accepted template.
    static constexpr uint16_t kWideLevels[kCountLevels] = {4923, 5600, 6405, 7367, 8048, 9308, 10101, 12022};
    static_assert(kWideLevels[kCountLevels - 1] == kCoarseBlockLimit[kCoarseBlocks - 1], "the last level bounds all");
    static_assert(kWideLevels[kCountLevels - 1] <= kTotalsExactAtMost, "totals under every level are exact");
    CountAtMostLevelsAvx2(dist, padded, kWideLevels, reached);
    for (j = 0; j < kCountLevels && reached[j] <= kCheckedAtMost; ++j) {
      if (reached[j] < capacity && j + 1 < kCountLevels) continue;
      listed = IndicesAtMostAvx2(dist, padded, kWideLevels[j], list);
      listed = KeepAccepted(runs, ink, kWideLevels[j], dist, list, listed);
      if (listed >= capacity || j + 1 == kCountLevels)
        return SelectClosest(runs, dist, list, listed, capacity, classes, distances);
    }
    // Too many to check one by one: the block rule for every template.
    VectorDistances(runs, ink, dist);
    listed = IndicesAtMostAvx2(dist, padded, kCoarseBlockLimit[kCoarseBlocks - 1], list);
    return SelectClosest(runs, dist, list, listed, capacity, classes, distances);
  }
#endif
#if defined(ORVO_HAVE_NEON_KERNELS)
  if (UseNeonKernels()) {
    // Totals first, as with AVX2, listed at kSurelyPassing.
    for (int r = 0; r < runs.count; ++r)
      TemplateTotalsNeon(runs.record[r], runs.start[r + 1] - runs.start[r], ink, dist + runs.start[r]);
    int16_t list[kTemplateCount];
    int32_t listed = ListAtMost(runs, dist, kSurelyPassing, list);
    if (listed < capacity) {
      VectorDistances(runs, ink, dist);
      listed = ListAtMost(runs, dist, kCoarseBlockLimit[kCoarseBlocks - 1], list);
    }
    return SelectClosest(runs, dist, list, listed, capacity, classes, distances);
  }
#endif
  int16_t list[kTemplateCount];
  const int32_t listed = PortableDistances(runs, ink, capacity, dist, list);
  return SelectClosest(runs, dist, list, listed, capacity, classes, distances);
}

}  // namespace orvo
