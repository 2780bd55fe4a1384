// The band-limited elastic alignment.
#include "fine/elastic.h"

#include "core/arith_tables.h"

namespace orvo {

ElasticCell g_elasticRows[2][150];

namespace {

constexpr int32_t kFreshCost = 89101;  // DistanceTable[63][63], the largest entry

inline int32_t PointX(const SegmentSet* set, int32_t k) {
  const SegmentEnds& e = set->ends[k >> 1];
  return (k & 1) ? e.x2 : e.x1;
}
inline int32_t PointY(const SegmentSet* set, int32_t k) {
  const SegmentEnds& e = set->ends[k >> 1];
  return (k & 1) ? e.y2 : e.y1;
}
inline int32_t AbsDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// True when `candidate` has a strictly smaller average cost than `current`.
// A cost stays below 300 x 89101 (one local cost per visited cell on any
// path) and a length below 151, but the products are formed in 64 bits so
// that no pair of sets can overflow them.
inline bool Cheaper(int32_t candidateCost, int32_t candidateLength, const ElasticCell& current) {
  return static_cast<int64_t>(candidateCost) * current.length <
         static_cast<int64_t>(current.cost) * candidateLength;
}

}  // namespace

int32_t ElasticDistance(const SegmentSet* prototype, const SegmentSet* sample) {
  const int32_t m = prototype->endCount;
  const int32_t n = sample->endCount;
  const int32_t ratio = n * 256 / m;  // slope of the diagonal, 8.8 fixed point

  int32_t prevLo = 0;
  int32_t prevHi = 0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t centre = ((i + 1) * ratio + 16) / 256;  // (i + 1) x ratio < 151 x 38400
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    ElasticCell* row = g_elasticRows[i & 1];
    const ElasticCell* prev = g_elasticRows[(i + 1) & 1];
    const int32_t px = PointX(prototype, i);
    const int32_t py = PointY(prototype, i);
    // A diagonal step into an odd row and an even column would join a
    // prototype segment's end to a sample segment's start.
    const bool oddRow = (i & 1) != 0;

    for (int32_t j = lo; j < hi; ++j) {
      // Differences of grid coordinates, 0..63.
      const int32_t d = DistanceTable[AbsDiff(px, PointX(sample, j))][AbsDiff(py, PointY(sample, j))];
      ElasticCell& cell = row[j];
      if (i == 0 && j == 0) {
        cell = ElasticCell{d, 1};
        continue;
      }
      cell = ElasticCell{kFreshCost, 1};
      if (i > 0 && j - 1 >= prevLo && j - 1 < prevHi && (!oddRow || (j & 1) != 0)) {
        cell = ElasticCell{prev[j - 1].cost + d, prev[j - 1].length + 1};
      }
      if (i > 0 && j < prevHi) {
        const ElasticCell& up = prev[j];
        if (Cheaper(up.cost + d, up.length, cell)) cell = ElasticCell{up.cost + d, up.length};
      }
      if (j > lo) {
        const ElasticCell& left = row[j - 1];
        if (Cheaper(left.cost + d, left.length, cell)) cell = ElasticCell{left.cost + d, left.length};
      }
    }
    prevLo = lo;
    prevHi = hi;
  }
  const ElasticCell& last = g_elasticRows[(m - 1) & 1][n - 1];
  return last.cost / last.length;
}

}  // namespace orvo
