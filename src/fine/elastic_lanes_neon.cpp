// Elastic distances in NEON lanes (AArch64): the shared lane walk over a
// pair of four-lane registers. The local costs are read from DistanceTable
// lane by lane (NEON has no gather) at |dx| x 64 + |dy|, both offsets from
// one 16-bit subtraction of the point keys, and every "keep the cheaper
// path" choice is the same strict comparison of 32-bit cross products, made
// with a mask.
#include <arm_neon.h>

#include "core/arith_tables.h"
#include "fine/elastic_lanes_walk.h"

namespace orvo {

namespace {

struct Pair {
  int32x4_t half[2];
};

inline int32x4_t Gather(int32x4_t index) {
  const int32_t* table = &DistanceTable[0][0];
  int32x4_t r = vdupq_n_s32(table[vgetq_lane_s32(index, 0)]);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 1)], r, 1);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 2)], r, 2);
  r = vsetq_lane_s32(table[vgetq_lane_s32(index, 3)], r, 3);
  return r;
}

struct NeonLanes {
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
  static Pair Active(int32_t lanes) {
    static const int32_t kLane[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int32x4_t count = vdupq_n_s32(lanes);
    return Pair{{vreinterpretq_s32_u32(vcgtq_s32(count, vld1q_s32(kLane))),
                 vreinterpretq_s32_u32(vcgtq_s32(count, vld1q_s32(kLane + 4)))}};
  }
  static Pair PointKeys(const Pair& bits, bool end) {
    Pair out;
    for (int h = 0; h < 2; ++h) {
      const int32x4_t v = end ? vshrq_n_s32(bits.half[h], 12) : bits.half[h];  // x in bits 0..5, y in 6..11
      out.half[h] = vorrq_s32(vandq_s32(v, vdupq_n_s32(63)), vandq_s32(vshlq_n_s32(v, 10), vdupq_n_s32(63 << 16)));
    }
    return out;
  }
  static Pair LocalCost(const Pair& rowKey, int32_t sampleKey, const Pair& /*active: every lane is read*/) {
    Pair out;
    const int16x8_t sample = vreinterpretq_s16_s32(vdupq_n_s32(sampleKey));
    for (int h = 0; h < 2; ++h) {
      const uint32x4_t offsets =
          vreinterpretq_u32_s16(vabsq_s16(vsubq_s16(vreinterpretq_s16_s32(rowKey.half[h]), sample)));
      const uint32x4_t index = vaddq_u32(vshlq_n_u32(vandq_u32(offsets, vdupq_n_u32(0xFFFF)), 6), vshrq_n_u32(offsets, 16));
      out.half[h] = Gather(vreinterpretq_s32_u32(index));
    }
    return out;
  }
  static void TakeIfCheaper(const Pair& candidateCost, const Pair& candidateLength, Pair* cost, Pair* length) {
    for (int h = 0; h < 2; ++h) {
      const int32x4_t left = vmulq_s32(candidateCost.half[h], length->half[h]);
      const int32x4_t right = vmulq_s32(cost->half[h], candidateLength.half[h]);
      const uint32x4_t cheaper = vcltq_s32(left, right);
      cost->half[h] = vbslq_s32(cheaper, candidateCost.half[h], cost->half[h]);
      length->half[h] = vbslq_s32(cheaper, candidateLength.half[h], length->half[h]);
    }
  }
};

}  // namespace

void ElasticLaneDistancesNeon(const LaneSegments* prototypes, int32_t lanes, int32_t m, const int32_t* sampleKey,
                              int32_t n, int32_t* distance) {
  lanes::Distances<NeonLanes, Pair>(prototypes, lanes, m, sampleKey, n, distance);
}

}  // namespace orvo
