// Elastic distances in NEON lanes (AArch64): the shared lane walk over a
// pair of four-lane registers, or over one for calls that fill at most four
// lanes. The local costs are read from DistanceTable lane by lane (NEON has
// no gather) at |dx| x 64 + |dy|, both offsets from one 16-bit subtraction
// of the point keys, and every "keep the cheaper path" choice is the same
// strict comparison of 32-bit cross products, made with a mask.
#include <arm_neon.h>

#include "core/arith_tables.h"
#include "fine/elastic_lanes_walk.h"

namespace orvo {

namespace {

inline int32x4_t Gather(int32x4_t index) {
  const int32_t* table = &DistanceTable[0][0];
  int32x4_t r = vdupq_n_s32(table[vgetq_lane_s32(index, 0)]);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 1)], r, 1);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 2)], r, 2);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 3)], r, 3);
  return r;
}

// The lane operations on one four-lane register; `first` is the number of
// the register's first lane.
struct Quad {
  static int32x4_t Active(int32_t lanes, int32_t first) {
    static const int32_t kLane[4] = {0, 1, 2, 3};
    return vreinterpretq_s32_u32(vcgtq_s32(vdupq_n_s32(lanes - first), vld1q_s32(kLane)));
  }
  static int32x4_t PointKeys(int32x4_t bits, bool end) {
    const int32x4_t v = end ? vshrq_n_s32(bits, 12) : bits;  // x in bits 0..5, y in 6..11
    return vorrq_s32(vandq_s32(v, vdupq_n_s32(63)), vandq_s32(vshlq_n_s32(v, 10), vdupq_n_s32(63 << 16)));
  }
  // Every lane is read: a lane not in use holds some key of 0..63 halves.
  static int32x4_t LocalCost(int32x4_t rowKey, int32_t sampleKey) {
    const int16x8_t sample = vreinterpretq_s16_s32(vdupq_n_s32(sampleKey));
    const uint32x4_t offsets = vreinterpretq_u32_s16(vabsq_s16(vsubq_s16(vreinterpretq_s16_s32(rowKey), sample)));
    const uint32x4_t index = vaddq_u32(vshlq_n_u32(vandq_u32(offsets, vdupq_n_u32(0xFFFF)), 6), vshrq_n_u32(offsets, 16));
    return Gather(vreinterpretq_s32_u32(index));
  }
  static void TakeIfCheaper(int32x4_t candidateCost, int32x4_t candidateLength, int32x4_t* cost, int32x4_t* length) {
    const int32x4_t left = vmulq_s32(candidateCost, *length);
    const int32x4_t right = vmulq_s32(*cost, candidateLength);
    const uint32x4_t cheaper = vcltq_s32(left, right);
    *cost = vbslq_s32(cheaper, candidateCost, *cost);
    *length = vbslq_s32(cheaper, candidateLength, *length);
  }
};

struct NeonHalfLanes {
  using Prototypes = const LaneSegments;
  using Row = int32x4_t;  // the PointKeys of a row
  using Column = int32_t;  // the PointKey of the sample point
  static int32x4_t Splat(int32_t v) { return vdupq_n_s32(v); }
  static int32x4_t Load(const int32_t* lanes) { return vld1q_s32(lanes); }
  static void Store(int32_t* lanes, int32x4_t v) { vst1q_s32(lanes, v); }
  static int32x4_t Add(int32x4_t a, int32x4_t b) { return vaddq_s32(a, b); }
  static int32x4_t Min(int32x4_t a, int32x4_t b) { return vminq_s32(a, b); }
  static int32x4_t Active(int32_t lanes) { return Quad::Active(lanes, 0); }
  static Row RowOf(const Prototypes& p, int32_t i) {
    return Quad::PointKeys(vld1q_s32(p.bits[i >> 1]), (i & 1) != 0);
  }
  static int32x4_t LocalCost(int32x4_t rowKey, int32_t sampleKey, int32x4_t /*active*/) {
    return Quad::LocalCost(rowKey, sampleKey);
  }
  static void TakeIfCheaper(int32x4_t candidateCost, int32x4_t candidateLength, int32x4_t* cost, int32x4_t* length) {
    Quad::TakeIfCheaper(candidateCost, candidateLength, cost, length);
  }
};

struct Pair {
  int32x4_t half[2];
};

struct NeonLanes {
  using Prototypes = const LaneSegments;
  using Row = Pair;
  using Column = int32_t;
  static Pair Splat(int32_t v) { return Pair{{vdupq_n_s32(v), vdupq_n_s32(v)}}; }
  static Pair Load(const int32_t* lanes) { return Pair{{vld1q_s32(lanes), vld1q_s32(lanes + 4)}}; }
  static void Store(int32_t* lanes, const Pair& v) {
    vst1q_s32(lanes, v.half[0]);
    vst1q_s32(lanes + 4, v.half[1]);
  }
  static Pair Add(const Pair& a, const Pair& b) {
    return Pair{{vaddq_s32(a.half[0], b.half[0]), vaddq_s32(a.half[1], b.half[1])}};
  }
  static Pair Min(const Pair& a, const Pair& b) {
    return Pair{{vminq_s32(a.half[0], b.half[0]), vminq_s32(a.half[1], b.half[1])}};
  }
  static Pair Active(int32_t lanes) { return Pair{{Quad::Active(lanes, 0), Quad::Active(lanes, 4)}}; }
  static Row RowOf(const Prototypes& p, int32_t i) {
    const bool end = (i & 1) != 0;
    return Pair{{Quad::PointKeys(vld1q_s32(p.bits[i >> 1]), end), Quad::PointKeys(vld1q_s32(p.bits[i >> 1] + 4), end)}};
  }
  static Pair LocalCost(const Pair& rowKey, int32_t sampleKey, const Pair& /*active*/) {
    return Pair{{Quad::LocalCost(rowKey.half[0], sampleKey), Quad::LocalCost(rowKey.half[1], sampleKey)}};
  }
  static void TakeIfCheaper(const Pair& candidateCost, const Pair& candidateLength, Pair* cost, Pair* length) {
    for (int h = 0; h < 2; ++h)
      Quad::TakeIfCheaper(candidateCost.half[h], candidateLength.half[h], &cost->half[h], &length->half[h]);
  }
};

}  // namespace

void ElasticLaneDistancesNeon(const LaneSegments* prototypes, int32_t lanes, int32_t m, const int32_t* sampleKey,
                              int32_t n, int32_t* distance) {
  if (lanes <= 4) {
    lanes::Distances<NeonHalfLanes, int32x4_t>(prototypes, lanes, m, sampleKey, n, distance);
  } else {
    lanes::Distances<NeonLanes, Pair>(prototypes, lanes, m, sampleKey, n, distance);
  }
}

}  // namespace orvo
