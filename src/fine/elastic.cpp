// The band-limited elastic alignment.
#include "fine/elastic.h"

#include "core/arith_tables.h"

namespace orvo {

namespace {

constexpr int32_t kFreshCost = 89101;  // DistanceTable[63][63], the largest entry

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
// offsets (x - sx, y - sy) in -63..63.
inline int32_t SampleKey(int32_t sx, int32_t sy) { return sx * 128 + sy; }
inline int32_t RowKey(int32_t x, int32_t y) { return (x + 63) * 128 + y + 63; }
inline int32_t LocalCost(int32_t rowKey, int32_t sampleKey) { return DistanceByOffset.at[rowKey - sampleKey]; }

// Replaces (cost, length) by the candidate when the candidate's average cost
// is strictly smaller, comparing the cross products in Product. The cost of
// a cell is the sum of one local cost (at most 89101) per cell on its path,
// so below (m + n - 1) x 89101 < 300 x 89101, and its length is 1 + the
// diagonal steps, at most min(m, n) <= 150: int64_t holds every product;
// int32_t holds them when (m + n - 1) x min(m, n) x 89101 < 2^31 (see
// ElasticProductsFitInt32), and then decides the same. Written as selects (conditional
// moves): the outcome is data dependent and would defeat branch prediction.
template <typename Product>
inline void TakeIfCheaper(int32_t candidateCost, int32_t candidateLength, int32_t* cost, int32_t* length) {
  const bool cheaper = static_cast<Product>(candidateCost) * *length < static_cast<Product>(*cost) * candidateLength;
  *cost = cheaper ? candidateCost : *cost;
  *length = cheaper ? candidateLength : *length;
}

// A column j with all three neighbours in the band, kDiagonal telling
// whether the diagonal counts; (cost, length) is the left neighbour on entry
// and the cell on return.
template <bool kDiagonal, typename Product>
inline void InnerCell(const ElasticCell* prev, ElasticCell* out, int32_t j, int32_t d, int32_t* cost,
                      int32_t* length) {
  int32_t c = kDiagonal ? prev[j - 1].cost + d : kFreshCost;
  int32_t l = kDiagonal ? prev[j - 1].length + 1 : 1;
  TakeIfCheaper<Product>(prev[j].cost + d, prev[j].length, &c, &l);
  TakeIfCheaper<Product>(*cost + d, *length, &c, &l);
  *cost = c;
  *length = l;
  out[j] = ElasticCell{c, l};
}

// The band rows of a row i >= 1 in slot kSlot = i % 2, from the previous
// row's band [prevLo, prevHi). Bands only move right (lo >= prevLo,
// hi >= prevHi), so a column j of the band has its predecessors at
//   diagonal (i - 1, j - 1): prevLo < j <= prevHi, and in an odd row only
//            for odd j (no step from a segment's end to the next one's start),
//   up       (i - 1, j):     j < prevHi,
//   left     (i, j - 1):     j > lo,
// tried in that order; a cell without a diagonal starts from kFreshCost.
template <int kSlot, typename Product>
inline void NextRow(ElasticRows* rows, int32_t key, const int32_t* sk, int32_t lo, int32_t hi, int32_t prevLo, int32_t prevHi) {
  const ElasticCell* prev = rows->cells[1 - kSlot];
  ElasticCell* out = rows->cells[kSlot];
  constexpr bool kOddRow = kSlot == 1;

  // Column lo: no left neighbour.
  int32_t j = lo;
  int32_t cost = kFreshCost;
  int32_t length = 1;
  {
    const int32_t d = LocalCost(key, sk[j]);
    if (j > prevLo && j <= prevHi && (!kOddRow || (j & 1) != 0)) {
      cost = prev[j - 1].cost + d;
      length = prev[j - 1].length + 1;
    }
    if (j < prevHi) TakeIfCheaper<Product>(prev[j].cost + d, prev[j].length, &cost, &length);
    out[j] = ElasticCell{cost, length};
    ++j;
  }
  // Columns with all three neighbours. In an odd row the diagonal counts
  // for odd columns only: the columns go in (even, odd) pairs there, so the
  // parity costs no test.
  const int32_t upEnd = prevHi < hi ? prevHi : hi;
  if (kOddRow) {
    if (j < upEnd && (j & 1) != 0) {
      InnerCell<true, Product>(prev, out, j, LocalCost(key, sk[j]), &cost, &length);
      ++j;
    }
    for (; j + 1 < upEnd; j += 2) {
      InnerCell<false, Product>(prev, out, j, LocalCost(key, sk[j]), &cost, &length);
      InnerCell<true, Product>(prev, out, j + 1, LocalCost(key, sk[j + 1]), &cost, &length);
    }
    if (j < upEnd) {
      InnerCell<false, Product>(prev, out, j, LocalCost(key, sk[j]), &cost, &length);
      ++j;
    }
  } else {
    for (; j < upEnd; ++j) InnerCell<true, Product>(prev, out, j, LocalCost(key, sk[j]), &cost, &length);
  }
  // Column prevHi: diagonal and left, no up.
  if (j < hi && j == prevHi) {
    const int32_t d = LocalCost(key, sk[j]);
    int32_t c = kFreshCost;
    int32_t l = 1;
    if (!kOddRow || (j & 1) != 0) {
      c = prev[j - 1].cost + d;
      l = prev[j - 1].length + 1;
    }
    TakeIfCheaper<Product>(cost + d, length, &c, &l);
    cost = c;
    length = l;
    out[j] = ElasticCell{cost, length};
    ++j;
  }
  // Columns past the previous band: left only.
  for (; j < hi; ++j) {
    const int32_t d = LocalCost(key, sk[j]);
    int32_t c = kFreshCost;
    int32_t l = 1;
    TakeIfCheaper<Product>(cost + d, length, &c, &l);
    cost = c;
    length = l;
    out[j] = ElasticCell{cost, length};
  }
}

// Rows 1..m-1, after row 0 covered [prevLo, prevHi).
template <typename Product>
void LaterRows(ElasticRows* rows, const int32_t* px, const int32_t* py, int32_t m, const int32_t* sk, int32_t n, int32_t ratio, int32_t prevLo, int32_t prevHi) {
  for (int32_t i = 1; i < m; ++i) {
    const int32_t centre = ((i + 1) * ratio + 16) / 256;  // (i + 1) x ratio < 151 x 38400
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    if ((i & 1) != 0) {
      NextRow<1, Product>(rows, RowKey(px[i], py[i]), sk, lo, hi, prevLo, prevHi);
    } else {
      NextRow<0, Product>(rows, RowKey(px[i], py[i]), sk, lo, hi, prevLo, prevHi);
    }
    prevLo = lo;
    prevHi = hi;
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
  const int32_t ratio = n * 256 / m;  // slope of the diagonal, 8.8 fixed point
  int32_t sk[kMaxEndCount];
  for (int32_t j = 0; j < n; ++j) sk[j] = SampleKey(sx[j], sy[j]);

  // Row 0 has only left neighbours, and every length is 1: a cell keeps the
  // smaller of kFreshCost and left + d. Column 0 starts the path.
  int32_t prevLo;
  int32_t prevHi;
  {
    const int32_t centre = (ratio + 16) / 256;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    const int32_t key = RowKey(px[0], py[0]);
    int32_t cost = kFreshCost;
    for (int32_t j = lo; j < hi; ++j) {
      const int32_t d = LocalCost(key, sk[j]);
      if (j == 0) {
        cost = d;
      } else if (j > lo) {
        cost = cost + d < kFreshCost ? cost + d : kFreshCost;
      }
      rows->cells[0][j] = ElasticCell{cost, 1};
    }
    prevLo = lo;
    prevHi = hi;
  }
  if (ElasticProductsFitInt32(m, n)) {
    LaterRows<int32_t>(rows, px, py, m, sk, n, ratio, prevLo, prevHi);
  } else {
    LaterRows<int64_t>(rows, px, py, m, sk, n, ratio, prevLo, prevHi);
  }
  const ElasticCell& last = rows->cells[(m - 1) & 1][n - 1];
  return last.cost / last.length;
}

}  // namespace orvo
