/*
 * Checks the table that gives each class index a two-byte code, and the lookups in both
 * directions. The table begins with a full grid, 87 lead bytes with 94 trail bytes each, and goes
 * on with extension codes outside that grid. The lookups take the lead byte in the low half of the
 * code and the trail byte in the high half.
 */
#include "core/class_code_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo {
namespace {

int Lead(int k) { return ClassCodeTable[k][0]; }
int Trail(int k) { return ClassCodeTable[k][1]; }

TEST(ClassCodeTableTest, TellingEntries) {
  struct Entry {
    int index, lead, trail;
  };
  const Entry entries[] = {
      {0, 0xA1, 0xA1},    {93, 0xA1, 0xFE},   {94, 0xA2, 0xA1},    {1410, 0xB0, 0xA1},
      {5170, 0xD8, 0xA1}, {8177, 0xF7, 0xFE}, {8178, 0x81, 0x47},  {8179, 0x81, 0x4B},
      {9067, 0xA0, 0xEE}, {9068, 0xAA, 0x4D}, {10834, 0xFD, 0x94}, {10835, 0xE9, 0x46},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(Lead(e.index), e.lead) << e.index;
    EXPECT_EQ(Trail(e.index), e.trail) << e.index;
  }
}

TEST(ClassCodeTableTest, GridThenAscendingExtensionCodes) {
  for (int k = 0; k < 8178; ++k) {
    ASSERT_EQ((Lead(k) - 0xA1) * 94 + (Trail(k) - 0xA1), k);
    ASSERT_TRUE(Trail(k) >= 0xA1 && Trail(k) <= 0xFE) << k;
  }
  // One flag for each 16-bit code finds duplicates, which would leave the inverse lookup without a
  // single answer.
  std::vector<bool> seen(65536, false);
  for (int k = 0; k < kClassCount; ++k) {
    const int code = (Lead(k) << 8) | Trail(k);
    ASSERT_FALSE(seen[code]) << "duplicate at " << k;
    seen[code] = true;
  }
  for (int k = 8178; k < kClassCount; ++k) {
    const int lead = Lead(k), trail = Trail(k);
    ASSERT_TRUE(trail >= 0x40 && trail <= 0xFE && trail != 0x7F) << k;
    ASSERT_FALSE(lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1) << "inside the grid at " << k;
    if (k <= 9067) {
      ASSERT_TRUE(lead >= 0x81 && lead <= 0xA0) << k;
    } else {
      ASSERT_TRUE(lead >= 0xAA && lead <= 0xFD) << k;
    }
    // Order starts after 8178, whose predecessor is a grid code, and stops before 10835, whose
    // code E9 46 is below FD 94 at 10834.
    if (k > 8178 && k < 10835) {
      ASSERT_LT((Lead(k - 1) << 8) | Trail(k - 1), (lead << 8) | trail) << "order at " << k;
    }
  }
}

TEST(ClassCodeTableTest, LookupClassIndex) {
  struct Case {
    int32_t code;
    ClassIndex index;
  };
  // 0xA1B0 is lead B0 and trail A1, so its index is (0xB0 - 0xA1) * 94 + 0 = 1410. Bits above the
  // low 16 do not count: 0x1A1B0 gives 1410 too.
  const Case cases[] = {
      {0xA1A1, 0},     {0xA1B0, 1410}, {0x46E9, 10835}, {0x4781, 8178}, {0x94FD, 10834},
      {0xFEF7, 8177},  {0x1A1B0, 1410}, {-1, -1},       {0, -1},        {0xA1F8, -1},
      {0x4081, -1},    {0xA0AA, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupClassIndex(c.code), c.index) << std::hex << c.code;
  for (int lead = 0; lead < 256; ++lead) EXPECT_EQ(LookupClassIndex(lead | 0x7F00), -1) << lead;
}

TEST(ClassCodeTableTest, LookupsAreInverse) {
  EXPECT_EQ(LookupCharCode(8177), 0xFEF7);
  EXPECT_EQ(LookupCharCode(10835), 0x46E9);
  for (int k = 0; k < kClassCount; ++k) {
    ASSERT_EQ(LookupClassIndex(LookupCharCode(static_cast<ClassIndex>(k))), k);
  }
}

}  // namespace
}  // namespace orvo
