// Greedy corner search over a stroke and the in-place reduction built on it.
#include "fine/polygon.h"

#include <climits>
#include <cstdint>

#include "core/alloc.h"
#include "core/bit_scan.h"
#include "fine/angles.h"

namespace orvo {

namespace {

// The products of the search. Wide forms them in 64 bits, for any int16
// coordinates (differences up to 65535, squares up to 2^32). Narrow forms
// the per-point values in 32 bits and is chosen only for strokes whose
// coordinates all lie in 0..kNarrowLimit (the grid ink of recognition lies
// in 0..63): differences up to 4095, a squared distance or a cross product
// up to 2 x 4095^2 < 2^25. The verdicts after the walks use 64 bits in both.
inline constexpr int32_t kNarrowLimit = 4095;

struct Wide {
  using Value = int64_t;
};
struct Narrow {
  using Value = int32_t;
};

template <typename P>
inline typename P::Value SquaredDistance(const InkPoint& p, const InkPoint& q) {
  using V = typename P::Value;
  const V dx = static_cast<V>(p.x) - q.x;
  const V dy = static_cast<V>(p.y) - q.y;
  return dx * dx + dy * dy;
}

// The first two tests' verdict, from the walk's maxima over the candidates
// (-1 when there is none) and the squared chord f: the deviation test's
// point, else the overshoot test's, else -1 (the turning test decides).
// Deviation: at least a quarter of the chord length from the chord line, or
// more than about 6 units from it (divisions truncate as written).
// Overshoot: the stroke runs out farther than the chord is long.
inline int DeviationOrOvershoot(int64_t f, int64_t deviationMax, int deviationAt, int64_t overshootMax,
                                int overshootAt) {
  if (deviationMax > 0 && f > 36) {
    const int64_t tenth = deviationMax / 10;
    if (40 * deviationMax / 10 >= f || tenth * tenth > 36 * (f / 100)) return deviationAt;
  }
  if (overshootAt >= 0 && overshootMax > 3 * f / 2) return overshootAt;
  return -1;
}

template <typename P>
int SplitPoint(const InkPoint* stroke, int s, int e) {
  using V = typename P::Value;
  const InkPoint& a = stroke[s];
  const InkPoint& b = stroke[e];
  const V chordX = static_cast<V>(b.x) - a.x;
  const V chordY = static_cast<V>(b.y) - a.y;
  const int64_t f = static_cast<int64_t>(chordX) * chordX + static_cast<int64_t>(chordY) * chordY;

  // Candidates lie more than 6 units from both chord ends. One walk finds
  // the farthest from the chord line and the farthest out from the ends;
  // on ties the earlier point keeps its place. A point that is no candidate
  // enters both maxima as -1, which never displaces anything (the maxima
  // start at -1 and only a strictly larger value moves them), so the walk
  // needs no branch on the candidate test.
  int deviationAt = -1;
  V deviationMax = -1;
  int overshootAt = -1;
  V overshootMax = -1;
  for (int p = s + 1; p < e; ++p) {
    const InkPoint& pt = stroke[p];
    const V da = SquaredDistance<P>(pt, a);
    const V db = SquaredDistance<P>(pt, b);
    const bool candidate = da > 36 && db > 36;
    // Twice the area of the triangle A, P, B.
    V d = (static_cast<V>(pt.x) - a.x) * chordY - (static_cast<V>(pt.y) - a.y) * chordX;
    d = d < 0 ? -d : d;
    d = candidate ? d : -1;
    V g = da > db ? da : db;
    g = candidate ? g : -1;
    if (d > deviationMax) {
      deviationMax = d;
      deviationAt = p;
    }
    if (g > overshootMax) {
      overshootMax = g;
      overshootAt = p;
    }
  }

  const int verdict = DeviationOrOvershoot(f, deviationMax, deviationAt, overshootMax, overshootAt);
  if (verdict >= 0) return verdict;

  // Turning: signed sum of the turns; only points away from the chord ends
  // may end the stretch, but every turn counts.
  int32_t turning = 0;
  for (int p = s + 1; p < e; ++p) {
    const InkPoint& q = stroke[p - 1];
    const InkPoint& pt = stroke[p];
    const InkPoint& n = stroke[p + 1];
    const int32_t turn = 180 - VertexAngle(q.x, q.y, pt.x, pt.y, n.x, n.y);
    const V cross = (static_cast<V>(pt.x) - q.x) * (static_cast<V>(n.y) - pt.y) -
                    (static_cast<V>(pt.y) - q.y) * (static_cast<V>(n.x) - pt.x);
    turning += cross < 0 ? -turn : turn;
    if (SquaredDistance<P>(pt, a) > 18 && SquaredDistance<P>(pt, b) > 18 &&
        (turning > 135 || turning < -135)) {
      return p;
    }
  }
  return -1;
}

// What makes repeated searches over one long grid stroke cheap, built once
// per stroke (the stroke's cells are 0..63 on both axes):
//  - `next[p]`: the next index after p whose point lies in the same cell, or
//    k (the stroke's point count);
//  - `first`: one bit per index, set where a point is the first one of its
//    cell after the current start;
//  - `turn[p]`: the signed turn at p (between its neighbours), which the
//    turning test sums; it does not depend on the stretch;
//  - `firsts`: those first points of the current start in index order, read
//    out once per start (at most one per cell) relative to the start's point
//    A, with their squared distance to A, and walked in order by every search
//    from that start. Points within 6 units of A are left out: they are no
//    candidates of any search from there;
//  - per column of the grid, the list positions of its listed points, and
//    among them the records: the positions where the column's largest y so
//    far (and its smallest) grows. Along one column both values a search
//    maximizes - |cross| (linear in y) and max(da, db) (strictly convex) -
//    are largest only at the smallest or largest y present, so a search of
//    a long list looks at two records per column; only a vertical chord
//    (cross constant along a column: the column's first point ties with
//    all) and the columns that meet the 6-unit disk around B (whose points
//    may be no candidates) need more, the first and the full column.
// The first two tests only compare values that depend on a point's cell, and
// keep the earliest point among equal values, so walking only the first
// point of every cell after the start (in index order) picks the same points
// as walking them all: a stretch s..e holds a cell exactly when the cell's
// first point after s comes before e.
struct FirstPoint {
  int16_t index;
  int8_t dx, dy;  // P - A, each -63..63
  int32_t da;     // |P - A|^2 > 36
};

struct StrokeIndex {
  int32_t count;
  int32_t start;
  uint64_t* first;
  uint16_t* next;
  int16_t* turn;
  FirstPoint* firsts;
  int32_t firstCount;
  int32_t firstsStart;  // the start `firsts` was read for, -1 for none
  // Per column c: list positions colStart[c] .. colStart[c + 1] - 1 of
  // `column` (ascending), the first maxCount[c] of the same stretch of
  // `maxRecord` and minCount[c] of `minRecord`.
  int16_t* column;
  int16_t* maxRecord;
  int16_t* minRecord;
  int16_t colStart[65];
  int16_t maxCount[64];
  int16_t minCount[64];
};

// Lists at least this long are searched by columns.
inline constexpr int32_t kColumnSearch = 256;

// Strokes this long or longer get an index; shorter ones are walked whole.
inline constexpr int kIndexedStroke = 256;

inline int Cell(const InkPoint& p) { return p.x * 64 + p.y; }

inline int32_t SignedTurn(const InkPoint& q, const InkPoint& pt, const InkPoint& n) {
  const int32_t turn = 180 - VertexAngle(q.x, q.y, pt.x, pt.y, n.x, n.y);
  const int32_t cross = (pt.x - q.x) * (n.y - pt.y) - (pt.y - q.y) * (n.x - pt.x);
  return cross < 0 ? -turn : turn;
}

// Reserves and fills the index of a grid stroke of k >= kIndexedStroke
// points (k <= 32767) for start 0; the block is index->first. False when
// memory runs out.
bool BuildStrokeIndex(const InkPoint* stroke, int32_t k, StrokeIndex* index) {
  const size_t words = static_cast<size_t>(k + 63) / 64;
  const size_t bytes = words * sizeof(uint64_t) + 4096 * sizeof(FirstPoint) +
                       3 * 4096 * sizeof(int16_t) + 4096 * sizeof(uint16_t) +
                       2 * static_cast<size_t>(k) * sizeof(uint16_t);
  auto* block = static_cast<uint64_t*>(Allocate(bytes));
  if (block == nullptr) return false;
  index->count = k;
  index->start = 0;
  index->first = block;
  index->firsts = reinterpret_cast<FirstPoint*>(block + words);
  index->firstCount = 0;
  index->firstsStart = -1;
  index->column = reinterpret_cast<int16_t*>(index->firsts + 4096);
  index->maxRecord = index->column + 4096;
  index->minRecord = index->maxRecord + 4096;
  auto* lastSeen = reinterpret_cast<uint16_t*>(index->minRecord + 4096);
  index->next = lastSeen + 4096;
  index->turn = reinterpret_cast<int16_t*>(index->next + k);
  for (size_t w = 0; w < words; ++w) index->first[w] = 0;
  const uint16_t none = static_cast<uint16_t>(k);
  for (int c = 0; c < 4096; ++c) lastSeen[c] = none;
  // From the end: next occurrences; after the loop lastSeen holds each
  // cell's first index, whose bit is set unless it is the start itself.
  for (int32_t p = k - 1; p >= 0; --p) {
    const int c = Cell(stroke[p]);
    index->next[p] = lastSeen[c];
    lastSeen[c] = static_cast<uint16_t>(p);
  }
  for (int c = 0; c < 4096; ++c) {
    const int32_t p = lastSeen[c];
    if (p == 0) {
      const int32_t q = index->next[0];
      if (q < k) index->first[q >> 6] |= uint64_t{1} << (q & 63);
    } else if (p < k) {
      index->first[p >> 6] |= uint64_t{1} << (p & 63);
    }
  }
  index->turn[0] = 0;
  index->turn[k - 1] = 0;
  for (int32_t p = 1; p + 1 < k; ++p) {
    index->turn[p] = static_cast<int16_t>(SignedTurn(stroke[p - 1], stroke[p], stroke[p + 1]));
  }
  return true;
}

// Moves the index's start forward to `start`: every first point passed hands
// its bit on to the next point of its cell.
void AdvanceStrokeIndex(StrokeIndex* index, int32_t start) {
  for (int32_t q = index->start + 1; q <= start; ++q) {
    uint64_t& word = index->first[q >> 6];
    const uint64_t bit = uint64_t{1} << (q & 63);
    if ((word & bit) == 0) continue;
    word &= ~bit;
    const int32_t r = index->next[q];
    if (r < index->count) index->first[r >> 6] |= uint64_t{1} << (r & 63);
  }
  index->start = start;
}

// Reads the first points after the index's start into `firsts`.
void ReadFirstPoints(const InkPoint* stroke, StrokeIndex* index) {
  const InkPoint& a = stroke[index->start];
  int32_t n = 0;
  const int lo = index->start + 1;
  for (int w = lo >> 6; w <= (index->count - 1) >> 6; ++w) {
    uint64_t bits = index->first[w];
    if (w == lo >> 6) bits &= ~uint64_t{0} << (lo & 63);
    while (bits != 0) {
      const int p = (w << 6) + TrailingZeros(bits);
      bits &= bits - 1;
      const int32_t dx = stroke[p].x - a.x;
      const int32_t dy = stroke[p].y - a.y;
      const int32_t da = dx * dx + dy * dy;
      if (da <= 36) continue;
      index->firsts[n++] =
          FirstPoint{static_cast<int16_t>(p), static_cast<int8_t>(dx), static_cast<int8_t>(dy), da};
    }
  }
  index->firstCount = n;
  index->firstsStart = index->start;

  // The columns: counts, starts, positions in list order, then the records.
  int16_t counts[64] = {};
  for (int32_t i = 0; i < n; ++i) ++counts[a.x + index->firsts[i].dx];
  index->colStart[0] = 0;
  for (int c = 0; c < 64; ++c) index->colStart[c + 1] = static_cast<int16_t>(index->colStart[c] + counts[c]);
  int16_t fill[64];
  for (int c = 0; c < 64; ++c) fill[c] = index->colStart[c];
  for (int32_t i = 0; i < n; ++i) index->column[fill[a.x + index->firsts[i].dx]++] = static_cast<int16_t>(i);
  for (int c = 0; c < 64; ++c) {
    int16_t maxes = 0, mins = 0;
    int32_t high = -1, low = 64;
    for (int32_t j = index->colStart[c]; j < index->colStart[c + 1]; ++j) {
      const int16_t i = index->column[j];
      const int32_t y = a.y + index->firsts[i].dy;
      if (y > high) {
        high = y;
        index->maxRecord[index->colStart[c] + maxes++] = i;
      }
      if (y < low) {
        low = y;
        index->minRecord[index->colStart[c] + mins++] = i;
      }
    }
    index->maxCount[c] = maxes;
    index->minCount[c] = mins;
  }
}

// The last of `count` ascending list positions below m, or -1.
inline int32_t LastBelow(const int16_t* positions, int32_t count, int32_t m) {
  int32_t lo = 0;
  int32_t hi = count;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (positions[mid] < m) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo == 0 ? -1 : positions[lo - 1];
}

// SplitPoint over an indexed grid stroke, for s = index->start: the same
// verdicts, walking first points of cells for the first two tests and the
// stored turns for the third.
int IndexedSplitPoint(const InkPoint* stroke, int s, int e, StrokeIndex* index) {
  const InkPoint& a = stroke[s];
  const InkPoint& b = stroke[e];
  const int32_t chordX = b.x - a.x;
  const int32_t chordY = b.y - a.y;
  const int64_t f = static_cast<int64_t>(chordX) * chordX + static_cast<int64_t>(chordY) * chordY;

  if (index->firstsStart != s) ReadFirstPoints(stroke, index);
  // The points before e: a prefix of the list.
  const FirstPoint* firsts = index->firsts;
  int32_t lo = 0;
  int32_t hi = index->firstCount;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (firsts[mid].index < e) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // Each maximum is kept as one key, value * 2^16 + (65535 - index): the
  // larger value wins and, on equal values, the earlier point, exactly as a
  // walk that moves only on a strictly larger value. A point that is no
  // candidate gives key -1, the start value, and never wins. Two keys per
  // maximum (even and odd list entries) shorten the chains of dependent
  // selects; the larger of the two is the walk's answer.
  int64_t deviationKey[2] = {-1, -1};
  int64_t overshootKey[2] = {-1, -1};
  auto take = [&](const FirstPoint& q, int lane) {
    const int32_t bx = q.dx - chordX, by = q.dy - chordY;  // P - B
    const int32_t db = bx * bx + by * by;
    const bool candidate = db > 36;
    int32_t d = q.dx * chordY - q.dy * chordX;
    d = d < 0 ? -d : d;
    const int32_t g = q.da > db ? q.da : db;
    const int64_t order = 65535 - q.index;
    const int64_t dk = candidate ? (static_cast<int64_t>(d) << 16) + order : -1;
    const int64_t gk = candidate ? (static_cast<int64_t>(g) << 16) + order : -1;
    deviationKey[lane] = dk > deviationKey[lane] ? dk : deviationKey[lane];
    overshootKey[lane] = gk > overshootKey[lane] ? gk : overshootKey[lane];
  };
  if (lo < kColumnSearch) {
    int32_t i = 0;
    for (; i + 1 < lo; i += 2) {
      take(firsts[i], 0);
      take(firsts[i + 1], 1);
    }
    if (i < lo) take(firsts[i], 0);
  } else {
    // Both extremes of every column suffice away from B; the columns within
    // 6 of B are walked whole, and a vertical chord adds every column's
    // first point (the earliest of the column's equal values).
    for (int c = 0; c < 64; ++c) {
      const int16_t* column = index->column + index->colStart[c];
      const int32_t inColumn = index->colStart[c + 1] - index->colStart[c];
      if (inColumn == 0 || column[0] >= lo) continue;
      if (c - b.x <= 6 && b.x - c <= 6) {
        for (int32_t j = 0; j < inColumn && column[j] < lo; ++j) take(firsts[column[j]], j & 1);
        continue;
      }
      const int16_t* records = index->maxRecord + index->colStart[c];
      take(firsts[LastBelow(records, index->maxCount[c], lo)], 0);
      records = index->minRecord + index->colStart[c];
      take(firsts[LastBelow(records, index->minCount[c], lo)], 1);
      if (chordX == 0) take(firsts[column[0]], 0);
    }
  }
  const int64_t dKey = deviationKey[0] > deviationKey[1] ? deviationKey[0] : deviationKey[1];
  const int64_t gKey = overshootKey[0] > overshootKey[1] ? overshootKey[0] : overshootKey[1];
  const int32_t deviationMax = dKey < 0 ? -1 : static_cast<int32_t>(dKey >> 16);
  const int deviationAt = dKey < 0 ? -1 : static_cast<int>(65535 - (dKey & 0xFFFF));
  const int32_t overshootMax = gKey < 0 ? -1 : static_cast<int32_t>(gKey >> 16);
  const int overshootAt = gKey < 0 ? -1 : static_cast<int>(65535 - (gKey & 0xFFFF));
  const int verdict = DeviationOrOvershoot(f, deviationMax, deviationAt, overshootMax, overshootAt);
  if (verdict >= 0) return verdict;

  int32_t turning = 0;
  for (int p = s + 1; p < e; ++p) {
    turning += index->turn[p];
    if ((turning > 135 || turning < -135) && SquaredDistance<Narrow>(stroke[p], a) > 18 &&
        SquaredDistance<Narrow>(stroke[p], b) > 18) {
      return p;
    }
  }
  return -1;
}

inline bool InNarrowRange(const InkPoint& p) {
  return p.x >= 0 && p.x <= kNarrowLimit && p.y >= 0 && p.y <= kNarrowLimit;
}

}  // namespace

bool IsDegenerateStroke(const InkPoint* stroke) {
  return stroke[0].x == kMarkerX || stroke[1].x == kMarkerX;
}

int FindSplitPoint(const InkPoint* stroke, int s, int e) { return SplitPoint<Wide>(stroke, s, e); }

void ReduceStroke(InkPoint* stroke) { ReduceStroke(stroke, INT_MAX); }

void ReduceStroke(InkPoint* stroke, int maxCorners) {
  int k = 0;
  bool narrow = true;
  bool grid = true;
  for (; stroke[k].x != kMarkerX; ++k) {
    narrow = narrow && InNarrowRange(stroke[k]);
    grid = grid && stroke[k].x < 64 && stroke[k].y < 64;
  }
  if (k < 3) return;

  // A long grid stroke is searched through its index (without one, when
  // memory for it runs out, it is walked whole: the same corners, slower).
  StrokeIndex index = {};
  const bool indexed = narrow && grid && k >= kIndexedStroke && BuildStrokeIndex(stroke, k, &index);

  const int last = k - 1;
  int start = 0;
  int end = last;
  int w = 1;
  for (;;) {
    const int split = indexed  ? IndexedSplitPoint(stroke, start, end, &index)
                      : narrow ? SplitPoint<Narrow>(stroke, start, end)
                               : SplitPoint<Wide>(stroke, start, end);
    if (split >= 0) {
      end = split;  // narrow the stretch toward the corner found
      continue;
    }
    // Corners are written in increasing order of their old index and w never
    // passes it, so no point a later search reads is overwritten; a written
    // corner is a point of the stroke, so the range check still holds.
    stroke[w++] = stroke[end];
    if (end == last || w >= maxCorners) break;
    start = end;
    end = last;
    if (indexed) AdvanceStrokeIndex(&index, start);
  }
  stroke[w] = kPenUp;
  if (indexed) Release(index.first);
}

}  // namespace orvo
