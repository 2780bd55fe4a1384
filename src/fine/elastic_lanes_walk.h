// The walk of the lane kernels of the elastic distance, written once over a
// vector type: the cells, the band and the order of the choices are those of
// ElasticPointDistance, applied to every lane at once. Each vector kernel
// file (*_avx2.cpp, *_neon.cpp) supplies `Lanes`, a struct of static
// functions over its register type V holding the first kWidth (at most
// kElasticLanes) int32 lanes of LaneSegments:
//   V Splat(int32_t)                        every lane the value
//   V Load(const int32_t* lanes)            kWidth values
//   void Store(int32_t* lanes, V)
//   V Add(V, V), V Min(V, V)
//   V Active(int32_t lanes)                 a mask of the first `lanes` lanes
//   Prototypes                              the lanes' prototypes as the
//       kernel holds them
//   Row                                     what the kernel keeps of a
//       row's prototype points
//   Row RowOf(Prototypes&, int32_t i)       row i: each lane's point i (the
//       walk asks for rows 0, 1, ..., m - 1 in that order)
//   Column                                  what the kernel keeps of a
//       sample point (sx, sy): the walk reads one per column
//   V LocalCost(const Row& row, Column column, V active)
//       DistanceTable[|x - sx|][|y - sy|] in each active lane, for the
//       row key PointKeys made of the lane's (x, y) and the column of the
//       sample's (sx, sy); anything in the others (PointKeys keeps every
//       key's coordinates in 0..63, so no lane indexes past the table)
//   void TakeIfCheaper(V candidateCost, V candidateLength, V* cost, V* length)
//       the candidate where candidateCost x length < cost x candidateLength
//       (32-bit products: the caller has checked LanesFit)
// Included only by the vector kernel files.
#ifndef ORVO_FINE_ELASTIC_LANES_WALK_H
#define ORVO_FINE_ELASTIC_LANES_WALK_H

#include <cstdint>

#include "fine/elastic_lanes.h"

namespace orvo {
namespace lanes {

inline constexpr int32_t kFreshCost = 89101;  // DistanceTable[63][63]

template <typename V>
struct Rows {
  V cost[2][kMaxEndCount];
  V length[2][kMaxEndCount];
};

inline bool DiagonalAllowed(bool oddRow, int32_t j) { return !oddRow || (j & 1) != 0; }

// Column j with all three neighbours, kDiagonal telling whether its diagonal
// counts; (cost, length) is the left neighbour on entry and the cell on
// return.
template <bool kDiagonal, typename L, typename V>
inline void InnerCell(const V* prevCost, const V* prevLength, V* outCost, V* outLength, int32_t j, V d, V* cost,
                      V* length) {
  V c = L::Splat(kFreshCost);
  V l = L::Splat(1);
  if (kDiagonal) {
    c = L::Add(prevCost[j - 1], d);
    l = L::Add(prevLength[j - 1], L::Splat(1));
  }
  L::TakeIfCheaper(L::Add(prevCost[j], d), prevLength[j], &c, &l);
  L::TakeIfCheaper(L::Add(*cost, d), *length, &c, &l);
  *cost = c;
  *length = l;
  outCost[j] = c;
  outLength[j] = l;
}

// Row i >= 1 in slot i % 2 (kOddRow: i odd) from the previous row's band
// [prevLo, prevHi); the column ranges of the portable kernel.
template <bool kOddRow, typename L, typename V>
void NextRow(Rows<V>* rows, typename L::Row key, V active, const typename L::Column* sampleKey, int32_t lo, int32_t hi, int32_t prevLo,
             int32_t prevHi) {
  constexpr int kSlot = kOddRow ? 1 : 0;
  const V* prevCost = rows->cost[1 - kSlot];
  const V* prevLength = rows->length[1 - kSlot];
  V* outCost = rows->cost[kSlot];
  V* outLength = rows->length[kSlot];
  const bool oddRow = kOddRow;
  const V fresh = L::Splat(kFreshCost);
  const V one = L::Splat(1);

  // Column lo: no left neighbour.
  int32_t j = lo;
  V cost = fresh;
  V length = one;
  {
    const V d = L::LocalCost(key, sampleKey[j], active);
    if (j > prevLo && j <= prevHi && DiagonalAllowed(oddRow, j)) {
      cost = L::Add(prevCost[j - 1], d);
      length = L::Add(prevLength[j - 1], one);
    }
    if (j < prevHi) L::TakeIfCheaper(L::Add(prevCost[j], d), prevLength[j], &cost, &length);
    outCost[j] = cost;
    outLength[j] = length;
    ++j;
  }
  // Columns with all three neighbours, in (even, odd) pairs: the diagonal
  // counts in an even row always, in an odd row for the odd column only.
  const int32_t upEnd = prevHi < hi ? prevHi : hi;
  if (j < upEnd && (j & 1) != 0) {
    InnerCell<true, L>(prevCost, prevLength, outCost, outLength, j, L::LocalCost(key, sampleKey[j], active), &cost,
                       &length);
    ++j;
  }
  for (; j + 1 < upEnd; j += 2) {
    InnerCell<!kOddRow, L>(prevCost, prevLength, outCost, outLength, j, L::LocalCost(key, sampleKey[j], active),
                           &cost, &length);
    InnerCell<true, L>(prevCost, prevLength, outCost, outLength, j + 1,
                       L::LocalCost(key, sampleKey[j + 1], active), &cost, &length);
  }
  if (j < upEnd) {
    InnerCell<!kOddRow, L>(prevCost, prevLength, outCost, outLength, j, L::LocalCost(key, sampleKey[j], active),
                           &cost, &length);
    ++j;
  }
  // Column prevHi: diagonal and left; then the columns past the previous
  // band: left only.
  for (; j < hi; ++j) {
    const V d = L::LocalCost(key, sampleKey[j], active);
    V c = fresh;
    V l = one;
    if (j == prevHi && DiagonalAllowed(oddRow, j)) {
      c = L::Add(prevCost[j - 1], d);
      l = L::Add(prevLength[j - 1], one);
    }
    L::TakeIfCheaper(L::Add(cost, d), length, &c, &l);
    cost = c;
    length = l;
    outCost[j] = cost;
    outLength[j] = length;
  }
}

// distance[l] = ElasticPointDistance(lane l's points, m, sx, sy, n) for l <
// lanes <= kWidth, sampleKey[j] the column of sample point j.
template <typename L, typename V>
void Distances(typename L::Prototypes* prototypes, int32_t lanes, int32_t m, const typename L::Column* sampleKey,
               int32_t n, int32_t* distance) {
  Rows<V> rows;
  const V active = L::Active(lanes);
  const int32_t ratio = n * 256 / m;
  const V fresh = L::Splat(kFreshCost);
  const V one = L::Splat(1);

  // Row 0: only left neighbours, every length 1.
  int32_t prevLo;
  int32_t prevHi;
  {
    const int32_t centre = (ratio + 16) / 256;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    const typename L::Row key = L::RowOf(*prototypes, 0);
    V cost = fresh;
    for (int32_t j = lo; j < hi; ++j) {
      const V d = L::LocalCost(key, sampleKey[j], active);
      if (j == 0) {
        cost = d;
      } else if (j > lo) {
        cost = L::Min(L::Add(cost, d), fresh);
      }
      rows.cost[0][j] = cost;
      rows.length[0][j] = one;
    }
    prevLo = lo;
    prevHi = hi;
  }
  // Row i's centre ((i + 1) x ratio + 16) / 256, of a sum that is never
  // negative, kept as the sum and shifted.
  int32_t scaled = 2 * ratio + 16;
  for (int32_t i = 1; i < m; ++i, scaled += ratio) {
    const int32_t centre = scaled >> 8;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    const typename L::Row key = L::RowOf(*prototypes, i);
    if ((i & 1) != 0) {
      NextRow<true, L, V>(&rows, key, active, sampleKey, lo, hi, prevLo, prevHi);
    } else {
      NextRow<false, L, V>(&rows, key, active, sampleKey, lo, hi, prevLo, prevHi);
    }
    prevLo = lo;
    prevHi = hi;
  }
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(int32_t));
  int32_t cost[kWidth];
  int32_t length[kWidth];
  L::Store(cost, rows.cost[(m - 1) & 1][n - 1]);
  L::Store(length, rows.length[(m - 1) & 1][n - 1]);
  for (int l = 0; l < lanes; ++l) distance[l] = cost[l] / length[l];
}

}  // namespace lanes
}  // namespace orvo

#endif  // ORVO_FINE_ELASTIC_LANES_WALK_H
