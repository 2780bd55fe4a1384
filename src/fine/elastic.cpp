// The band-limited elastic alignment.
//
// Every row is computed over a window of kWindow columns from its band's
// first column, with no tests per column: the cells around the band carry
// the empty mark (length 0), which reads as "no such predecessor". A
// diagonal step from an empty cell is a fresh start (kFreshCost, length 1),
// and an up or left candidate of length 0 is never cheaper: its cross
// product cost x length < current cost x 0 = 0 fails for every cost >= 0.
#include "fine/elastic.h"

#include "core/arith_tables.h"

namespace orvo {

namespace {

constexpr int32_t kFreshCost = 89101;  // DistanceTable[63][63], the largest entry
constexpr ElasticCell kEmptyCell{0, 0};

// A band holds at most kWindow columns: [centre - 6, centre + 4).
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

// Cell j of a row, with the previous row's cell j - 1 (the diagonal
// predecessor) in (diagonalCost, diagonalLength) and its cell j at `up`;
// (cost, length) is the left neighbour on entry and the cell on return, and
// the diagonal pair moves on to `up` for column j + 1. kDiagonal is false
// for an odd row's even column (no step from a segment's end to the next
// one's start). Predecessors are tried diagonal (or the fresh start), up,
// left.
template <bool kDiagonal, typename Product>
inline void WindowCell(int32_t* diagonalCost, int32_t* diagonalLength, const ElasticCell* __restrict up, int32_t d,
                       int32_t* cost, int32_t* length, ElasticCell* __restrict out) {
  const int32_t upCost = up->cost;
  const int32_t upLength = up->length;
  int32_t c;
  int32_t l;
  if (kDiagonal) {
    c = *diagonalLength != 0 ? *diagonalCost + d : kFreshCost;
    l = *diagonalLength + 1;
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
  *diagonalCost = upCost;
  *diagonalLength = upLength;
  *out = ElasticCell{c, l};
}

// The window [lo, lo + kWindow) of row i >= 1 in slot kSlot = i % 2, the
// previous row in the other slot. `costs` is DistanceByOffset.at + the
// row's key, `negKeys[j]` minus the sample key of column j, so the local
// cost of column j is costs[negKeys[j]]. kLoOdd is lo's parity (it places
// the odd row's refused diagonals). Columns stored at [j + 1].
template <int kSlot, bool kLoOdd, typename Product>
inline void WindowRow(ElasticRows* rows, const int32_t* costs, const int32_t* negKeys, int32_t lo) {
  const ElasticCell* __restrict prev = rows->cells[1 - kSlot] + 1 + lo;
  ElasticCell* __restrict out = rows->cells[kSlot] + 1 + lo;
  const int32_t* keys = negKeys + lo;
  constexpr bool kOddRow = kSlot == 1;
  // Diagonal counts in an even row, and in an odd row for odd columns only.
  constexpr bool kFirst = !kOddRow || kLoOdd;   // columns lo, lo + 2, ...
  constexpr bool kSecond = !kOddRow || !kLoOdd; // columns lo + 1, lo + 3, ...
  int32_t diagonalCost = prev[-1].cost;
  int32_t diagonalLength = prev[-1].length;
  int32_t cost = 0;  // the empty left neighbour of column lo
  int32_t length = 0;
  for (int32_t k = 0; k < kWindow; k += 2) {
    WindowCell<kFirst, Product>(&diagonalCost, &diagonalLength, prev + k, costs[keys[k]], &cost, &length, out + k);
    WindowCell<kSecond, Product>(&diagonalCost, &diagonalLength, prev + k + 1, costs[keys[k + 1]], &cost, &length,
                                 out + k + 1);
  }
}

// Marks the cells around row slot `out`'s band [lo, hi) empty, so that the
// next row reads nothing else: its window [lo', lo' + kWindow) with lo <=
// lo' <= lo + 2 (the centre moves by at most ceil(ratio / 256) <= 2 columns
// a row when ratio <= 512) reads columns lo - 1 .. lo + 11. A clipped band
// leaves scratch cells in its window; those go too, so every cell outside
// the bands is empty or what it held before the call. With a steeper ratio
// every column from hi on is cleared.
inline void MarkAroundBand(ElasticCell* slot, int32_t lo, int32_t hi, bool steep) {
  ElasticCell* out = slot + 1;
  out[lo - 1] = kEmptyCell;
  if (steep) {
    for (int32_t j = hi; j + 1 < ElasticRows::kColumns; ++j) out[j] = kEmptyCell;
  } else if (hi - lo == kWindow) {
    out[hi] = kEmptyCell;
    out[hi + 1] = kEmptyCell;
  } else {
    for (int32_t k = 0; k < kWindow + 2; ++k) out[hi + k] = kEmptyCell;  // hi + 11 <= n + 11
  }
}

// Rows 1..m-1; row i's band is [centre - 6, centre + 4) with centre =
// ((i + 1) x ratio + 16) / 256, clipped to [0, n).
template <typename Product>
void LaterRows(ElasticRows* rows, const int32_t* px, const int32_t* py, int32_t m, const int32_t* negKeys, int32_t n,
               int32_t ratio) {
  const bool steep = ratio > 512;
  int32_t scaled = 2 * ratio + 16;  // (i + 1) x ratio + 16 < 151 x 38400
  for (int32_t i = 1; i < m; ++i, scaled += ratio) {
    const int32_t centre = scaled >> 8;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    const int32_t* costs = DistanceByOffset.at + RowKey(px[i], py[i]);
    if ((i & 1) == 0) {
      WindowRow<0, false, Product>(rows, costs, negKeys, lo);
      MarkAroundBand(rows->cells[0], lo, hi, steep);
    } else {
      if ((lo & 1) != 0) {
        WindowRow<1, true, Product>(rows, costs, negKeys, lo);
      } else {
        WindowRow<1, false, Product>(rows, costs, negKeys, lo);
      }
      MarkAroundBand(rows->cells[1], lo, hi, steep);
    }
  }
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
  static_assert(ElasticRows::kColumns >= kMaxEndCount + 13 && kMaxEndCount >= kWindow, "row room");
  const int32_t ratio = n * 256 / m;  // slope of the diagonal, 8.8 fixed point
  // Windows reach column max(9, n + 3) at most.
  int32_t negKeys[kMaxEndCount + 4];
  for (int32_t j = 0; j < n; ++j) negKeys[j] = -SampleKey(sx[j], sy[j]);
  for (int32_t j = n; j < n + 4 || j < kWindow; ++j) negKeys[j] = 0;

  // Row 0 has only left neighbours, and every length is 1: a cell keeps the
  // smaller of kFreshCost and left + d. Column 0 starts the path.
  {
    const int32_t centre = (ratio + 16) / 256;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    const int32_t* costs = DistanceByOffset.at + RowKey(px[0], py[0]);
    ElasticCell* out = rows->cells[0] + 1;
    int32_t cost = lo == 0 ? costs[negKeys[0]] : kFreshCost;
    out[lo] = ElasticCell{cost, 1};
    for (int32_t j = lo + 1; j < lo + kWindow; ++j) {
      const int32_t next = cost + costs[negKeys[j]];
      cost = next < kFreshCost ? next : kFreshCost;
      out[j] = ElasticCell{cost, 1};
    }
    MarkAroundBand(rows->cells[0], lo, hi, ratio > 512);
  }
  if (WindowProductsFitInt32(m, n)) {
    LaterRows<int32_t>(rows, px, py, m, negKeys, n, ratio);
  } else {
    LaterRows<int64_t>(rows, px, py, m, negKeys, n, ratio);
  }
  const ElasticCell& last = rows->At(m - 1, n - 1);
  return last.cost / last.length;
}

}  // namespace orvo
