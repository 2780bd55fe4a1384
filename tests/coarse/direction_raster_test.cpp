// Drawing ink into the direction raster: worked strokes, segment cell counts
// in every direction, bit collection, and the guard against off-grid ink.
#include "coarse/direction_raster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/inks.h"

namespace orvo {
namespace {

using Cells = std::map<std::pair<int, int>, int>;  // (x, y) -> bits

using test::MakeInk;

Cells MarkedCells(const DirectionRaster& raster) {
  Cells marked;
  for (int y = 0; y < kRasterSide; ++y)
    for (int x = 0; x < kRasterSide; ++x)
      if (raster.cells[y * kRasterSide + x] != 0) marked[{x, y}] = raster.cells[y * kRasterSide + x];
  return marked;
}

struct DrawCase {
  std::string name;
  std::vector<std::vector<std::pair<int, int>>> strokes;
  Cells expected;
};

class DrawDirectionRasterTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawDirectionRasterTest, MarksExactlyTheExpectedCells) {
  const DrawCase& c = GetParam();
  const std::vector<InkPoint> ink = MakeInk(c.strokes);
  DirectionRaster raster;
  std::memset(raster.cells, 0xA5, sizeof raster.cells);  // cleared by the drawing
  DrawDirectionRaster(ink.data(), &raster);
  EXPECT_EQ(MarkedCells(raster), c.expected);
}

Cells Run(int x0, int y0, int dx, int dy, int n, int bits) {
  Cells cells;
  for (int k = 0; k < n; ++k) cells[{x0 + k * dx, y0 + k * dy}] = bits;
  return cells;
}

Cells Merge(Cells a, const Cells& b) {
  for (const auto& [cell, bits] : b) a[cell] |= bits;
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, DrawDirectionRasterTest,
    ::testing::Values(
        DrawCase{"ShallowSegment", {{{0, 0}, {3, 1}}}, {{{0, 0}, 0x01}, {{1, 0}, 0x02}, {{2, 1}, 0x01}, {{3, 1}, 0x01}}},
        DrawCase{"InnerSegmentStopsShortOfItsEnd",
                 {{{0, 0}, {3, 1}, {6, 1}}},
                 Merge({{{0, 0}, 0x01}, {{1, 0}, 0x02}, {{2, 1}, 0x01}}, Run(3, 1, 1, 0, 4, 0x01))},
        DrawCase{"SteepSegment", {{{0, 0}, {1, 3}}}, {{{0, 0}, 0x04}, {{0, 1}, 0x02}, {{1, 2}, 0x04}, {{1, 3}, 0x04}}},
        DrawCase{"TieGoesToX", {{{9, 9}, {4, 4}}}, Run(9, 9, -1, -1, 6, 0x20)},
        DrawCase{"ClosedStrokeCollectsBitsAtItsStart",
                 {{{0, 5}, {4, 5}, {4, 1}, {0, 1}, {0, 5}}},
                 Merge(Merge(Run(0, 5, 1, 0, 4, 0x01), Run(4, 5, 0, -1, 4, 0x40)),
                       Merge(Run(4, 1, -1, 0, 4, 0x10), Run(0, 1, 0, 1, 5, 0x04)))},
        DrawCase{"OnlyTheEndMarker", {}, {}},
        DrawCase{"SinglePointStroke", {{{7, 7}}}, {}},
        DrawCase{"RepeatedPointEndingAStroke", {{{2, 2}, {2, 2}}}, {{{2, 2}, 0x02}}},
        DrawCase{"RepeatedPointInsideAStroke", {{{1, 1}, {1, 1}, {3, 1}}}, Run(1, 1, 1, 0, 3, 0x01)},
        DrawCase{"CrossingStrokesCollectBits",
                 {{{0, 2}, {4, 2}}, {{2, 0}, {2, 4}}},
                 Merge(Run(0, 2, 1, 0, 5, 0x01), Run(2, 0, 0, 1, 5, 0x04))},
        DrawCase{"GridEdges", {{{63, 0}, {0, 63}}}, Run(63, 0, -1, 1, 64, 0x08)},
        // Off-grid endpoints: such a segment is not drawn, not even at its
        // endpoint inside the grid; the stroke's other segments are.
        DrawCase{"EndpointPastTheRightEdge", {{{10, 10}, {64, 10}, {20, 20}, {23, 20}}}, Run(20, 20, 1, 0, 4, 0x01)},
        DrawCase{"EndpointPastTheBottomEdge", {{{3, 3}, {3, 64}}, {{5, 5}, {6, 5}}}, Run(5, 5, 1, 0, 2, 0x01)},
        DrawCase{"NegativeCoordinates", {{{-5, 3}, {5, 3}}, {{4, 4}, {4, -2}}}, {}},
        DrawCase{"FarOutside", {{{32767, 32767}, {0, 0}}, {{1, 1}, {-32768, 1}}}, {}},
        DrawCase{"PointWithYMinusOneEndsTheInk", {{{1, 1}, {2, 1}, {3, -1}, {4, 1}, {5, 1}}}, Run(1, 1, 1, 0, 1, 0x01)}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

// For every end point Q from a fixed start P, in every direction: an inner
// segment marks max(dx, dy) cells and leaves Q to the next segment; the
// stroke's last segment marks Q too. Every cell of a straight or diagonal
// segment holds only the straight or only the diagonal bit.
TEST(DirectionRasterSegments, CellCountsAndBitsInEveryDirection) {
  const int px = 20, py = 41;
  DirectionRaster raster;
  for (int qy = 0; qy < kRasterSide; ++qy) {
    for (int qx = 0; qx < kRasterSide; ++qx) {
      SCOPED_TRACE(::testing::Message() << "Q = (" << qx << ", " << qy << ")");
      const int dx = std::abs(qx - px), dy = std::abs(qy - py);
      const int major = dx > dy ? dx : dy;
      // P, Q, Q: the inner segment P-Q, then the zero-length last segment
      // that marks Q alone with 0x02.
      DrawDirectionRaster(MakeInk({{{px, py}, {qx, qy}, {qx, qy}}}).data(), &raster);
      Cells inner = MarkedCells(raster);
      ASSERT_EQ((inner[{qx, qy}]), 0x02);
      inner.erase({qx, qy});
      EXPECT_EQ(static_cast<int>(inner.size()), major);

      DrawDirectionRaster(MakeInk({{{px, py}, {qx, qy}}}).data(), &raster);
      const Cells last = MarkedCells(raster);
      EXPECT_EQ(static_cast<int>(last.size()), major + 1);
      if (major == 0) continue;  // P alone: the repeated-point case above
      EXPECT_NE(last.count({px, py}), 0u);
      EXPECT_NE(last.count({qx, qy}), 0u);
      const int sx = qx < px ? -1 : 1, sy = qy < py ? -1 : 1;
      const int diagonalBit = sy > 0 ? (sx > 0 ? 0x02 : 0x08) : (sx > 0 ? 0x80 : 0x20);
      const int straightBit = dx >= dy ? (sx > 0 ? 0x01 : 0x10) : (sy > 0 ? 0x04 : 0x40);
      for (const auto& [cell, bits] : last) {
        if (dx == 0 || dy == 0)
          EXPECT_EQ(bits, straightBit);
        else if (dx == dy)
          EXPECT_EQ(bits, diagonalBit);
        else
          EXPECT_TRUE(bits == straightBit || bits == diagonalBit) << bits;
      }
    }
  }
}

// Off-grid ink of every kind never writes beyond the 4096 cells.
TEST(DirectionRasterSegments, NeverWritesOutsideTheGrid) {
  struct Guarded {
    uint8_t before[4096];
    DirectionRaster raster;
    uint8_t after[4096];
  } guarded = {};
  const std::vector<std::pair<int, int>> points = {{0, 0},   {63, 63}, {64, 0},  {0, 64},    {-2, 5},
                                                   {5, -2},  {100, 100}, {63, 64}, {32767, 1}, {-32768, -32768}};
  for (const auto& a : points)
    for (const auto& b : points) {
      DrawDirectionRaster(MakeInk({{a, b}}).data(), &guarded.raster);
      DrawDirectionRaster(MakeInk({{a, b, a}}).data(), &guarded.raster);
    }
  for (int k = 0; k < 4096; ++k) {
    ASSERT_EQ(guarded.before[k], 0) << k;
    ASSERT_EQ(guarded.after[k], 0) << k;
  }
}

}  // namespace
}  // namespace orvo
