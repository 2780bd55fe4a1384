// The band-limited elastic alignment.
//
// Every row is computed over a window of kWindow columns from its band's
// first column, with no tests per column: the cells around the band carry
// the empty mark (length 0), which reads as "no such predecessor". A
// diagonal step from an empty cell is a fresh start (kFreshCost, length 1),
// and an up or left candidate of length 0 is never cheaper: its cross
// product cost x length < current cost x 0 = 0 fails for every cost >= 0.
//
// Most rows of a long sample lie in a known band: the row's band and the
// previous row's are each their 10-column window cut at n, at most two
// columns apart. Those rows (KnownRow) take each cell's predecessors from
// the band bounds, with no marks to read or write, and keep a cell as one
// 64-bit word; the marks the next window row or the caller needs are
// written when it comes to that.
#include "fine/elastic.h"

#include <utility>

#include "core/arith_tables.h"

namespace orvo {

namespace {

constexpr int32_t kFreshCost = 89101;  // DistanceTable[63][63], the largest entry
constexpr ElasticCell kEmptyCell{0, 0};

// A band holds at most kWindow columns: [centre - 6, centre + 4); within a
// sample of n < kWindow points at most n.
constexpr int32_t kWindow = 10;

// The point sequence of a set: point 2k is segment k's start, 2k + 1 its end.
void ReadPoints(const SegmentSet* set, int32_t count, int32_t* xs, int32_t* ys) {
  for (int32_t k = 0; k < count; ++k) {
    const SegmentEnds& e = set->ends[k >> 1];
    xs[k] = (k & 1) ? e.x2 : e.x1;
    ys[k] = (k & 1) ? e.y2 : e.y1;
  }
}

// The keys of the offset table: a sample point (sx, sy) has sx * 128 + sy,
// a prototype point (x, y) has (x + 63) * 128 + y + 63, and the local cost
// of a cell is DistanceByOffset.at[row key - sample key], the entry of the
// offsets (x - sx, y - sy) in -63..63. Columns past the sample (read by
// windows that reach beyond it) get key 0, a valid index for every row key.
inline int32_t SampleKey(int32_t sx, int32_t sy) { return sx * 128 + sy; }
inline int32_t RowKey(int32_t x, int32_t y) { return (x + 63) * 128 + y + 63; }

// Replaces (cost, length) by the candidate when the candidate's average cost
// is strictly smaller, comparing the cross products in Product. Written as
// selects (conditional moves): the outcome is data dependent and would
// defeat branch prediction. See WindowProductsFitInt32 for the ranges.
template <typename Product>
inline void TakeIfCheaper(int32_t candidateCost, int32_t candidateLength, int32_t* cost, int32_t* length) {
  const bool cheaper = static_cast<Product>(candidateCost) * *length < static_cast<Product>(*cost) * candidateLength;
  *cost = cheaper ? candidateCost : *cost;
  *length = cheaper ? candidateLength : *length;
}

// Every cell a window computes - band cells and the scratch cells past a
// clipped band alike - is reached by a monotone path of local costs (at
// most 89101 each, a fresh start counting 89101) from row 0: in row i <= m
// - 1 and column j <= max(9, n + 3) (a band starts at most at n - 6), so
// its cost is below (m + max(9, n + 3)) x 89101 and its length, 1 + the
// diagonal steps, at most m. int64_t holds every cross product; int32_t
// holds them when (m + max(9, n + 3)) x m x 89101 < 2^31 = 24101.6... x
// 89101, and then decides the same. (The band cells alone obey the tighter
// ElasticProductsFitInt32.)
inline bool WindowProductsFitInt32(int32_t m, int32_t n) {
  return (m + (n + 3 > 9 ? n + 3 : 9)) * m <= 24101;  // <= 303 x 150, no overflow
}

// Cell j of a row, with the previous row's cells j - 1 (the diagonal
// predecessor) and j at `up - kStride` and `up`; (cost, length) is the left
// neighbour on entry and the cell on return. kDiagonal is false for an odd
// row's even column (no step from a segment's end to the next one's start).
// Predecessors are tried diagonal (or the fresh start), up, left.
template <bool kDiagonal, typename Product, int kStride>
inline void WindowCell(const ElasticCell* __restrict up, int32_t d, int32_t* cost, int32_t* length,
                       ElasticCell* __restrict out) {
  const int32_t upCost = up->cost;
  const int32_t upLength = up->length;
  int32_t c;
  int32_t l;
  if (kDiagonal) {
    const int32_t diagonalLength = up[-kStride].length;
    c = diagonalLength != 0 ? up[-kStride].cost + d : kFreshCost;
    l = diagonalLength + 1;
    TakeIfCheaper<Product>(upCost + d, upLength, &c, &l);
  } else {
    // Against the fresh start (kFreshCost, 1), as masks: a select of two
    // constants is compiled to a branch, and its outcome is data dependent.
    const int32_t take = -static_cast<int32_t>(static_cast<Product>(upCost + d) < static_cast<Product>(kFreshCost) * upLength);
    c = kFreshCost + ((upCost + d - kFreshCost) & take);
    l = 1 + ((upLength - 1) & take);
  }
  TakeIfCheaper<Product>(*cost + d, *length, &c, &l);
  *cost = c;
  *length = l;
  *out = ElasticCell{c, l};
}

// The rows of kLanes alignments of the same m x n side by side: cell
// (slot, column j, lane) at cells[((slot * kColumns) + j + 1) * kLanes +
// lane]. Alignments in lanes share every band bound and parity, so they
// run through one control flow, and their cells' dependency chains (each
// cell waits for its left neighbour's comparisons) overlap.
template <int kLanes>
struct LaneCells {
  ElasticCell* cells;
  ElasticCell* Slot(int slot) const { return cells + (slot * ElasticRows::kColumns + 1) * kLanes; }
};

// The window [lo, lo + kWidth) of row i >= 1 in slot kSlot = i % 2, the
// previous row in the other slot. `costs[lane]` is DistanceByOffset.at +
// the lane's row key, `negKeys[j]` minus the sample key of column j, so the
// local cost of column j is costs[lane][negKeys[j]]. kLoOdd is lo's parity
// (it places the odd row's refused diagonals).
template <int kSlot, bool kLoOdd, typename Product, int kLanes, int kWidth>
inline void WindowRow(LaneCells<kLanes> rows, const int32_t* const* costs, const int32_t* negKeys, int32_t lo) {
  const ElasticCell* __restrict prev = rows.Slot(1 - kSlot) + lo * kLanes;
  ElasticCell* __restrict out = rows.Slot(kSlot) + lo * kLanes;
  const int32_t* keys = negKeys + lo;
  constexpr bool kOddRow = kSlot == 1;
  // Diagonal counts in an even row, and in an odd row for odd columns only.
  constexpr bool kFirst = !kOddRow || kLoOdd;   // columns lo, lo + 2, ...
  constexpr bool kSecond = !kOddRow || !kLoOdd; // columns lo + 1, lo + 3, ...
  int32_t cost[kLanes];
  int32_t length[kLanes];
  const int32_t* laneCosts[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    cost[l] = 0;  // the empty left neighbour of column lo
    length[l] = 0;
    laneCosts[l] = costs[l];
  }
#pragma GCC unroll 10
  for (int32_t k = 0; k < kWidth; k += 2) {
    const int32_t key0 = keys[k];
    const int32_t key1 = keys[k + 1];
    for (int l = 0; l < kLanes; ++l) {
      WindowCell<kFirst, Product, kLanes>(prev + k * kLanes + l, laneCosts[l][key0], &cost[l], &length[l],
                                          out + k * kLanes + l);
    }
    for (int l = 0; l < kLanes; ++l) {
      WindowCell<kSecond, Product, kLanes>(prev + (k + 1) * kLanes + l, laneCosts[l][key1], &cost[l], &length[l],
                                           out + (k + 1) * kLanes + l);
    }
  }
}

// A cell as one word: length in the high half, cost in the low half, so
// that adding a local cost is one addition and a cell moves in one piece.
// For two such words a (cost ca, length la) and b, a x lb - b x la = ca x lb
// - cb x la (the length products cancel); with costs below 2^32 and
// lengths at most 151 neither product reaches 2^47, so comparing a x lb
// with b x la compares the average costs exactly.
inline uint64_t CellWord(const ElasticCell* cell) {
  return static_cast<uint64_t>(static_cast<uint32_t>(cell->length)) << 32 | static_cast<uint32_t>(cell->cost);
}
inline void PutCellWord(ElasticCell* cell, uint64_t word) {
  cell->cost = static_cast<int32_t>(static_cast<uint32_t>(word));
  cell->length = static_cast<int32_t>(word >> 32);
}
constexpr uint64_t kLengthOne = uint64_t{1} << 32;
constexpr uint64_t kFreshWord = kLengthOne | kFreshCost;

// The running state of one lane along a row in a known band: the left
// neighbour (word and length) and the previous row's cell one column to
// the left (word and length), the next cell's diagonal.
struct KnownLane {
  uint64_t left;
  uint64_t leftLength;
  uint64_t diagonal;
  uint64_t diagonalLength;
};

// Cell j of a row whose predecessors are known from the band bounds alone:
// the diagonal when kDiagonal, the up cell `up` when kUp, the left
// neighbour when kLeft; no empty marks are read. A missing diagonal is the
// fresh start (kFreshCost, length 1). Predecessors are tried diagonal (or
// the fresh start), up, left, each replacing the best so far when strictly
// cheaper on average.
template <bool kDiagonal, bool kUp, bool kLeft>
inline void KnownCell(const ElasticCell* __restrict up, uint32_t d, KnownLane* lane, ElasticCell* __restrict out) {
  uint64_t best = kFreshWord;
  uint64_t bestLength = 1;
  if (kDiagonal) {
    best = lane->diagonal + d + kLengthOne;
    bestLength = lane->diagonalLength + 1;
  }
  if (kUp) {
    const uint64_t word = CellWord(up);
    const uint64_t length = word >> 32;
    const uint64_t candidate = word + d;
    const bool cheaper = candidate * bestLength < best * length;
    best = cheaper ? candidate : best;
    bestLength = cheaper ? length : bestLength;
    lane->diagonal = word;
    lane->diagonalLength = length;
  }
  if (kLeft) {
    const uint64_t candidate = lane->left + d;
    const bool cheaper = candidate * bestLength < best * lane->leftLength;
    best = cheaper ? candidate : best;
    bestLength = cheaper ? lane->leftLength : bestLength;
  }
  lane->left = best;
  lane->leftLength = bestLength;
  PutCellWord(out, best);
}

// Window column k of a row in a known band (KnownRow), every lane.
template <int kK, int kSlot, bool kLoOdd, int kLanes, int kWidth, int kDelta>
inline void KnownColumn(const ElasticCell* __restrict prev, ElasticCell* __restrict out, const int32_t* local,
                        KnownLane* lanes) {
  constexpr bool kOddRow = kSlot == 1;
  constexpr bool kOddColumn = ((kK & 1) != 0) != kLoOdd;
  constexpr bool kDiagonal = (kK >= 1 || kDelta >= 1) && kK - 1 + kDelta < kWidth && (!kOddRow || kOddColumn);
  constexpr bool kUp = kK + kDelta < kWidth;
  for (int l = 0; l < kLanes; ++l) {
    KnownCell<kDiagonal, kUp, (kK >= 1)>(prev + kK * kLanes + l, static_cast<uint32_t>(local[kK * kLanes + l]),
                                         &lanes[l], out + kK * kLanes + l);
  }
}

template <int kSlot, bool kLoOdd, int kLanes, int kWidth, int kDelta, int... kKs>
inline void KnownColumns(const ElasticCell* prev, ElasticCell* out, const int32_t* const* costs, const int32_t* keys,
                         std::integer_sequence<int, kKs...>) {
  // The local costs first, column by column, so that the cells' code holds
  // no table pointers.
  int32_t local[kWidth * kLanes];
  for (int k = 0; k < kWidth; ++k) {
    for (int l = 0; l < kLanes; ++l) local[k * kLanes + l] = costs[l][keys[k]];
  }
  KnownLane lanes[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    // The diagonal of column lo, read only when kDelta >= 1 (then inside
    // the previous band).
    const uint64_t word = kDelta >= 1 ? CellWord(prev - kLanes + l) : 0;
    lanes[l] = KnownLane{0, 0, word, word >> 32};
  }
  (KnownColumn<kKs, kSlot, kLoOdd, kLanes, kWidth, kDelta>(prev, out, local, lanes), ...);
}

// The window [lo, lo + kWidth) of row i >= 1 in slot kSlot = i % 2 when
// the row's band and the previous row's are each their window cut at n,
// and lo lies kDelta (0..2) columns past the previous row's: then which
// predecessors each column has follows from kDelta alone, and the cells
// past n, which the window computes from whatever lies there, are never
// read by band cells. Neither empty marks nor tests are needed; the cells
// are those of WindowRow.
template <int kSlot, bool kLoOdd, int kLanes, int kWidth, int kDelta>
inline void KnownRow(LaneCells<kLanes> rows, const int32_t* const* costs, const int32_t* negKeys, int32_t lo) {
  KnownColumns<kSlot, kLoOdd, kLanes, kWidth, kDelta>(rows.Slot(1 - kSlot) + lo * kLanes,
                                                      rows.Slot(kSlot) + lo * kLanes, costs, negKeys + lo,
                                                      std::make_integer_sequence<int, kWidth>{});
}

template <int kSlot, bool kLoOdd, int kLanes, int kWidth>
inline void KnownRowFor(int32_t delta, LaneCells<kLanes> rows, const int32_t* const* costs, const int32_t* negKeys,
                        int32_t lo) {
  if (delta == 0) {
    KnownRow<kSlot, kLoOdd, kLanes, kWidth, 0>(rows, costs, negKeys, lo);
  } else if (delta == 1) {
    KnownRow<kSlot, kLoOdd, kLanes, kWidth, 1>(rows, costs, negKeys, lo);
  } else {
    KnownRow<kSlot, kLoOdd, kLanes, kWidth, 2>(rows, costs, negKeys, lo);
  }
}

// Marks the cells around the band [lo, hi) of a row slot empty, so that the
// next row reads nothing else: its window [lo', lo' + kWidth) with lo <=
// lo' <= lo + 2 (the centre moves by at most ceil(ratio / 256) <= 2 columns
// a row when ratio <= 512) reads columns lo - 1 .. lo + kWidth + 1. A clipped band
// leaves scratch cells in its window; those go too, so every cell outside
// the bands is empty or what it held before the call. With a steeper ratio
// every column from hi on is cleared.
template <int kLanes, int kWidth>
inline void MarkAroundBand(ElasticCell* out, int32_t lo, int32_t hi, bool steep) {
  for (int l = 0; l < kLanes; ++l) out[(lo - 1) * kLanes + l] = kEmptyCell;
  if (steep) {
    for (int32_t j = hi * kLanes; j < (ElasticRows::kColumns - 1) * kLanes; ++j) out[j] = kEmptyCell;
  } else if (hi - lo == kWidth) {
    for (int l = 0; l < 2 * kLanes; ++l) out[hi * kLanes + l] = kEmptyCell;
  } else {
    ElasticCell* past = out + hi * kLanes;  // hi + kWidth + 1 <= n + 11
#pragma GCC unroll 24
    for (int l = 0; l < (kWidth + 2) * kLanes; ++l) past[l] = kEmptyCell;
  }
}

// The distances of kLanes m x n alignments, prototype lane l's point k at
// (px[l][k], py[l][k]), into distance[l], over windows of kWidth columns:
// kWindow, or at least n when n < kWindow (every band lies in [0, n) and
// so in its window); the narrow ones only where 32-bit products do.
template <int kLanes, int kWidth>
void WindowDistances(const int32_t* const* px, const int32_t* const* py, int32_t m, const int32_t* sx,
                     const int32_t* sy, int32_t n, LaneCells<kLanes> rows, int32_t* distance) {
  static_assert(ElasticRows::kColumns >= kMaxEndCount + 13 && kMaxEndCount >= kWindow, "row room");
  const int32_t ratio = n * 256 / m;  // slope of the diagonal, 8.8 fixed point
  const bool steep = ratio > 512;
  // Windows reach column max(9, n + 3) at most.
  int32_t negKeys[kMaxEndCount + 4];
  for (int32_t j = 0; j < n; ++j) negKeys[j] = -SampleKey(sx[j], sy[j]);
  for (int32_t j = n; j < n + 4 || j < kWindow; ++j) negKeys[j] = 0;
  const int32_t* costs[kLanes];
  int32_t prevLo;
  int32_t prevHi;
  bool prevFull;

  // Row 0 has only left neighbours, and every length is 1: a cell keeps the
  // smaller of kFreshCost and left + d. Column 0 starts the path.
  {
    const int32_t centre = (ratio + 16) / 256;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    ElasticCell* out = rows.Slot(0);
    for (int l = 0; l < kLanes; ++l) {
      const int32_t* rowCosts = DistanceByOffset.at + RowKey(px[l][0], py[l][0]);
      int32_t cost = lo == 0 ? rowCosts[negKeys[0]] : kFreshCost;
      out[lo * kLanes + l] = ElasticCell{cost, 1};
      for (int32_t j = lo + 1; j < lo + kWidth; ++j) {
        const int32_t next = cost + rowCosts[negKeys[j]];
        cost = next < kFreshCost ? next : kFreshCost;
        out[j * kLanes + l] = ElasticCell{cost, 1};
      }
    }
    MarkAroundBand<kLanes, kWidth>(out, lo, hi, steep);
    prevLo = lo;
    prevHi = hi;
    prevFull = hi == (lo + kWidth < n ? lo + kWidth : n);
  }
  // Whether the previous row's marks are written, and the row before it
  // (its bounds and marks).
  bool prevMarked = true;
  bool earlierMarked = true;
  int32_t earlierLo = 0;
  int32_t earlierHi = 0;

  // Rows 1..m-1; row i's band is [centre - 6, centre + 4) with centre =
  // ((i + 1) x ratio + 16) / 256, clipped to [0, n).
  const bool narrow = kWidth < kWindow || WindowProductsFitInt32(m, n);
  int32_t scaled = 2 * ratio + 16;  // (i + 1) x ratio + 16 < 151 x 38400
  for (int32_t i = 1; i < m; ++i, scaled += ratio) {
    const int32_t centre = scaled >> 8;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    for (int l = 0; l < kLanes; ++l) costs[l] = DistanceByOffset.at + RowKey(px[l][i], py[l][i]);
    const int slot = i & 1;
    const bool full = hi == (lo + kWidth < n ? lo + kWidth : n);
    const int32_t delta = lo - prevLo;
    // Known rows in 10-column windows only: in the narrow ones (short
    // samples) their set-up costs more than the tests and marks it saves.
    const bool known = kWidth == kWindow && full && prevFull && delta >= 0 && delta <= 2;
    if (known) {
      if (slot == 0) {
        KnownRowFor<0, false, kLanes, kWidth>(delta, rows, costs, negKeys, lo);
      } else if ((lo & 1) != 0) {
        KnownRowFor<1, true, kLanes, kWidth>(delta, rows, costs, negKeys, lo);
      } else {
        KnownRowFor<1, false, kLanes, kWidth>(delta, rows, costs, negKeys, lo);
      }
    } else {
      // A window reads the marks around the previous band.
      if (!prevMarked) MarkAroundBand<kLanes, kWidth>(rows.Slot(1 - slot), prevLo, prevHi, steep);
      prevMarked = true;
      if (slot == 0) {
        if (narrow) {
          WindowRow<0, false, int32_t, kLanes, kWidth>(rows, costs, negKeys, lo);
        } else {
          WindowRow<0, false, int64_t, kLanes, kWidth>(rows, costs, negKeys, lo);
        }
      } else if ((lo & 1) != 0) {
        if (narrow) {
          WindowRow<1, true, int32_t, kLanes, kWidth>(rows, costs, negKeys, lo);
        } else {
          WindowRow<1, true, int64_t, kLanes, kWidth>(rows, costs, negKeys, lo);
        }
      } else {
        if (narrow) {
          WindowRow<1, false, int32_t, kLanes, kWidth>(rows, costs, negKeys, lo);
        } else {
          WindowRow<1, false, int64_t, kLanes, kWidth>(rows, costs, negKeys, lo);
        }
      }
      MarkAroundBand<kLanes, kWidth>(rows.Slot(slot), lo, hi, steep);
    }
    earlierLo = prevLo;
    earlierHi = prevHi;
    earlierMarked = prevMarked;
    prevLo = lo;
    prevHi = hi;
    prevFull = full;
    prevMarked = !known;
  }
  // The last two rows end with their marks, as if every row had been
  // marked.
  if (!prevMarked) MarkAroundBand<kLanes, kWidth>(rows.Slot((m - 1) & 1), prevLo, prevHi, steep);
  if (m >= 2 && !earlierMarked) MarkAroundBand<kLanes, kWidth>(rows.Slot(m & 1), earlierLo, earlierHi, steep);
  const ElasticCell* last = rows.Slot((m - 1) & 1) + (n - 1) * kLanes;
  for (int l = 0; l < kLanes; ++l) distance[l] = last[l].cost / last[l].length;
}

// WindowDistances of a pair with the window width for n: narrow windows
// (4, 6 or 8 columns) for short samples, where most of a 10-column window
// would lie past the sample. A single alignment (a pair's leftover, or a
// caller's one) keeps the 10-column window, which holds the code size down.
void PairDistances(const int32_t* const* px, const int32_t* const* py, int32_t m, const int32_t* sx,
                   const int32_t* sy, int32_t n, LaneCells<2> rows, int32_t* distance) {
  const int32_t width = n < kWindow - 1 && WindowProductsFitInt32(m, n) ? n <= 4 ? 4 : (n + 1) & ~1 : kWindow;
  switch (width) {
    case 4: return WindowDistances<2, 4>(px, py, m, sx, sy, n, rows, distance);
    case 6: return WindowDistances<2, 6>(px, py, m, sx, sy, n, rows, distance);
    case 8: return WindowDistances<2, 8>(px, py, m, sx, sy, n, rows, distance);
    default: return WindowDistances<2, kWindow>(px, py, m, sx, sy, n, rows, distance);
  }
}

// One alignment in rows of at least 2 x kColumns cells.
int32_t OneDistance(const int32_t* px, const int32_t* py, int32_t m, const int32_t* sx, const int32_t* sy, int32_t n,
                    ElasticCell* cells) {
  int32_t distance;
  WindowDistances<1, kWindow>(&px, &py, m, sx, sy, n, LaneCells<1>{cells}, &distance);
  return distance;
}

}  // namespace

int32_t ElasticDistance(const SegmentSet* prototype, const SegmentSet* sample) {
  ElasticRows rows;
  return ElasticDistance(prototype, sample, &rows);
}

int32_t ElasticDistance(const SegmentSet* prototype, const SegmentSet* sample, ElasticRows* rows) {
  const int32_t m = prototype->endCount;
  const int32_t n = sample->endCount;
  int32_t px[kMaxEndCount], py[kMaxEndCount], sx[kMaxEndCount], sy[kMaxEndCount];
  ReadPoints(prototype, m, px, py);
  ReadPoints(sample, n, sx, sy);
  return ElasticPointDistance(px, py, m, sx, sy, n, rows);
}

int32_t ElasticPointDistance(const int32_t* px, const int32_t* py, int32_t m, const int32_t* sx,
                             const int32_t* sy, int32_t n, ElasticRows* rows) {
  return OneDistance(px, py, m, sx, sy, n, rows->cells);
}

int32_t ElasticPointDistance(const int32_t* px, const int32_t* py, int32_t m, const int32_t* sx,
                             const int32_t* sy, int32_t n, ElasticRowPair* rows) {
  static_assert(sizeof(ElasticRowPair) >= sizeof(ElasticRows), "a pair's rows hold one alignment's");
  return OneDistance(px, py, m, sx, sy, n, rows->cells);
}

void ElasticPointDistancePair(const int32_t* const px[2], const int32_t* const py[2], int32_t m, const int32_t* sx,
                              const int32_t* sy, int32_t n, ElasticRowPair* rows, int32_t distance[2]) {
  PairDistances(px, py, m, sx, sy, n, LaneCells<2>{rows->cells}, distance);
}

}  // namespace orvo
