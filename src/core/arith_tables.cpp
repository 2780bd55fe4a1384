// SquareTable and DistanceTable, computed by the compiler: both are constant
// data of the library, with no start-up work.
#include "core/arith_tables.h"

namespace orvo {
namespace {

// Exact integer square root, rounded down (Newton's iteration from above).
constexpr uint64_t IntSqrt(uint64_t n) {
  uint64_t x = n;
  uint64_t y = (x + 1) / 2;
  // Each step lowers x until the next estimate stops falling, and x is then the rounded-down root:
  // for 26 the estimates run 26, 13, 7, 5, 5 and give 5. For 0 the loop is never entered, so n / x
  // cannot divide by zero.
  while (y < x) {
    x = y;
    y = (x + n / x) / 2;
  }
  return x;
}

// 1e6 * (63^2 + 63^2 + 1) = 7,939,000,000 needs 64 bits; the root fits int32.
constexpr int32_t Distance(uint64_t a, uint64_t b) {
  return static_cast<int32_t>(IntSqrt(1000000u * (a * a + b * b + 1)));
}

// The table is filled in whole blocks of 64, so index 511 needs a value too; the guard makes it 0
// instead of 256^2 = 65536.
constexpr int32_t Square(int32_t k) { return k <= 510 ? (k - 255) * (k - 255) : 0; }

static_assert(Distance(0, 0) == 1000 && Distance(3, 4) == 5099 && Distance(63, 63) == 89101,
              "distance rule");

}  // namespace

#define ORVO_SQ8(k) Square(k), Square(k + 1), Square(k + 2), Square(k + 3), Square(k + 4), \
                    Square(k + 5), Square(k + 6), Square(k + 7)
#define ORVO_SQ64(k) ORVO_SQ8(k), ORVO_SQ8(k + 8), ORVO_SQ8(k + 16), ORVO_SQ8(k + 24), \
                     ORVO_SQ8(k + 32), ORVO_SQ8(k + 40), ORVO_SQ8(k + 48), ORVO_SQ8(k + 56)

// The extern declaration in the included header gives this constexpr array external linkage;
// alone, constexpr would keep it local to this file.
constexpr int32_t SquareTable[512] = {
    ORVO_SQ64(0),   ORVO_SQ64(64),  ORVO_SQ64(128), ORVO_SQ64(192),
    ORVO_SQ64(256), ORVO_SQ64(320), ORVO_SQ64(384), ORVO_SQ64(448),
};

#define ORVO_D8(a, b) Distance(a, b), Distance(a, b + 1), Distance(a, b + 2), Distance(a, b + 3), \
                      Distance(a, b + 4), Distance(a, b + 5), Distance(a, b + 6), Distance(a, b + 7)
#define ORVO_DROW(a) {ORVO_D8(a, 0), ORVO_D8(a, 8), ORVO_D8(a, 16), ORVO_D8(a, 24), \
                      ORVO_D8(a, 32), ORVO_D8(a, 40), ORVO_D8(a, 48), ORVO_D8(a, 56)}
#define ORVO_DROW8(a) ORVO_DROW(a), ORVO_DROW(a + 1), ORVO_DROW(a + 2), ORVO_DROW(a + 3), \
                      ORVO_DROW(a + 4), ORVO_DROW(a + 5), ORVO_DROW(a + 6), ORVO_DROW(a + 7)

constexpr int32_t DistanceTable[64][64] = {
    ORVO_DROW8(0),  ORVO_DROW8(8),  ORVO_DROW8(16), ORVO_DROW8(24),
    ORVO_DROW8(32), ORVO_DROW8(40), ORVO_DROW8(48), ORVO_DROW8(56),
};

namespace {

// Reads DistanceTable during constant evaluation, so that table must be defined above. Offsets
// (-3, 4) land at 60 * 128 + 67 = 7747 and take DistanceTable[3][4] = 5099.
constexpr OffsetDistances MakeDistanceByOffset() {
  OffsetDistances table{};
  for (int32_t dx = -63; dx <= 63; ++dx) {
    for (int32_t dy = -63; dy <= 63; ++dy)
      table.at[(dx + 63) * 128 + dy + 63] = DistanceTable[dx < 0 ? -dx : dx][dy < 0 ? -dy : dy];
  }
  return table;
}

}  // namespace

constexpr OffsetDistances DistanceByOffset = MakeDistanceByOffset();

#undef ORVO_SQ8
#undef ORVO_SQ64
#undef ORVO_D8
#undef ORVO_DROW
#undef ORVO_DROW8

}  // namespace orvo
