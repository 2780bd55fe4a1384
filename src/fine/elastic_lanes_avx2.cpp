// Elastic distances in eight AVX2 lanes. The walk is ElasticPointDistance's,
// cell for cell; the local costs are gathered from DistanceTable by each
// lane's coordinate differences, and every "keep the cheaper path" choice is
// the same strict comparison of 32-bit cross products, made with a mask.
#include <immintrin.h>

#include "core/arith_tables.h"
#include "fine/elastic_lanes.h"

namespace orvo {

namespace {

constexpr int32_t kFreshCost = 89101;  // DistanceTable[63][63]

struct LaneRows {
  __m256i cost[2][kMaxEndCount];
  __m256i length[2][kMaxEndCount];
};

inline __m256i LocalCost(__m256i px, __m256i py, int32_t sx, int32_t sy) {
  const __m256i dx = _mm256_abs_epi32(_mm256_sub_epi32(px, _mm256_set1_epi32(sx)));
  const __m256i dy = _mm256_abs_epi32(_mm256_sub_epi32(py, _mm256_set1_epi32(sy)));
  const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(dx, 6), dy);
  return _mm256_i32gather_epi32(&DistanceTable[0][0], index, 4);
}

// (cost, length) := the candidate where its average is strictly smaller:
// candidateCost x length < cost x candidateLength.
inline void TakeIfCheaper(__m256i candidateCost, __m256i candidateLength, __m256i* cost, __m256i* length) {
  const __m256i left = _mm256_mullo_epi32(candidateCost, *length);
  const __m256i right = _mm256_mullo_epi32(*cost, candidateLength);
  const __m256i cheaper = _mm256_cmpgt_epi32(right, left);
  *cost = _mm256_blendv_epi8(*cost, candidateCost, cheaper);
  *length = _mm256_blendv_epi8(*length, candidateLength, cheaper);
}

inline bool DiagonalAllowed(bool oddRow, int32_t j) { return !oddRow || (j & 1) != 0; }

// Row i >= 1 in slot i % 2 from the previous row's band [prevLo, prevHi);
// the same column ranges as the portable kernel.
void NextRow(LaneRows* rows, int slot, __m256i px, __m256i py, const int32_t* sx, const int32_t* sy,
             int32_t lo, int32_t hi, int32_t prevLo, int32_t prevHi) {
  const __m256i* prevCost = rows->cost[1 - slot];
  const __m256i* prevLength = rows->length[1 - slot];
  __m256i* outCost = rows->cost[slot];
  __m256i* outLength = rows->length[slot];
  const bool oddRow = slot == 1;
  const __m256i fresh = _mm256_set1_epi32(kFreshCost);
  const __m256i one = _mm256_set1_epi32(1);

  int32_t j = lo;
  __m256i cost = fresh;
  __m256i length = one;
  {
    const __m256i d = LocalCost(px, py, sx[j], sy[j]);
    if (j > prevLo && j <= prevHi && DiagonalAllowed(oddRow, j)) {
      cost = _mm256_add_epi32(prevCost[j - 1], d);
      length = _mm256_add_epi32(prevLength[j - 1], one);
    }
    if (j < prevHi) TakeIfCheaper(_mm256_add_epi32(prevCost[j], d), prevLength[j], &cost, &length);
    outCost[j] = cost;
    outLength[j] = length;
    ++j;
  }
  const int32_t upEnd = prevHi < hi ? prevHi : hi;
  for (; j < upEnd; ++j) {
    const __m256i d = LocalCost(px, py, sx[j], sy[j]);
    __m256i c = fresh;
    __m256i l = one;
    if (DiagonalAllowed(oddRow, j)) {
      c = _mm256_add_epi32(prevCost[j - 1], d);
      l = _mm256_add_epi32(prevLength[j - 1], one);
    }
    TakeIfCheaper(_mm256_add_epi32(prevCost[j], d), prevLength[j], &c, &l);
    TakeIfCheaper(_mm256_add_epi32(cost, d), length, &c, &l);
    cost = c;
    length = l;
    outCost[j] = cost;
    outLength[j] = length;
  }
  if (j < hi && j == prevHi) {
    const __m256i d = LocalCost(px, py, sx[j], sy[j]);
    __m256i c = fresh;
    __m256i l = one;
    if (DiagonalAllowed(oddRow, j)) {
      c = _mm256_add_epi32(prevCost[j - 1], d);
      l = _mm256_add_epi32(prevLength[j - 1], one);
    }
    TakeIfCheaper(_mm256_add_epi32(cost, d), length, &c, &l);
    cost = c;
    length = l;
    outCost[j] = cost;
    outLength[j] = length;
    ++j;
  }
  for (; j < hi; ++j) {
    const __m256i d = LocalCost(px, py, sx[j], sy[j]);
    __m256i c = fresh;
    __m256i l = one;
    TakeIfCheaper(_mm256_add_epi32(cost, d), length, &c, &l);
    cost = c;
    length = l;
    outCost[j] = cost;
    outLength[j] = length;
  }
}

}  // namespace

void ElasticLaneDistancesAvx2(const LanePoints* prototypes, int32_t m, const int32_t* sx, const int32_t* sy,
                              int32_t n, int32_t* distance) {
  LaneRows rows;
  const int32_t ratio = n * 256 / m;
  const __m256i fresh = _mm256_set1_epi32(kFreshCost);
  const __m256i one = _mm256_set1_epi32(1);

  int32_t prevLo;
  int32_t prevHi;
  {
    const int32_t centre = (ratio + 16) / 256;
    const int32_t lo = centre - 6 < 0 ? 0 : centre - 6;
    const int32_t hi = centre + 4 > n ? n : centre + 4;
    const __m256i px = _mm256_load_si256(reinterpret_cast<const __m256i*>(prototypes->x[0]));
    const __m256i py = _mm256_load_si256(reinterpret_cast<const __m256i*>(prototypes->y[0]));
    __m256i cost = fresh;
    for (int32_t j = lo; j < hi; ++j) {
      const __m256i d = LocalCost(px, py, sx[j], sy[j]);
      if (j == 0) {
        cost = d;
      } else if (j > lo) {
        cost = _mm256_min_epi32(_mm256_add_epi32(cost, d), fresh);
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
    const __m256i px = _mm256_load_si256(reinterpret_cast<const __m256i*>(prototypes->x[i]));
    const __m256i py = _mm256_load_si256(reinterpret_cast<const __m256i*>(prototypes->y[i]));
    NextRow(&rows, i & 1, px, py, sx, sy, lo, hi, prevLo, prevHi);
    prevLo = lo;
    prevHi = hi;
  }
  alignas(32) int32_t cost[kElasticLanes];
  alignas(32) int32_t length[kElasticLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(cost), rows.cost[(m - 1) & 1][n - 1]);
  _mm256_store_si256(reinterpret_cast<__m256i*>(length), rows.length[(m - 1) & 1][n - 1]);
  for (int l = 0; l < kElasticLanes; ++l) distance[l] = cost[l] / length[l];
}

}  // namespace orvo
