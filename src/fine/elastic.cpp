// The band-limited elastic alignment.
#include "fine/elastic.h"

#include "core/arith_tables.h"

namespace orvo {

ElasticCell g_elasticRows[2][150];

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

inline int32_t AbsDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// Replaces (cost, length) by the candidate when the candidate's average cost
// is strictly smaller. A cost stays below 300 x 89101 (one local cost per
// visited cell on any path) and a length below 151, but the products are
// formed in 64 bits so that no pair of sets can overflow them. Written as
// selects: the outcome is data dependent and would defeat branch prediction.
inline void TakeIfCheaper(int32_t candidateCost, int32_t candidateLength, int32_t* cost, int32_t* length) {
  const bool cheaper = static_cast<int64_t>(candidateCost) * *length <
                       static_cast<int64_t>(*cost) * candidateLength;
  *cost = cheaper ? candidateCost : *cost;
  *length = cheaper ? candidateLength : *length;
}

}  // namespace

int32_t ElasticDistance(const SegmentSet* prototype, const SegmentSet* sample) {
  const int32_t m = prototype->endCount;
  const int32_t n = sample->endCount;
  int32_t px[150], py[150], sx[150], sy[150];
  ReadPoints(prototype, m, px, py);
  ReadPoints(sample, n, sx, sy);
  const int32_t ratio = n * 256 / m;  // slope of the diagonal, 8.8 fixed point

  int32_t prevLo = 0;
  int32_t prevHi = 0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t centre = ((i + 1) * ratio + 16) / 256;  // (i + 1) x ratio < 151 x 38400
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    ElasticCell* row = g_elasticRows[i & 1];
    const ElasticCell* prev = g_elasticRows[(i + 1) & 1];
    const int32_t x = px[i];
    const int32_t y = py[i];
    // A diagonal step into an odd row and an even column would join a
    // prototype segment's end to a sample segment's start.
    const bool oddRow = (i & 1) != 0;
    const bool firstRow = i == 0;

    int32_t cost = 0;
    int32_t length = 1;
    for (int32_t j = lo; j < hi; ++j) {
      // Differences of grid coordinates, 0..63.
      const int32_t d = DistanceTable[AbsDiff(x, sx[j])][AbsDiff(y, sy[j])];
      const int32_t leftCost = cost;
      const int32_t leftLength = length;
      if (firstRow && j == 0) {
        cost = d;
        length = 1;
      } else {
        cost = kFreshCost;
        length = 1;
        if (!firstRow && j - 1 >= prevLo && j - 1 < prevHi && (!oddRow || (j & 1) != 0)) {
          cost = prev[j - 1].cost + d;
          length = prev[j - 1].length + 1;
        }
        if (!firstRow && j < prevHi) TakeIfCheaper(prev[j].cost + d, prev[j].length, &cost, &length);
        if (j > lo) TakeIfCheaper(leftCost + d, leftLength, &cost, &length);
      }
      row[j] = ElasticCell{cost, length};
    }
    prevLo = lo;
    prevHi = hi;
  }
  const ElasticCell& last = g_elasticRows[(m - 1) & 1][n - 1];
  return last.cost / last.length;
}

}  // namespace orvo
