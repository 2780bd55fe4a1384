// Elastic distances of up to eight prototypes of the same point count to one
// sample at once, one prototype per vector lane. The band and the order of
// the cells depend only on the two point counts, so all lanes walk the same
// cells and apply, cell for cell, the rule of ElasticPointDistance: every
// lane's distance equals that function's result.
#ifndef ORVO_FINE_ELASTIC_LANES_H
#define ORVO_FINE_ELASTIC_LANES_H

#include <cstdint>

#include "fine/elastic.h"
#include "fine/segment_record.h"

namespace orvo {

inline constexpr int kElasticLanes = 8;

// Prototype points by lane: point k of lane l is (x[k][l], y[k][l]).
struct LanePoints {
  alignas(32) int32_t x[kMaxEndCount][kElasticLanes];
  alignas(32) int32_t y[kMaxEndCount][kElasticLanes];
};

// Whether the lanes can run an m x n alignment: they compare in 32 bits,
// so only where the portable kernel's 32-bit case holds.
inline bool LanesFit(int32_t m, int32_t n) { return ElasticProductsFitInt32(m, n); }

#if defined(ORVO_HAVE_NEON_KERNELS)
// The same with NEON.
void ElasticLaneDistancesNeon(const LanePoints* prototypes, int32_t m, const int32_t* sx, const int32_t* sy,
                              int32_t n, int32_t* distance);
#endif

#if defined(ORVO_HAVE_AVX2_KERNELS)
// distance[l] = ElasticPointDistance(lane l's points, m, sx, sy, n) for all
// eight lanes (fill unused lanes with any valid points). 1 <= m, n <= 150,
// LanesFit(m, n), grid coordinates 0..63.
void ElasticLaneDistancesAvx2(const LanePoints* prototypes, int32_t m, const int32_t* sx, const int32_t* sy,
                              int32_t n, int32_t* distance);
#endif

#if defined(ORVO_HAVE_AVX2_KERNELS) || defined(ORVO_HAVE_NEON_KERNELS)
#define ORVO_HAVE_LANE_KERNELS 1
// The lane kernel of this build (callers check UseAvx2Kernels() or
// UseNeonKernels() first).
inline void ElasticLaneDistances(const LanePoints* prototypes, int32_t m, const int32_t* sx, const int32_t* sy,
                                 int32_t n, int32_t* distance) {
#if defined(ORVO_HAVE_AVX2_KERNELS)
  ElasticLaneDistancesAvx2(prototypes, m, sx, sy, n, distance);
#else
  ElasticLaneDistancesNeon(prototypes, m, sx, sy, n, distance);
#endif
}
#endif

}  // namespace orvo

#endif  // ORVO_FINE_ELASTIC_LANES_H
