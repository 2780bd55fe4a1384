// Elastic distance: cell values, band bounds and the parity rule.
#include "fine/elastic.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace orvo {
namespace {

// A set whose point sequence is `points` (an even number of them).
SegmentSet FromPoints(const std::vector<std::pair<int, int>>& points) {
  SegmentSet set{};
  set.endCount = static_cast<uint8_t>(points.size());
  for (size_t k = 0; k + 1 < points.size(); k += 2) {
    set.ends[k / 2] = {points[k].first, points[k].second, points[k + 1].first, points[k + 1].second};
  }
  return set;
}

SegmentSet Repeated(int count, int x, int y) {
  return FromPoints(std::vector<std::pair<int, int>>(count, {x, y}));
}

struct Cell {
  int row, column, cost, length;
};

// The rows the cell checks read back.
ElasticRows g_rows;

void ExpectCells(const std::vector<Cell>& cells) {
  for (const Cell& c : cells) {
    const ElasticCell& got = g_rows.At(c.row, c.column);
    EXPECT_EQ(got.cost, c.cost) << c.row << "," << c.column;
    EXPECT_EQ(got.length, c.length) << c.row << "," << c.column;
  }
}

TEST(ElasticDistanceTest, IdenticalSetsGive1000) {
  std::vector<std::pair<int, int>> points;
  for (int k = 0; k < 150; ++k) points.emplace_back((k * 11) % 64, (k * 29) % 64);
  for (size_t n : {2u, 4u, 12u, 40u, 150u}) {
    const SegmentSet set = FromPoints({points.begin(), points.begin() + n});
    EXPECT_EQ(ElasticDistance(&set, &set), 1000) << n;
  }
}

TEST(ElasticDistanceTest, OneSegmentCells) {
  const SegmentSet set = FromPoints({{0, 0}, {10, 0}});
  EXPECT_EQ(ElasticDistance(&set, &set, &g_rows), 1000);
  ExpectCells({{0, 0, 1000, 1}, {0, 1, 11049, 1}, {1, 0, 11049, 1}, {1, 1, 2000, 2}});
}

// A diagonal step into an odd row and an even column is refused: cell (1, 2)
// comes from (1, 1) rather than from the far cheaper (0, 1), and the
// distance follows.
TEST(ElasticDistanceTest, ParityRefusesSegmentEndToNextStart) {
  const SegmentSet prototype = FromPoints({{0, 0}, {10, 0}});
  const SegmentSet sample = FromPoints({{0, 0}, {0, 0}, {10, 0}, {10, 0}});
  EXPECT_EQ(ElasticDistance(&prototype, &sample, &g_rows), 6524);
  ExpectCells({{0, 0, 1000, 1},  {0, 1, 2000, 1},  {0, 2, 12049, 1}, {0, 3, 22098, 1},
               {1, 0, 11049, 1}, {1, 1, 11049, 2}, {1, 2, 12049, 2}, {1, 3, 13049, 2}});
}

TEST(ElasticDistanceTest, FarApartSetsStayExactInTheLargestCase) {
  const SegmentSet near = Repeated(150, 0, 0);
  const SegmentSet far = Repeated(150, 63, 63);
  EXPECT_EQ(ElasticDistance(&near, &far), 89101);
  const SegmentSet farShorter = Repeated(140, 63, 63);
  EXPECT_EQ(ElasticDistance(&farShorter, &near), 89101);
}

// The columns that one of the last two rows (m - 2 or m - 1) visits. The
// sample and the other prototype points lie at (0, 0); the row's own point
// lies at (63, 63), so its cells cost at least DistanceTable[63][63] = 89101
// while every other row's stay far below (m, n <= 30).
std::pair<int, int> Band(int m, int n, int row) {
  for (auto& cell : g_rows.cells) cell = {-7, -7};
  std::vector<std::pair<int, int>> points(m, {0, 0});
  points[row] = {63, 63};
  const SegmentSet prototype = FromPoints(points);
  const SegmentSet sample = Repeated(n, 0, 0);
  ElasticDistance(&prototype, &sample, &g_rows);
  int lo = -1, hi = -1;
  for (int j = 0; j < 150; ++j) {
    if (g_rows.At(row, j).cost < 89101) continue;
    if (lo < 0) lo = j;
    hi = j + 1;
  }
  return {lo, hi};
}

TEST(ElasticDistanceTest, BandBounds) {
  const struct { int m, n, row, lo, hi; } cases[] = {
      {2, 12, 0, 0, 10},    {2, 12, 1, 6, 12},    // ratio 1536: centres 6 and 12
      {20, 20, 18, 13, 20}, {20, 20, 19, 14, 20}, // ratio 256: i - 5 .. i + 5, cut at n
      {4, 4, 2, 0, 4},      {4, 4, 3, 0, 4},
      {30, 24, 28, 17, 24}, {30, 24, 29, 17, 24}, // ratio 204
      {6, 6, 4, 0, 6},      {2, 2, 0, 0, 2},
      {2, 10, 0, 0, 9},                           // ratio 1280: centre 5, cut at 0 only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Band(c.m, c.n, c.row), std::make_pair(c.lo, c.hi)) << c.m << "x" << c.n << " row " << c.row;
  }
}

// Two alignments measured together give each one's own distance and the
// same band cells in the last two rows, whatever the other lane holds:
// across the length rule, short samples (narrow windows; 4 x 7 has a band
// of 7 columns in row 2), steep and clipped bands,
// the 64-bit comparisons of the largest sizes, and small coordinate ranges
// (many equal average costs, so the order of the comparisons shows).
TEST(ElasticDistanceTest, PairEqualsEachAlone) {
  const struct { int m, n; } sizes[] = {{2, 1},   {2, 2},   {2, 12},  {4, 3},   {6, 5},   {4, 6},   {4, 7},
                                        {8, 7},   {8, 8},   {10, 9},  {10, 20}, {20, 10}, {24, 30},
                                        {36, 26}, {40, 40}, {150, 150}, {150, 140}};
  std::mt19937 rng(11);
  ElasticRowPair pairRows;
  for (const auto& size : sizes) {
    for (const int range : {3, 64}) {
      int32_t px[2][kMaxEndCount], py[2][kMaxEndCount], sx[kMaxEndCount], sy[kMaxEndCount];
      for (int k = 0; k < size.n; ++k) sx[k] = rng() % range, sy[k] = rng() % range;
      for (auto* lane : {px[0], py[0], px[1], py[1]})
        for (int k = 0; k < size.m; ++k) lane[k] = rng() % range;
      const int32_t* const xs[2] = {px[0], px[1]};
      const int32_t* const ys[2] = {py[0], py[1]};
      int32_t got[2];
      for (auto& cell : pairRows.cells) cell = {-7, -7};
      ElasticPointDistancePair(xs, ys, size.m, sx, sy, size.n, &pairRows, got);
      for (int l = 0; l < 2; ++l) {
        for (auto& cell : g_rows.cells) cell = {-7, -7};
        EXPECT_EQ(got[l], ElasticPointDistance(px[l], py[l], size.m, sx, sy, size.n, &g_rows))
            << size.m << "x" << size.n << " range " << range << " lane " << l;
        // The single alignment's band cells are those of length >= 1.
        for (int row = size.m > 1 ? size.m - 2 : 0; row < size.m; ++row) {
          for (int j = 0; j < size.n; ++j) {
            const ElasticCell& want = g_rows.At(row, j);
            if (want.length < 1) continue;
            EXPECT_EQ(pairRows.At(l, row, j).cost, want.cost) << size.m << "x" << size.n << " " << row << "," << j;
            EXPECT_EQ(pairRows.At(l, row, j).length, want.length) << size.m << "x" << size.n << " " << row << "," << j;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvo
