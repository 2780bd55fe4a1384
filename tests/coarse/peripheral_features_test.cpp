// Peripheral features: counts of full and empty rasters, the features of a
// known stroke, single cells at the corners and centre, and which cells of a
// line count as its first and second entering cells.
#include "coarse/peripheral_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_features.h"

namespace orvo {
namespace {

using FeatureMap = std::map<int, int>;  // index -> non-zero count

FeatureMap NonZero(const PeripheralFeatures& features) {
  FeatureMap out;
  for (int i = 0; i < kFeatureCount; ++i)
    if (features.count[i] != 0) out[i] = features.count[i];
  return out;
}

constexpr int Cell(int x, int y) { return y * kRasterSide + x; }

TEST(ExtractPeripheralFeatures, EmptyRasterGivesZeroCounts) {
  DirectionRaster raster = {};
  PeripheralFeatures features;
  std::memset(features.count, 0x5A, sizeof features.count);  // cleared first
  ExtractPeripheralFeatures(&raster, &features);
  EXPECT_TRUE(NonZero(features).empty());
}

TEST(ExtractPeripheralFeatures, FullRasterCountsEveryLineOnceAtItsStartCell) {
  DirectionRaster raster;
  std::memset(raster.cells, 0xFF, sizeof raster.cells);
  PeripheralFeatures features;
  ExtractPeripheralFeatures(&raster, &features);
  for (int i = 0; i < kFeatureCount; ++i) {
    const int f = i / 512, e = (i / 256) % 2;
    const int expected = e == 1 ? 0 : (f == 0 ? 8 : 16);
    ASSERT_EQ(features.count[i], expected) << "feature " << i;
  }
}

TEST(ComputePeripheralFeatures, HorizontalStroke) {
  const InkPoint ink[] = {{10, 20}, {50, 20}, kPenUp, kInkEnd};
  PeripheralFeatures features;
  ComputePeripheralFeatures(ink, &features);
  const FeatureMap expected = {{2, 1},   {9, 6},   {10, 8},  {11, 8},  {12, 8},  {13, 8},
                               {14, 3},  {18, 1},  {515, 11}, {516, 16}, {517, 8}, {522, 8},
                               {523, 16}, {524, 8}, {533, 8}, {537, 2}, {538, 9}};
  EXPECT_EQ(NonZero(features), expected);
  DirectionRaster raster;
  DrawDirectionRaster(ink, &raster);
  for (int x = 10; x <= 50; ++x) EXPECT_EQ(raster.cells[Cell(x, 20)], 0x01) << x;
}

// The extraction against every scan of the table run one by one through
// ScanLine, over rasters of every density, with runs and gaps in all
// directions, with the portable kernels and with the processor's own.
TEST(ExtractPeripheralFeatures, AgreesWithEveryScanRunThroughScanLine) {
  struct Scan {
    int start, step, cells, slot;
  };
  std::vector<Scan> scans;
  for (int i = 0; i < 64; ++i) {
    scans.push_back({Cell(0, i), 1, 32, i >> 3});
    scans.push_back({Cell(i, 0), 64, 32, 8 + (i >> 3)});
    scans.push_back({Cell(63, i), -1, 32, 16 + (i >> 3)});
    scans.push_back({Cell(i, 63), -64, 32, 24 + (i >> 3)});
  }
  for (int j = 0; j < 64; ++j) {
    const int L = 32 - (j >> 1), S = (j >> 1) + 1, g = j >> 4;
    scans.push_back({Cell(0, j), 65, L, 512 + 3 - g});
    scans.push_back({Cell(j, 0), 65, L, 512 + 4 + g});
    scans.push_back({Cell(j, 0), 63, S, 512 + 8 + g});
    scans.push_back({Cell(63, j), 63, L, 512 + 12 + g});
    scans.push_back({Cell(j, 63), -65, S, 512 + 16 + g});
    scans.push_back({Cell(63, j), -65, S, 512 + 23 - g});
    scans.push_back({Cell(0, j), -63, S, 512 + 24 + g});
    scans.push_back({Cell(j, 63), -63, L, 512 + 28 + g});
  }
  std::mt19937 rng(3);
  for (int density : {1, 3, 10, 30, 60, 90, 99}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(::testing::Message() << "density " << density << "% round " << round);
      DirectionRaster raster;
      std::uniform_int_distribution<int> percent(0, 99), bits(1, 255);
      for (uint8_t& cell : raster.cells) cell = percent(rng) < density ? static_cast<uint8_t>(bits(rng)) : 0;
      PeripheralFeatures expected = {};
      for (const Scan& scan : scans) ScanLine(&raster, scan.start, scan.step, scan.cells, scan.slot, &expected);
      // The portable extraction, the one this processor runs and, on
      // x86-64, the one of a processor without AVX2.
      for (int mode = 0; mode < 3; ++mode) {
        g_portableKernelsOnly = mode == 0;
        g_avx2KernelsOff = mode == 2;
        SCOPED_TRACE(ActiveKernelName());
        PeripheralFeatures features;
        ExtractPeripheralFeatures(&raster, &features);
        g_portableKernelsOnly = false;
        g_avx2KernelsOff = false;
        ASSERT_EQ(NonZero(features), NonZero(expected));
      }
    }
  }
}

// One marked cell: which scans meet it, in which slots. Corner cells lie on
// a main diagonal, which is scanned from the same corner once for each of
// the two edges that meet there; the centre cell (31, 32) is the middle of
// the odd diagonal x - y = -1, seen from both of its ends.
struct SingleCellCase {
  std::string name;
  int x, y;
  uint8_t bits;
  FeatureMap expected;
};

class SingleCellTest : public ::testing::TestWithParam<SingleCellCase> {};

TEST_P(SingleCellTest, CountsInTheScansThatReachIt) {
  const SingleCellCase& c = GetParam();
  DirectionRaster raster = {};
  raster.cells[Cell(c.x, c.y)] = c.bits;
  PeripheralFeatures features;
  ExtractPeripheralFeatures(&raster, &features);
  EXPECT_EQ(NonZero(features), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SingleCellTest,
    ::testing::Values(
        // bit 1 (k = 1): index 32 + m; diagonal slots 512 + 32 + m.
        SingleCellCase{"TopLeftCorner", 0, 0, 0x02,
                       {{32 + 0, 1}, {32 + 8, 1}, {544 + 3, 1}, {544 + 4, 1}, {544 + 8, 1}, {544 + 24, 1}}},
        // bit 5 (k = 5): index 160 + m.
        SingleCellCase{"BottomRightCorner", 63, 63, 0x20,
                       {{160 + 23, 1}, {160 + 31, 1}, {672 + 15, 1}, {672 + 19, 1}, {672 + 20, 1}, {672 + 31, 1}}},
        // bits 0 and 6: both tallied in every scan that meets the cell.
        SingleCellCase{"Centre", 31, 32, 0x41,
                       {{4, 1},   {27, 1},   {515, 1},  {531, 1},  {539, 1},  {540, 1},
                        {196, 1}, {219, 1}, {707, 1}, {723, 1}, {731, 1}, {732, 1}}}),
    [](const ::testing::TestParamInfo<SingleCellCase>& info) { return info.param.name; });

// ScanLine over row 0 of a raster whose marked cells are given; the scan
// starts at the left edge unless said otherwise. Slot 0.
struct ScanCase {
  std::string name;
  std::map<int, uint8_t> row;  // x -> bits
  int start, step, cellCount;
  FeatureMap expected;
};

class ScanLineTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanLineTest, CountsFirstAndSecondEnteringCells) {
  const ScanCase& c = GetParam();
  DirectionRaster raster = {};
  for (const auto& [x, bits] : c.row) raster.cells[Cell(x, 0)] = bits;
  PeripheralFeatures features = {};
  ScanLine(&raster, c.start, c.step, c.cellCount, 0, &features);
  EXPECT_EQ(NonZero(features), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScanLineTest,
    ::testing::Values(
        ScanCase{"Empty", {}, 0, 1, 32, {}},
        ScanCase{"OneRunCountsOnlyItsFirstCell", {{3, 0x01}, {4, 0x04}, {5, 0x10}}, 0, 1, 32, {{0, 1}}},
        ScanCase{"SecondRunStartsAfterAGap",
                 {{3, 0x01}, {4, 0x04}, {7, 0x10}, {8, 0x02}, {10, 0x80}},
                 0, 1, 32, {{0, 1}, {256 + 128, 1}}},
        ScanCase{"AllBitsOfAnEnteringCell", {{0, 0xFF}, {2, 0x81}}, 0, 1, 32,
                 {{0, 1}, {32, 1}, {64, 1}, {96, 1}, {128, 1}, {160, 1}, {192, 1}, {224, 1},
                  {256, 1}, {256 + 224, 1}}},
        ScanCase{"SecondRunAtTheLastScannedCell", {{29, 0x01}, {31, 0x04}}, 0, 1, 32, {{0, 1}, {256 + 64, 1}}},
        ScanCase{"CellsBeyondTheCountAreUnseen", {{29, 0x01}, {32, 0x04}, {40, 0x10}}, 0, 1, 32, {{0, 1}}},
        ScanCase{"FarHalfIsUnseen", {{40, 0x01}}, 0, 1, 32, {}},
        ScanCase{"FromTheRightEdge", {{40, 0x01}, {35, 0x10}}, 63, -1, 32, {{0, 1}, {256 + 128, 1}}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orvo
