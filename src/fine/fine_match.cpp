// The walk over the bank's and the store's records.
#include "fine/fine_match.h"

#include "core/bytes.h"
#include "core/model_layout.h"
#include "core/cpu_features.h"
#include "fine/elastic.h"
#include "fine/elastic_lanes.h"
#include "fine/segment_record.h"

namespace orvo {

namespace {

// The records to match are gathered in walk order into a batch, measured,
// and entered into the list in that same order, so the list is the one that
// measuring and entering each record in turn gives. A vector kernel measures
// the records of a batch with the same point count together.
constexpr int32_t kBatchRecords = 512;

// One search: the sample's point sequence (read out once), the alignment
// rows every portable match reuses, the batch, the output. Each FineMatch
// call has its own.
struct FineSearch {
  ElasticRowPair rows;  // for one alignment or two
  int32_t sampleX[kMaxEndCount];
  int32_t sampleY[kMaxEndCount];
  int32_t sampleKey[kMaxEndCount];  // PointKey of each point, for the lane kernel
  int32_t sampleCount;
  bool lanes;  // measure with the vector kernel
  int32_t pending;
  const uint8_t* record[kBatchRecords];
  int32_t distance[kBatchRecords];
  ClassIndex* classes;
  int32_t* distances;
  int capacity;
  int count;
  // Bit k set once class k (0..kClassCount-1) was entered: a class whose bit
  // is clear is not in the list, and is entered without searching for it.
  uint64_t entered[(kClassCount + 63) / 64];
};

inline int32_t GridValue(int32_t v) { return v < 0 ? 0 : v > 63 ? 63 : v; }

// Grid ink gives coordinates 0..63 and leaves the set as it is; anything
// else is brought into the grid, so that the distance lookups (indexed by
// coordinate differences) stay inside their table.
void KeepInGrid(SegmentSet* set) {
  for (int32_t k = 0; k < set->endCount / 2; ++k) {
    SegmentEnds& e = set->ends[k];
    e = SegmentEnds{GridValue(e.x1), GridValue(e.y1), GridValue(e.x2), GridValue(e.y2)};
  }
}

inline int32_t Min3(int32_t a, int32_t b, int32_t c) {
  const int32_t ab = a < b ? a : b;
  return ab < c ? ab : c;
}

// Segment k's 24 bits v = x1 | y1 << 6 | x2 << 12 | y2 << 18 (the fields
// of UnpackSegmentRecord).
inline uint32_t SegmentBits(const uint8_t* record, int32_t k) {
  const uint8_t* q = record + 3 + 3 * k;
  return static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) | (static_cast<uint32_t>(q[2]) << 16);
}

// The record's segments read into a point sequence (start, end, start, ...).
inline void ReadRecordPoints(const uint8_t* record, int32_t m, int32_t* x, int32_t* y) {
  for (int32_t k = 0; k < m; k += 2) {
    const uint32_t v = SegmentBits(record, k / 2);
    x[k] = static_cast<int32_t>(v & 63);
    y[k] = static_cast<int32_t>((v >> 6) & 63);
    x[k + 1] = static_cast<int32_t>((v >> 12) & 63);
    y[k + 1] = static_cast<int32_t>((v >> 18) & 63);
  }
}

int32_t RecordDistance(FineSearch* search, const uint8_t* record) {
  int32_t px[kMaxEndCount];
  int32_t py[kMaxEndCount];
  const int32_t m = record[2];
  ReadRecordPoints(record, m, px, py);
  return ElasticPointDistance(px, py, m, search->sampleX, search->sampleY, search->sampleCount, &search->rows);
}

#if defined(ORVO_HAVE_LANE_KERNELS)
// The record's segments into lane l: every segment but the last read as
// four bytes (the fourth is the next segment's, inside the record) less the
// top one.
inline void ReadRecordSegments(const uint8_t* record, int32_t m, LaneSegments* segments, int l) {
  const int32_t last = m / 2 - 1;
  for (int32_t k = 0; k < last; ++k) segments->bits[k][l] = ReadLe32(record + 3 + 3 * k) & 0xFFFFFF;
  segments->bits[last][l] = static_cast<int32_t>(SegmentBits(record, last));
}

// The batch's distances with the lane kernel: records grouped by point
// count, eight at a time; a group's last call may fill fewer lanes.
void MeasureBatchInLanes(FineSearch* search) {
  const int32_t n = search->sampleCount;
  int32_t order[kBatchRecords];
  int32_t start[kMaxEndCount + 2] = {};
  for (int32_t r = 0; r < search->pending; ++r) ++start[search->record[r][2] + 1];
  for (int32_t m = 0; m <= kMaxEndCount; ++m) start[m + 1] += start[m];
  int32_t next[kMaxEndCount + 1];
  for (int32_t m = 0; m <= kMaxEndCount; ++m) next[m] = start[m];
  for (int32_t r = 0; r < search->pending; ++r) order[next[search->record[r][2]]++] = r;

  LaneSegments segments;
  int32_t laneDistance[kElasticLanes];
  for (int32_t m = 2; m <= kMaxEndCount; m += 2) {
    const int32_t first = start[m];
    const int32_t last = start[m + 1];
    if (first == last) continue;
    if (!LanesFit(m, n)) {
      for (int32_t k = first; k < last; ++k)
        search->distance[order[k]] = RecordDistance(search, search->record[order[k]]);
      continue;
    }
    for (int32_t k = first; k < last; k += kElasticLanes) {
      const int32_t lanes = last - k < kElasticLanes ? last - k : kElasticLanes;
      for (int32_t l = 0; l < lanes; ++l) ReadRecordSegments(search->record[order[k + l]], m, &segments, l);
      ElasticLaneDistances(&segments, lanes, m, search->sampleKey, n, laneDistance);
      for (int32_t l = 0; l < lanes; ++l) search->distance[order[k + l]] = laneDistance[l];
    }
  }
}
#endif

// The batch's distances with the portable kernel, two records of the same
// point count at a time (in walk order: each record pairs with the next
// unpaired one of its count); a record left without a partner alone.
void MeasureBatchInPairs(FineSearch* search) {
  constexpr int32_t kNone = -1;
  int32_t waiting[kMaxEndCount / 2 + 1];
  for (int32_t& w : waiting) w = kNone;
  int32_t px[2][kMaxEndCount];
  int32_t py[2][kMaxEndCount];
  const int32_t* const pxs[2] = {px[0], px[1]};
  const int32_t* const pys[2] = {py[0], py[1]};
  for (int32_t r = 0; r < search->pending; ++r) {
    const int32_t m = search->record[r][2];  // even, 2..kMaxEndCount
    const int32_t first = waiting[m / 2];
    if (first == kNone) {
      waiting[m / 2] = r;
      continue;
    }
    waiting[m / 2] = kNone;
    ReadRecordPoints(search->record[first], m, px[0], py[0]);
    ReadRecordPoints(search->record[r], m, px[1], py[1]);
    int32_t distance[2];
    ElasticPointDistancePair(pxs, pys, m, search->sampleX, search->sampleY, search->sampleCount, &search->rows,
                             distance);
    search->distance[first] = distance[0];
    search->distance[r] = distance[1];
  }
  for (const int32_t r : waiting) {
    if (r != kNone) search->distance[r] = RecordDistance(search, search->record[r]);
  }
}

// Enters (cls, distance) into the search's list and returns the new count.
int Enter(FineSearch* search, ClassIndex cls, int32_t distance) {
  if (cls >= 0 && cls < kClassCount) {
    uint64_t& word = search->entered[cls / 64];
    const uint64_t bit = uint64_t{1} << (cls % 64);
    if ((word & bit) == 0) {
      word |= bit;
      return InsertNewCandidate(cls, distance, search->classes, search->distances, search->count,
                                search->capacity);
    }
  }
  return InsertUniqueCandidate(cls, distance, search->classes, search->distances, search->count, search->capacity);
}

// Measures the pending records and enters them in walk order.
void FlushBatch(FineSearch* search) {
#if defined(ORVO_HAVE_LANE_KERNELS)
  if (search->lanes) {
    MeasureBatchInLanes(search);
  } else
#endif
  {
    MeasureBatchInPairs(search);
  }
  // Entering a run of records of one class one after another leaves the
  // list as entering the run's smallest distance alone would: the class
  // only ever moves up to behind the entries at or below its distance, and
  // whatever a larger distance of the run pushed past the capacity, the
  // smallest pushes out too. So each run is entered once.
  for (int32_t r = 0; r < search->pending;) {
    const ClassIndex cls = ReadLe16(search->record[r]);
    int32_t smallest = search->distance[r];
    for (++r; r < search->pending && ReadLe16(search->record[r]) == cls; ++r) {
      if (search->distance[r] < smallest) smallest = search->distance[r];
    }
    search->count = Enter(search, cls, smallest);
  }
  search->pending = 0;
}

// Queues the record at `record` (of endCount m, whole and inside its area)
// when the length rule lets it through and it fits a SegmentSet.
// Whether a record goes in is data the branch predictor cannot guess, so
// the record is always written to the next free slot, and the slot is kept
// (the count moves on) only when it does.
void MatchRecord(FineSearch* search, const uint8_t* record, int32_t m) {
  const int32_t n = search->sampleCount;
  const int32_t gap = m > n ? m - n : n - m;
  const bool lengthRule = gap <= Min3(m, n, 10);  // also rejects m = 0
  const bool fits = ((m & 1) == 0) & (m <= kMaxEndCount);
  search->record[search->pending] = record;
  search->pending += static_cast<int32_t>(lengthRule & fits);
  if (search->pending == kBatchRecords) FlushBatch(search);
}

// The run of prototypes of one class: from `offset` while the class bytes
// stay those of the first record, ending before a record that would cross
// the end of the fine area.
void MatchBankClass(FineSearch* search, const uint8_t* area, int32_t offset) {
  if (offset < 0 || offset > kFineAreaSize - 3) return;
  const uint8_t lead = area[offset];
  const uint8_t trail = area[offset + 1];
  int32_t pos = offset;
  while (pos <= kFineAreaSize - 3 && area[pos] == lead && area[pos + 1] == trail) {
    const int32_t m = area[pos + 2];
    const int32_t size = SegmentRecordSize(m);
    if (size > kFineAreaSize - pos) break;
    MatchRecord(search, area + pos, m);
    pos += size;
  }
}

// Every record of the user store whose class is `cls`, in store order.
void MatchStoreClass(FineSearch* search, const TemplateDb* store, ClassIndex cls) {
  const uint8_t* data = store->data;
  const int32_t limit = data == nullptr || store->dataSize < 0 ? 0 : store->dataSize;
  int32_t pos = 0;
  for (int32_t r = 0; r < store->count && pos <= limit - 3; ++r) {
    const int32_t m = data[pos + 2];
    const int32_t size = SegmentRecordSize(m);
    if (size > limit - pos) break;
    if (ReadLe16(data + pos) == cls) MatchRecord(search, data + pos, m);
    pos += size;
  }
}

// Asks for the first bytes of every candidate class's run of prototypes,
// before the sample's segments are built: the runs lie spread over the fine
// area, often outside the nearer caches (the coarse scan has just streamed
// its templates through them), and the walk would otherwise wait for each
// run in turn. A hint only: nothing is read here but the offset table.
void PrefetchBankClasses(const TemplateDb* bank, const ClassIndex* coarseClasses) {
#if defined(__GNUC__)
  constexpr int32_t kAhead = 192;  // three cache lines: a typical run of three or four prototypes
  const uint8_t* offsets = bank->table;
  for (const ClassIndex* c = coarseClasses; *c != kNoClass; ++c) {
    if (*c < 0 || *c >= kClassCount) continue;
    const int32_t offset = ReadLe32(offsets + 4 * *c);
    if (offset < 0 || offset > kFineAreaSize - kAhead) continue;
    for (int32_t k = 0; k < kAhead; k += 64) __builtin_prefetch(bank->data + offset + k);
  }
#else
  (void)bank;
  (void)coarseClasses;
#endif
}

}  // namespace

int FineMatch(const TemplateDb* bank, InkPoint* ink, ClassIndex* classes, int32_t* distances, int capacity,
              const ClassIndex* coarseClasses, uint32_t rangeMask) {
  PrefetchBankClasses(bank, coarseClasses);
  SegmentSet sample;
  if (BuildSegmentSet(&sample, 0, ink) == 0) return 0;
  KeepInGrid(&sample);

  FineSearch search;
  search.sampleCount = sample.endCount;
  for (int32_t k = 0; k < sample.endCount; ++k) {
    const SegmentEnds& e = sample.ends[k >> 1];
    search.sampleX[k] = (k & 1) ? e.x2 : e.x1;
    search.sampleY[k] = (k & 1) ? e.y2 : e.y1;
    search.sampleKey[k] = PointKey(search.sampleX[k], search.sampleY[k]);
  }
  search.lanes = UseAvx2Kernels() || UseNeonKernels();
  search.pending = 0;
  search.classes = classes;
  search.distances = distances;
  search.capacity = capacity;
  search.count = 0;
  for (uint64_t& word : search.entered) word = 0;
  const uint8_t* offsets = bank->table;  // ClassOffsetTable, kClassCount int32
  for (const ClassIndex* c = coarseClasses; *c != kNoClass; ++c) {
    if (*c < 0 || *c >= kClassCount) continue;
    const int32_t offset = ReadLe32(offsets + 4 * *c);
    if (offset == -1) continue;
    MatchBankClass(&search, bank->data, offset);
  }

  const TemplateDb* store = bank->linkedStore;
  if ((rangeMask & kUseUserSamples) != 0 && store != nullptr) {
    for (const ClassIndex* c = coarseClasses; *c != kNoClass; ++c) MatchStoreClass(&search, store, *c);
  }
  FlushBatch(&search);
  return search.count;
}

}  // namespace orvo
