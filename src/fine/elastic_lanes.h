// Elastic distances of up to eight prototypes of the same point count to one
// sample at once, one prototype per vector lane. The band and the order of
// the cells depend only on the two point counts, so all lanes walk the same
// cells and apply, cell for cell, the rule of ElasticPointDistance: every
// lane's distance equals that function's result. A call names how many
// lanes hold prototypes; the others may hold anything.
#ifndef ORVO_FINE_ELASTIC_LANES_H
#define ORVO_FINE_ELASTIC_LANES_H

#include <cstdint>

#include "fine/elastic.h"
#include "fine/segment_record.h"

namespace orvo {

inline constexpr int kElasticLanes = 8;

// A grid point (coordinates 0..63) as one int32 of two 16-bit halves, so
// that a 16-bit subtraction and absolute value of two keys give |x - sx|
// and |y - sy| at once.
inline int32_t PointKey(int32_t x, int32_t y) { return x | y << 16; }

// Prototype segments by lane, as they are packed in a record: segment s of
// lane l has bits[s][l] = x1 | y1 << 6 | x2 << 12 | y2 << 18 (its start is
// point 2s, its end point 2s + 1). The kernels make the point keys a row
// at a time, for all lanes at once.
struct LaneSegments {
  alignas(32) int32_t bits[kMaxSegments][kElasticLanes];
};

// Whether the lanes can run an m x n alignment: they compare in 32 bits,
// so only where the portable kernel's 32-bit case holds.
inline bool LanesFit(int32_t m, int32_t n) { return ElasticProductsFitInt32(m, n); }

#if defined(ORVO_HAVE_NEON_KERNELS)
// The same with NEON.
void ElasticLaneDistancesNeon(const LaneSegments* prototypes, int32_t lanes, int32_t m, const int32_t* sampleKey,
                              int32_t n, int32_t* distance);
#endif

#if defined(ORVO_HAVE_AVX2_KERNELS)
// distance[l] = ElasticPointDistance(lane l's m points, m, sx, sy, n) for the
// lanes l < `lanes` (1..kElasticLanes), where sample point j has sampleKey[j]
// = PointKey(sx[j], sy[j]); the bits of the lanes past `lanes` may hold
// anything and distance[l] is left as it is there. m even, 2 <= m <= 150,
// 1 <= n <= 150, LanesFit(m, n), grid coordinates 0..63.
void ElasticLaneDistancesAvx2(const LaneSegments* prototypes, int32_t lanes, int32_t m, const int32_t* sampleKey,
                              int32_t n, int32_t* distance);
#endif

#if defined(ORVO_HAVE_AVX2_KERNELS) || defined(ORVO_HAVE_NEON_KERNELS)
#define ORVO_HAVE_LANE_KERNELS 1
// The lane kernel of this build (callers check UseAvx2Kernels() or
// UseNeonKernels() first).
inline void ElasticLaneDistances(const LaneSegments* prototypes, int32_t lanes, int32_t m, const int32_t* sampleKey,
                                 int32_t n, int32_t* distance) {
#if defined(ORVO_HAVE_AVX2_KERNELS)
  ElasticLaneDistancesAvx2(prototypes, lanes, m, sampleKey, n, distance);
#else
  ElasticLaneDistancesNeon(prototypes, lanes, m, sampleKey, n, distance);
#endif
}
#endif

}  // namespace orvo

#endif  // ORVO_FINE_ELASTIC_LANES_H
