// Elastic distances in eight AVX2 lanes: the shared lane walk over __m256i.
// The local costs are gathered from DistanceTable by each lane's coordinate
// differences, and every "keep the cheaper path" choice is the same strict
// comparison of 32-bit cross products, made with a mask.
#include <immintrin.h>

#include "core/arith_tables.h"
#include "fine/elastic_lanes_walk.h"

namespace orvo {

namespace {

struct Avx2Lanes {
  static __m256i Splat(int32_t v) { return _mm256_set1_epi32(v); }
  static __m256i Load(const int32_t* lanes) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes)); }
  static void Store(int32_t* lanes, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), v); }
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epi32(a, b); }
  static __m256i LocalCost(__m256i px, __m256i py, int32_t sx, int32_t sy) {
    const __m256i dx = _mm256_abs_epi32(_mm256_sub_epi32(px, _mm256_set1_epi32(sx)));
    const __m256i dy = _mm256_abs_epi32(_mm256_sub_epi32(py, _mm256_set1_epi32(sy)));
    const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(dx, 6), dy);
    return _mm256_i32gather_epi32(&DistanceTable[0][0], index, 4);
  }
  static void TakeIfCheaper(__m256i candidateCost, __m256i candidateLength, __m256i* cost, __m256i* length) {
    const __m256i left = _mm256_mullo_epi32(candidateCost, *length);
    const __m256i right = _mm256_mullo_epi32(*cost, candidateLength);
    const __m256i cheaper = _mm256_cmpgt_epi32(right, left);
    *cost = _mm256_blendv_epi8(*cost, candidateCost, cheaper);
    *length = _mm256_blendv_epi8(*length, candidateLength, cheaper);
  }
};

}  // namespace

void ElasticLaneDistancesAvx2(const LanePoints* prototypes, int32_t m, const int32_t* sx, const int32_t* sy,
                              int32_t n, int32_t* distance) {
  lanes::Distances<Avx2Lanes, __m256i>(prototypes, m, sx, sy, n, distance);
}

}  // namespace orvo
