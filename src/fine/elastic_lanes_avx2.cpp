// Elastic distances in eight AVX2 lanes: the shared lane walk over __m256i.
// The local costs are gathered from DistanceTable at |dx| x 64 + |dy|, both
// offsets from one 16-bit subtraction of the point keys, masked to the lanes
// in use (a masked-off lane loads nothing). Every "keep the cheaper path"
// choice is the same strict comparison of 32-bit cross products; the
// selects are written on GCC/Clang vector types so that the compare mask
// feeds the blend directly.
#include <immintrin.h>

#include "core/arith_tables.h"
#include "fine/elastic_lanes_walk.h"

namespace orvo {

namespace {

typedef int32_t Int32x8 __attribute__((vector_size(32)));
typedef int32_t Int32x4 __attribute__((vector_size(16)));

// The candidate where candidateCost x length < cost x candidateLength, lane
// by lane in the int32 vector type I of register type R.
template <typename I, typename R>
inline void SelectCheaper(R candidateCost, R candidateLength, R* cost, R* length) {
  const I c = (I)(*cost);
  const I l = (I)(*length);
  const I cc = (I)(candidateCost);
  const I cl = (I)(candidateLength);
  const I cheaper = cc * l < c * cl;  // lane-wise, wrapping 32-bit products
  *cost = (R)(cheaper ? cc : c);
  *length = (R)(cheaper ? cl : l);
}

struct Avx2Lanes {
  static __m256i Splat(int32_t v) { return _mm256_set1_epi32(v); }
  static __m256i Load(const int32_t* lanes) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes)); }
  static void Store(int32_t* lanes, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), v); }
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epi32(a, b); }
  static __m256i Active(int32_t lanes) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  static __m256i PointKeys(__m256i bits, bool end) {
    const __m256i v = end ? _mm256_srli_epi32(bits, 12) : bits;  // x in bits 0..5, y in 6..11
    return _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi32(63)),
                           _mm256_and_si256(_mm256_slli_epi32(v, 10), _mm256_set1_epi32(63 << 16)));
  }
  static __m256i LocalCost(__m256i rowKey, int32_t sampleKey, __m256i active) {
    const __m256i offsets = _mm256_abs_epi16(_mm256_sub_epi16(rowKey, _mm256_set1_epi32(sampleKey)));
    const __m256i index = _mm256_madd_epi16(offsets, _mm256_set1_epi32(64 | 1 << 16));  // |dx| x 64 + |dy| x 1
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), &DistanceTable[0][0], index, active, 4);
  }
  static void TakeIfCheaper(__m256i candidateCost, __m256i candidateLength, __m256i* cost, __m256i* length) {
    SelectCheaper<Int32x8>(candidateCost, candidateLength, cost, length);
  }
};

// The same over the first four lanes in 128-bit registers, for calls that
// fill no more: a four-lane gather costs little more than half an eight-lane
// one.

struct Avx2HalfLanes {
  static __m128i Splat(int32_t v) { return _mm_set1_epi32(v); }
  static __m128i Load(const int32_t* lanes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)); }
  static void Store(int32_t* lanes, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v); }
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epi32(a, b); }
  static __m128i Active(int32_t lanes) { return _mm_cmpgt_epi32(_mm_set1_epi32(lanes), _mm_setr_epi32(0, 1, 2, 3)); }
  static __m128i PointKeys(__m128i bits, bool end) {
    const __m128i v = end ? _mm_srli_epi32(bits, 12) : bits;
    return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(63)), _mm_and_si128(_mm_slli_epi32(v, 10), _mm_set1_epi32(63 << 16)));
  }
  static __m128i LocalCost(__m128i rowKey, int32_t sampleKey, __m128i active) {
    const __m128i offsets = _mm_abs_epi16(_mm_sub_epi16(rowKey, _mm_set1_epi32(sampleKey)));
    const __m128i index = _mm_madd_epi16(offsets, _mm_set1_epi32(64 | 1 << 16));
    return _mm_mask_i32gather_epi32(_mm_setzero_si128(), &DistanceTable[0][0], index, active, 4);
  }
  static void TakeIfCheaper(__m128i candidateCost, __m128i candidateLength, __m128i* cost, __m128i* length) {
    SelectCheaper<Int32x4>(candidateCost, candidateLength, cost, length);
  }
};

}  // namespace

void ElasticLaneDistancesAvx2(const LaneSegments* prototypes, int32_t lanes, int32_t m, const int32_t* sampleKey,
                              int32_t n, int32_t* distance) {
  if (lanes <= 4) {
    lanes::Distances<Avx2HalfLanes, __m128i>(prototypes, lanes, m, sampleKey, n, distance);
  } else {
    lanes::Distances<Avx2Lanes, __m256i>(prototypes, lanes, m, sampleKey, n, distance);
  }
}

}  // namespace orvo
