// Angle values, lengths, direction codes and the band edges.
#include "fine/angles.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

TEST(TangentTableTest, StrictlyIncreasingUpToExactly100) {
  // Starts at 2 so that the comparison begins with entry 1; entry 0 is not checked here.
  for (int k = 2; k <= 45; ++k) EXPECT_LT(TangentTable[k - 1], TangentTable[k]) << k;
  EXPECT_EQ(TangentTable[1], 1);
  EXPECT_EQ(TangentTable[45], 100);
}

TEST(SecantTableTest, Bands) {
  for (int k = 0; k <= 45; ++k) {
    // The bands are ten times the secant, rounded to the nearest integer: 10.46 at 17 degrees
    // gives 10, and 10.51 at 18 degrees gives 11.
    const int expected = k <= 17 ? 10 : k <= 29 ? 11 : k <= 36 ? 12 : k <= 42 ? 13 : 14;
    EXPECT_EQ(SecantTable[k], expected) << k;
  }
}

TEST(AtanDegreesTest, Values) {
  const struct { int r, degrees; } cases[] = {
      {-5, 0}, {0, 0}, {1, 2}, {2, 2}, {3, 3}, {4, 3}, {5, 4}, {17, 11}, {18, 11}, {19, 12},
      {50, 28}, {52, 28}, {53, 29}, {90, 43}, {93, 44}, {96, 45}, {99, 45}, {100, 45}, {150, 45},
  };
  for (const auto& c : cases) EXPECT_EQ(AtanDegrees(c.r), c.degrees) << c.r;
  // The result jumps from 0 at r = 0 to 2 at r = 1. The loop covers the scale of 0 to 100 and one
  // value beyond each end.
  for (int r = -1; r <= 101; ++r) EXPECT_NE(AtanDegrees(r), 1) << r;
}

TEST(MoveDirectionTest, FromOrigin) {
  // The values agree with a whole percentage of the shorter side over the longer: (4, 3) gives 75
  // and 38 degrees, and (3, 4) the complement, 90 - 38 = 52.
  const struct { int x, y, direction; } cases[] = {
      {0, 0, 0},     {5, 0, 0},      {-5, 0, 180},    {0, 5, 90},    {0, -5, 270},
      {10, 10, 45},  {-10, 10, 135}, {-10, -10, 225}, {10, -10, 315}, {3, 4, 52},
      {4, 3, 38},    {63, 1, 2},     {1, 63, 88},
  };
  for (const auto& c : cases) EXPECT_EQ(MoveDirection(0, 0, c.x, c.y), c.direction) << c.x << "," << c.y;
  EXPECT_EQ(MoveDirection(20, 20, 23, 24), 52);  // only the differences count
}

// With differences up to 63, the smallest off-axis ratio is 100 x 1 / 63, which truncates to 1 and
// gives 2 degrees. A move off the axes therefore stays at least 2 degrees away from them.
TEST(MoveDirectionTest, OffAxisGridMovesAvoidTheAxisNeighbours) {
  for (int dx = -63; dx <= 63; ++dx) {
    for (int dy = -63; dy <= 63; ++dy) {
      if (dx == 0 || dy == 0) continue;
      const int d = MoveDirection(0, 0, dx, dy);
      for (int forbidden : {0, 1, 89, 90, 91, 179, 180, 181, 269, 270, 271, 359})
        ASSERT_NE(d, forbidden) << dx << "," << dy;
    }
  }
}

TEST(VertexAngleTest, Values) {
  // The angle is the one at the middle point: 180 for going straight on, whatever the two lengths,
  // and 0 for turning back or when all three points coincide.
  const struct { int ax, ay, mx, my, bx, by, angle; } cases[] = {
      {0, 0, 5, 5, 10, 10, 180},
      {0, 0, 5, 0, 5, 5, 90},
      {0, 0, 5, 0, 0, 0, 0},
      {7, 7, 7, 7, 7, 7, 0},
      {10, 10, 20, 10, 40, 10, 180},
  };
  for (const auto& c : cases) EXPECT_EQ(VertexAngle(c.ax, c.ay, c.mx, c.my, c.bx, c.by), c.angle);
}

TEST(SegmentLengthTest, FromOrigin) {
  // The lengths agree with the longer side times its SecantTable entry over ten, truncated: 63 x
  // 14 / 10 = 88 for (63, 62).
  const struct { int x, y, length; } cases[] = {
      {3, 4, 5}, {10, 10, 14}, {0, 7, 7}, {63, 1, 63}, {63, 62, 88}, {0, 0, 0}, {-3, -4, 5}, {-7, 0, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(SegmentLength(0, 0, c.x, c.y), c.length) << c.x << "," << c.y;
}

TEST(DirectionCodeTest, FromOrigin) {
  const struct { int x, y, code; } cases[] = {
      {10, 0, kSegHorizontal},    {10, -10, kSegHorizontal}, {0, 10, kSegVertical},
      {-10, 10, kSegLeftFalling}, {10, 10, kSegRightFalling}, {3, 4, kSegRightFalling},
      {0, -10, kSegReverse},      {-10, 0, kSegReverse},     {-10, -10, kSegReverse},
      {0, 0, kSegHorizontal},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectionCode(0, 0, c.x, c.y), c.code) << c.x << "," << c.y;
}

// Moves whose heading sits on either side of each band edge.
TEST(DirectionCodeTest, BandEdgesByHeading) {
  // Heading runs opposite to MoveDirection, and a move straight right gives 360, not 0. The
  // horizontal band thus wraps around, from 341 through 360 and on up to 70.
  const struct { int x, y, heading, code; } cases[] = {
      {5, -14, 70, kSegHorizontal},    {1, -3, 71, kSegReverse},       {-63, 10, 190, kSegReverse},
      {-63, 11, 191, kSegLeftFalling}, {-22, 62, 250, kSegLeftFalling}, {-21, 62, 251, kSegVertical},
      {1, 4, 285, kSegVertical},       {3, 11, 286, kSegRightFalling},  {14, 5, 340, kSegRightFalling},
      {3, 1, 341, kSegHorizontal},     {9, 0, 360, kSegHorizontal},
  };
  for (const auto& c : cases) {
    // Checking the heading as well shows whether a wrong code comes from the angle or from the
    // band edge.
    EXPECT_EQ(Heading(0, 0, c.x, c.y), c.heading) << c.x << "," << c.y;
    EXPECT_EQ(DirectionCode(0, 0, c.x, c.y), c.code) << c.heading;
  }
}

}  // namespace
}  // namespace orvo
