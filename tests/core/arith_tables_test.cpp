/*
 * Recomputes two lookup tables entry by entry: squares of differences shifted by 255, and floored
 * square roots scaled by 1000.
 */
#include "core/arith_tables.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

TEST(ArithTablesTest, SquareTable) {
  EXPECT_EQ(SquareTable[0], 65025);
  EXPECT_EQ(SquareTable[510], 65025);
  EXPECT_EQ(SquareTable[255], 0);
  // Index 511 is outside the formula, which would give 256 * 256 = 65536 there.
  EXPECT_EQ(SquareTable[511], 0);
  for (int k = 0; k <= 510; ++k) ASSERT_EQ(SquareTable[k], (k - 255) * (k - 255)) << k;
}

TEST(ArithTablesTest, DistanceTableIsTheFlooredRoot) {
  struct Entry {
    int a, b, value;
  };
  const Entry entries[] = {{0, 0, 1000}, {0, 1, 1414}, {1, 0, 1414},
                           {1, 1, 1732}, {3, 4, 5099}, {63, 63, 89101}};
  for (const Entry& e : entries) EXPECT_EQ(DistanceTable[e.a][e.b], e.value) << e.a << "," << e.b;
  for (uint64_t a = 0; a < 64; ++a) {
    for (uint64_t b = 0; b < 64; ++b) {
      // Integers bracket the root without rounding: for 3 and 4, n is 26000000, between 5099
      // squared (25999801) and 5100 squared (26010000).
      const uint64_t n = 1000000 * (a * a + b * b + 1);
      const uint64_t root = static_cast<uint64_t>(DistanceTable[a][b]);
      ASSERT_LE(root * root, n) << a << "," << b;
      ASSERT_GT((root + 1) * (root + 1), n) << a << "," << b;
      ASSERT_EQ(DistanceTable[a][b], DistanceTable[b][a]);
    }
  }
}

}  // namespace
}  // namespace orvo
