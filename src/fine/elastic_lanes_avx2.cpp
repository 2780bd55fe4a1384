// Elastic distances in eight AVX2 lanes: the shared lane walk over __m256i,
// or over __m128i for calls that fill at most four lanes. The local costs
// come from DistanceByOffset, one scalar load per lane inserted into the
// register: with the lane's row point kept as a pointer into the table and
// the column as an offset, a load is one instruction, and eight of them with
// their inserts cost about half the issue time of an eight-lane gather on the
// x86-64 processors measured. Every "keep the cheaper path" choice is the
// same strict comparison of 32-bit cross products; the selects are written
// on GCC/Clang vector types so that the compare mask feeds the blend
// directly.
#include <immintrin.h>

#include <cstdint>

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

// A column: the sample point's place (63 - sx) x 128 + 63 - sy in
// DistanceByOffset.at. A row: each lane's point (x, y) as the pointer
// &at[x x 128 + y], so that lane l's local cost in a column is
// row.lane[l][column], the entry of the offsets (x - sx, y - sy).
using Column = int32_t;
template <int kWidth>
struct RowPointers {
  const int32_t* lane[kWidth];
};

// The lanes' row pointers, made from the segment bits kRows rows at a time
// as the walk reaches them (a table for a whole call would add 9.6 KB to a
// recognition's stack): row i of lane l at lane[i % kRows][l].
struct RowChunks {
  static constexpr int32_t kRows = 16;  // even: whole segments
  const LaneSegments* segments;
  int32_t m;
  alignas(32) const int32_t* lane[kRows][8];
};
static_assert(sizeof(const int32_t*) == 8, "PutRow stores the pointers as 64-bit lanes");

// The pointers of the eight lanes' points of key x x 128 + y.
inline void PutRow(const int32_t** row, __m256i key) {
  const __m256i base = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(DistanceByOffset.at)));
  const __m256i low = _mm256_add_epi64(base, _mm256_slli_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(key)), 2));
  const __m256i high = _mm256_add_epi64(base, _mm256_slli_epi64(_mm256_cvtepu32_epi64(_mm256_extracti128_si256(key, 1)), 2));
  _mm256_store_si256(reinterpret_cast<__m256i*>(row), low);
  _mm256_store_si256(reinterpret_cast<__m256i*>(row + 4), high);
}

// Rows first .. first + kRows - 1 (fewer at the end) from the segment bits
// (x1 | y1 << 6 | x2 << 12 | y2 << 18 in each lane; whatever the bits, every
// key stays inside the table), eight lanes at a time.
inline void FillRows(RowChunks* rows, int32_t first) {
  const __m256i six = _mm256_set1_epi32(63);
  const int32_t end = first + RowChunks::kRows < rows->m ? first + RowChunks::kRows : rows->m;
  for (int32_t s = first / 2; s < end / 2; ++s) {
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows->segments->bits[s]));
    const __m256i w = _mm256_srli_epi32(v, 12);
    PutRow(rows->lane[2 * s - first], _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, six), 7),
                                                      _mm256_and_si256(_mm256_srli_epi32(v, 6), six)));
    PutRow(rows->lane[2 * s + 1 - first], _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(w, six), 7),
                                                          _mm256_and_si256(_mm256_srli_epi32(w, 6), six)));
  }
}

template <int kWidth>
inline RowPointers<kWidth> RowAt(RowChunks& rows, int32_t i) {
  if (i % RowChunks::kRows == 0 && i != 0) FillRows(&rows, i);  // rows 0.. come with the chunks
  RowPointers<kWidth> row;
  for (int l = 0; l < kWidth; ++l) row.lane[l] = rows.lane[i % RowChunks::kRows][l];
  return row;
}

// Four lanes' local costs, read one by one into a register.
inline __m128i ReadFour(const int32_t* const* lane, Column column) {
  __m128i r = _mm_cvtsi32_si128(lane[0][column]);
  r = _mm_insert_epi32(r, lane[1][column], 1);
  r = _mm_insert_epi32(r, lane[2][column], 2);
  return _mm_insert_epi32(r, lane[3][column], 3);
}

struct Avx2Lanes {
  using Column = orvo::Column;
  using Prototypes = RowChunks;
  using Row = RowPointers<8>;
  static __m256i Splat(int32_t v) { return _mm256_set1_epi32(v); }
  static __m256i Load(const int32_t* lanes) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes)); }
  static void Store(int32_t* lanes, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), v); }
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epi32(a, b); }
  static __m256i Active(int32_t lanes) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  static Row RowOf(Prototypes& rows, int32_t i) { return RowAt<8>(rows, i); }
  static __m256i LocalCost(const Row& row, Column column, __m256i /*active*/) {
    return _mm256_set_m128i(ReadFour(row.lane + 4, column), ReadFour(row.lane, column));
  }
  static void TakeIfCheaper(__m256i candidateCost, __m256i candidateLength, __m256i* cost, __m256i* length) {
    SelectCheaper<Int32x8>(candidateCost, candidateLength, cost, length);
  }
};

// The same over the first four lanes in 128-bit registers, for calls that
// fill no more.

struct Avx2HalfLanes {
  using Column = orvo::Column;
  using Prototypes = RowChunks;
  using Row = RowPointers<4>;
  static __m128i Splat(int32_t v) { return _mm_set1_epi32(v); }
  static __m128i Load(const int32_t* lanes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)); }
  static void Store(int32_t* lanes, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v); }
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epi32(a, b); }
  static __m128i Active(int32_t lanes) { return _mm_cmpgt_epi32(_mm_set1_epi32(lanes), _mm_setr_epi32(0, 1, 2, 3)); }
  static Row RowOf(Prototypes& rows, int32_t i) { return RowAt<4>(rows, i); }
  static __m128i LocalCost(const Row& row, Column column, __m128i /*active*/) { return ReadFour(row.lane, column); }
  static void TakeIfCheaper(__m128i candidateCost, __m128i candidateLength, __m128i* cost, __m128i* length) {
    SelectCheaper<Int32x4>(candidateCost, candidateLength, cost, length);
  }
};

// One call's walk with lanes L over V, in a frame of its own: neither walk is
// inlined into the entry, so that a call's stack holds the rows of one
// register width only.
template <typename L, typename V>
__attribute__((noinline)) void Walk(const LaneSegments* prototypes, int32_t lanes, int32_t m,
                                    const int32_t* sampleKey, int32_t n, int32_t* distance) {
  Column columns[kMaxEndCount];
  for (int32_t j = 0; j < n; ++j) {
    const int32_t sx = sampleKey[j] & 0xFFFF;
    const int32_t sy = sampleKey[j] >> 16;
    columns[j] = (63 - sx) * 128 + 63 - sy;
  }
  RowChunks rows;
  rows.segments = prototypes;
  rows.m = m;
  FillRows(&rows, 0);
  lanes::Distances<L, V>(&rows, lanes, m, columns, n, distance);
}

}  // namespace

void ElasticLaneDistancesAvx2(const LaneSegments* prototypes, int32_t lanes, int32_t m, const int32_t* sampleKey,
                              int32_t n, int32_t* distance) {
  if (lanes <= 4) {
    Walk<Avx2HalfLanes, __m128i>(prototypes, lanes, m, sampleKey, n, distance);
  } else {
    Walk<Avx2Lanes, __m256i>(prototypes, lanes, m, sampleKey, n, distance);
  }
}

}  // namespace orvo
