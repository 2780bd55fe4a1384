// The band-limited elastic alignment.
//
// Every row is computed from its band's first column on, over the band (a
// window of at most kWindow columns), with no tests of predecessors per
// column: the cells around the band carry the empty mark (length 0), which
// reads as "no such predecessor". A diagonal step from an empty cell is a
// fresh start (kFreshCost, length 1), and an up or left candidate of length
// 0 is never cheaper: its cross product cost x length < current cost x 0 =
// 0 fails for every cost >= 0.
//
// Most rows of a long sample lie in a known band: the row's band and the
// previous row's are each their 10-column window cut at n, at most two
// columns apart. Those rows (KnownRow) take each cell's predecessors from
// the band bounds, with no marks to read or write, over the whole window
// (the cells past n are never read by band cells); the marks the next
// window row or the caller needs are written when it comes to that. Every
// cell is handled as one 64-bit word (CellWord).
#include "fine/elastic.h"

#include <cstddef>
#include <cstring>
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

// A cell as one word: length in the high half, cost in the low half, so
// that adding a local cost is one addition and a cell moves in one piece.
// For two such words a (cost ca, length la) and b, a x lb - b x la = ca x lb
// - cb x la (the length products cancel); with costs below 2^32 and
// lengths at most 151 neither product reaches 2^47, so comparing a x lb
// with b x la compares the average costs exactly.
// Where the byte order makes a cell's memory that word (cost first, in the
// low half), a cell moves as one 8-byte copy.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
static_assert(sizeof(ElasticCell) == 8 && offsetof(ElasticCell, length) == 4, "a cell is its word");
inline uint64_t CellWord(const ElasticCell* cell) {
  uint64_t word;
  std::memcpy(&word, cell, sizeof word);
  return word;
}
inline void PutCellWord(ElasticCell* cell, uint64_t word) { std::memcpy(cell, &word, sizeof word); }
#else
inline uint64_t CellWord(const ElasticCell* cell) {
  return static_cast<uint64_t>(static_cast<uint32_t>(cell->length)) << 32 | static_cast<uint32_t>(cell->cost);
}
inline void PutCellWord(ElasticCell* cell, uint64_t word) {
  cell->cost = static_cast<int32_t>(static_cast<uint32_t>(word));
  cell->length = static_cast<int32_t>(word >> 32);
}
#endif
constexpr uint64_t kLengthOne = uint64_t{1} << 32;
constexpr uint64_t kFreshWord = kLengthOne | kFreshCost;

// Every cell a window computes - band cells and the scratch cells past a
// clipped band alike - is reached by a monotone path of local costs (at
// most 89101 each, a fresh start counting 89101) from row 0: in row i <= m
// - 1 and column j <= max(9, n + 3) (a band starts at most at n - 6), so
// its cost is below (m + max(9, n + 3)) x 89101 <= 303 x 89101 < 2^25 and
// its length, 1 + the diagonal steps, at most m: as a cell word (below) its
// cost never carries into the length, and the word comparisons are exact.
// An empty mark is the word 0: as an up or left candidate (length 0) it is
// never cheaper, since candidate x bestLength < best x 0 = 0 fails.

// Cell j of a window row, one lane: the previous row's cells j - 1 (the
// diagonal predecessor) and j at `up - kStride` and `up`; `left` and
// `leftLength` are the left neighbour on entry and the cell on return, and
// `diagonal`/`diagonalLength` this cell's diagonal on entry and the next
// cell's (the up cell) on return. kDiagonal is false for an odd row's even
// column (no step from a segment's end to the next one's start).
// Predecessors are tried diagonal (or the fresh start), up, left.
template <bool kDiagonal>
[[gnu::always_inline]] inline void WindowCell(const ElasticCell* __restrict up, uint32_t d, uint64_t* left,
                                              uint64_t* leftLength, uint64_t* diagonal, uint64_t* diagonalLength,
                                              ElasticCell* __restrict out) {
  uint64_t best = kFreshWord;
  uint64_t bestLength = 1;
  if (kDiagonal) {
    // From an empty diagonal a fresh start; its length + 1 is 1 either way.
    best = *diagonalLength != 0 ? *diagonal + d + kLengthOne : kFreshWord;
    bestLength = *diagonalLength + 1;
  }
  const uint64_t word = CellWord(up);
  const uint64_t length = static_cast<uint32_t>(up->length);
  const uint64_t candidate = word + d;
  const bool upCheaper = candidate * bestLength < best * length;
  best = upCheaper ? candidate : best;
  bestLength = upCheaper ? length : bestLength;
  *diagonal = word;
  *diagonalLength = length;
  const uint64_t fromLeft = *left + d;
  const bool leftCheaper = fromLeft * bestLength < best * *leftLength;
  best = leftCheaper ? fromLeft : best;
  bestLength = leftCheaper ? *leftLength : bestLength;
  *left = best;
  *leftLength = bestLength;
  PutCellWord(out, best);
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
// (it places the odd row's refused diagonals). The lanes go column by
// column side by side (see KnownColumns). Only the band's `width`
// (1..kWidth) columns are computed: the window's cells past a clipped band
// would be scratch, which MarkAroundBand clears right after.
template <int kSlot, bool kLoOdd, int kLanes, int kWidth>
inline void WindowRow(LaneCells<kLanes> rows, const int32_t* const* costs, const int32_t* negKeys, int32_t lo,
                      int32_t width) {
  const ElasticCell* __restrict prev = rows.Slot(1 - kSlot) + lo * kLanes;
  ElasticCell* __restrict out = rows.Slot(kSlot) + lo * kLanes;
  const int32_t* keys = negKeys + lo;
  constexpr bool kOddRow = kSlot == 1;
  // Diagonal counts in an even row, and in an odd row for odd columns only.
  constexpr bool kFirst = !kOddRow || kLoOdd;   // columns lo, lo + 2, ...
  constexpr bool kSecond = !kOddRow || !kLoOdd; // columns lo + 1, lo + 3, ...
  const int32_t* rowCosts[kLanes];
  uint64_t left[kLanes];
  uint64_t leftLength[kLanes];
  uint64_t diagonal[kLanes];
  uint64_t diagonalLength[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    rowCosts[l] = costs[l];
    left[l] = 0;  // the empty left neighbour of column lo
    leftLength[l] = 0;
    diagonal[l] = CellWord(prev - kLanes + l);
    diagonalLength[l] = static_cast<uint32_t>(prev[l - kLanes].length);
  }
#pragma GCC unroll 10
  for (int32_t k = 0; k < kWidth; k += 2) {
    if (k >= width) break;
    const int32_t key0 = keys[k];
    for (int l = 0; l < kLanes; ++l) {
      WindowCell<kFirst>(prev + k * kLanes + l, static_cast<uint32_t>(rowCosts[l][key0]), &left[l], &leftLength[l],
                         &diagonal[l], &diagonalLength[l], out + k * kLanes + l);
    }
    if (k + 1 >= width) break;
    const int32_t key1 = keys[k + 1];
    for (int l = 0; l < kLanes; ++l) {
      WindowCell<kSecond>(prev + (k + 1) * kLanes + l, static_cast<uint32_t>(rowCosts[l][key1]), &left[l],
                          &leftLength[l], &diagonal[l], &diagonalLength[l], out + (k + 1) * kLanes + l);
    }
  }
}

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
// cheaper on average. The up cell's length is read by a load of its own
// rather than taken out of its word, one instruction instead of two.
template <bool kDiagonal, bool kUp, bool kLeft>
[[gnu::always_inline]] inline void KnownCell(const ElasticCell* __restrict up, uint32_t d, KnownLane* lane, ElasticCell* __restrict out) {
  uint64_t best = kFreshWord;
  uint64_t bestLength = 1;
  if (kDiagonal) {
    best = lane->diagonal + d + kLengthOne;
    bestLength = lane->diagonalLength + 1;
  }
  if (kUp) {
    const uint64_t word = CellWord(up);
    const uint64_t length = static_cast<uint32_t>(up->length);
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

// Window column k of a row in a known band (KnownRow), every lane: lane
// l's local cost at rowCosts[l][keys[k]].
template <int kK, int kSlot, bool kLoOdd, int kLanes, int kWidth, int kDelta>
[[gnu::always_inline]] inline void KnownColumn(const ElasticCell* __restrict prev, ElasticCell* __restrict out,
                                               const int32_t* const* rowCosts, const int32_t* keys, KnownLane* lanes) {
  constexpr bool kOddRow = kSlot == 1;
  constexpr bool kOddColumn = ((kK & 1) != 0) != kLoOdd;
  constexpr bool kDiagonal = (kK >= 1 || kDelta >= 1) && kK - 1 + kDelta < kWidth && (!kOddRow || kOddColumn);
  constexpr bool kUp = kK + kDelta < kWidth;
  const int32_t key = keys[kK];
  for (int l = 0; l < kLanes; ++l) {
    KnownCell<kDiagonal, kUp, (kK >= 1)>(prev + kK * kLanes + l, static_cast<uint32_t>(rowCosts[l][key]), &lanes[l],
                                         out + kK * kLanes + l);
  }
}

// The lanes column by column side by side: each lane's row is one
// dependency chain through its left neighbours (a comparison's
// multiplications wait for the cell before), and the chains of the lanes
// overlap. (Each lane along its whole row in turn takes fewer instructions,
// every lane's state then fitting the registers, but is slower: the
// processor cannot overlap whole chains.)
template <int kSlot, bool kLoOdd, int kLanes, int kWidth, int kDelta, int... kKs>
inline void KnownColumns(const ElasticCell* prev, ElasticCell* out, const int32_t* const* costs, const int32_t* keys,
                         std::integer_sequence<int, kKs...>) {
  KnownLane lanes[kLanes];
  const int32_t* rowCosts[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    // The diagonal of column lo, read only when kDelta >= 1 (then inside
    // the previous band).
    const uint64_t word = kDelta >= 1 ? CellWord(prev - kLanes + l) : 0;
    lanes[l] = KnownLane{0, 0, word, word >> 32};
    rowCosts[l] = costs[l];
  }
  (KnownColumn<kKs, kSlot, kLoOdd, kLanes, kWidth, kDelta>(prev, out, rowCosts, keys, lanes), ...);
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
// so in its window).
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
      for (int32_t j = lo + 1; j < hi; ++j) {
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
        WindowRow<0, false, kLanes, kWidth>(rows, costs, negKeys, lo, hi - lo);
      } else if ((lo & 1) != 0) {
        WindowRow<1, true, kLanes, kWidth>(rows, costs, negKeys, lo, hi - lo);
      } else {
        WindowRow<1, false, kLanes, kWidth>(rows, costs, negKeys, lo, hi - lo);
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
  const int32_t width = n < kWindow - 1 ? n <= 4 ? 4 : (n + 1) & ~1 : kWindow;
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
