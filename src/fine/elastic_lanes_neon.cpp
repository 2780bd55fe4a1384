// Elastic distances in NEON lanes (AArch64): the eight lanes as two
// four-lane halves, walking ElasticPointDistance's cells; the local costs are
// read from DistanceTable lane by lane (NEON has no gather), and every
// "keep the cheaper path" choice is the same strict comparison of 32-bit
// cross products, made with a mask.
#include <arm_neon.h>

#include "core/arith_tables.h"
#include "fine/elastic_lanes.h"

namespace orvo {

namespace {

constexpr int32_t kFreshCost = 89101;  // DistanceTable[63][63]

struct Lanes {
  int32x4_t half[2];
};

struct LaneRows {
  Lanes cost[2][kMaxEndCount];
  Lanes length[2][kMaxEndCount];
};

inline Lanes Splat(int32_t v) { return Lanes{{vdupq_n_s32(v), vdupq_n_s32(v)}}; }

inline Lanes Add(const Lanes& a, const Lanes& b) {
  return Lanes{{vaddq_s32(a.half[0], b.half[0]), vaddq_s32(a.half[1], b.half[1])}};
}

inline Lanes Min(const Lanes& a, const Lanes& b) {
  return Lanes{{vminq_s32(a.half[0], b.half[0]), vminq_s32(a.half[1], b.half[1])}};
}

inline int32x4_t Gather(int32x4_t index) {
  const int32_t* table = &DistanceTable[0][0];
  int32x4_t r = vdupq_n_s32(table[vgetq_lane_s32(index, 0)]);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 1)], r, 1);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 2)], r, 2);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 3)], r, 3);
  return r;
}

inline Lanes LocalCost(const Lanes& px, const Lanes& py, int32_t sx, int32_t sy) {
  Lanes out;
  for (int h = 0; h < 2; ++h) {
    const int32x4_t dx = vabdq_s32(px.half[h], vdupq_n_s32(sx));
    const int32x4_t dy = vabdq_s32(py.half[h], vdupq_n_s32(sy));
    out.half[h] = Gather(vaddq_s32(vshlq_n_s32(dx, 6), dy));
  }
  return out;
}

// (cost, length) := the candidate where candidateCost x length < cost x
// candidateLength.
inline void TakeIfCheaper(const Lanes& candidateCost, const Lanes& candidateLength, Lanes* cost, Lanes* length) {
  for (int h = 0; h < 2; ++h) {
    const int32x4_t left = vmulq_s32(candidateCost.half[h], length->half[h]);
    const int32x4_t right = vmulq_s32(cost->half[h], candidateLength.half[h]);
    const uint32x4_t cheaper = vcltq_s32(left, right);
    cost->half[h] = vbslq_s32(cheaper, candidateCost.half[h], cost->half[h]);
    length->half[h] = vbslq_s32(cheaper, candidateLength.half[h], length->half[h]);
  }
}

inline bool DiagonalAllowed(bool oddRow, int32_t j) { return !oddRow || (j & 1) != 0; }

inline Lanes LoadPoints(const int32_t* lanes) { return Lanes{{vld1q_s32(lanes), vld1q_s32(lanes + 4)}}; }

void NextRow(LaneRows* rows, int slot, const Lanes& px, const Lanes& py, const int32_t* sx, const int32_t* sy,
             int32_t lo, int32_t hi, int32_t prevLo, int32_t prevHi) {
  const Lanes* prevCost = rows->cost[1 - slot];
  const Lanes* prevLength = rows->length[1 - slot];
  Lanes* outCost = rows->cost[slot];
  Lanes* outLength = rows->length[slot];
  const bool oddRow = slot == 1;
  const Lanes fresh = Splat(kFreshCost);
  const Lanes one = Splat(1);

  int32_t j = lo;
  Lanes cost = fresh;
  Lanes length = one;
  {
    const Lanes d = LocalCost(px, py, sx[j], sy[j]);
    if (j > prevLo && j <= prevHi && DiagonalAllowed(oddRow, j)) {
      cost = Add(prevCost[j - 1], d);
      length = Add(prevLength[j - 1], one);
    }
    if (j < prevHi) TakeIfCheaper(Add(prevCost[j], d), prevLength[j], &cost, &length);
    outCost[j] = cost;
    outLength[j] = length;
    ++j;
  }
  const int32_t upEnd = prevHi < hi ? prevHi : hi;
  for (; j < upEnd; ++j) {
    const Lanes d = LocalCost(px, py, sx[j], sy[j]);
    Lanes c = fresh;
    Lanes l = one;
    if (DiagonalAllowed(oddRow, j)) {
      c = Add(prevCost[j - 1], d);
      l = Add(prevLength[j - 1], one);
    }
    TakeIfCheaper(Add(prevCost[j], d), prevLength[j], &c, &l);
    TakeIfCheaper(Add(cost, d), length, &c, &l);
    cost = c;
    length = l;
    outCost[j] = cost;
    outLength[j] = length;
  }
  if (j < hi && j == prevHi) {
    const Lanes d = LocalCost(px, py, sx[j], sy[j]);
    Lanes c = fresh;
    Lanes l = one;
    if (DiagonalAllowed(oddRow, j)) {
      c = Add(prevCost[j - 1], d);
      l = Add(prevLength[j - 1], one);
    }
    TakeIfCheaper(Add(cost, d), length, &c, &l);
    cost = c;
    length = l;
    outCost[j] = cost;
    outLength[j] = length;
    ++j;
  }
  for (; j < hi; ++j) {
    const Lanes d = LocalCost(px, py, sx[j], sy[j]);
    Lanes c = fresh;
    Lanes l = one;
    TakeIfCheaper(Add(cost, d), length, &c, &l);
    cost = c;
    length = l;
    outCost[j] = cost;
    outLength[j] = length;
  }
}

}  // namespace

void ElasticLaneDistancesNeon(const LanePoints* prototypes, int32_t m, const int32_t* sx, const int32_t* sy,
                              int32_t n, int32_t* distance) {
  LaneRows rows;
  const int32_t ratio = n * 256 / m;
  const Lanes fresh = Splat(kFreshCost);
  const Lanes one = Splat(1);

  int32_t prevLo;
  int32_t prevHi;
  {
    const int32_t centre = (ratio + 16) / 256;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    const Lanes px = LoadPoints(prototypes->x[0]);
    const Lanes py = LoadPoints(prototypes->y[0]);
    Lanes cost = fresh;
    for (int32_t j = lo; j < hi; ++j) {
      const Lanes d = LocalCost(px, py, sx[j], sy[j]);
      if (j == 0) {
        cost = d;
      } else if (j > lo) {
        cost = Min(Add(cost, d), fresh);
      }
      rows.cost[0][j] = cost;
      rows.length[0][j] = one;
    }
    prevLo = lo;
    prevHi = hi;
  }
  for (int32_t i = 1; i < m; ++i) {
    const int32_t centre = ((i + 1) * ratio + 16) / 256;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    NextRow(&rows, i & 1, LoadPoints(prototypes->x[i]), LoadPoints(prototypes->y[i]), sx, sy, lo, hi, prevLo,
            prevHi);
    prevLo = lo;
    prevHi = hi;
  }
  int32_t cost[kElasticLanes];
  int32_t length[kElasticLanes];
  const Lanes& lastCost = rows.cost[(m - 1) & 1][n - 1];
  const Lanes& lastLength = rows.length[(m - 1) & 1][n - 1];
  vst1q_s32(cost, lastCost.half[0]);
  vst1q_s32(cost + 4, lastCost.half[1]);
  vst1q_s32(length, lastLength.half[0]);
  vst1q_s32(length + 4, lastLength.half[1]);
  for (int l = 0; l < kElasticLanes; ++l) distance[l] = cost[l] / length[l];
}

}  // namespace orvo
