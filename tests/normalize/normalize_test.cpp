/*
 * Checks the step that stretches an ink over a width x height grid according to how its strokes
 * are spread over columns and rows. Fixed cases pin exact outputs, while random and hostile inks
 * are checked for general rules and against a plain cell-by-cell implementation. Most tests go
 * through Normalize, which copies the ink, runs NormalizeInk in place and cuts the result after
 * its end marker. The last test makes allocations fail to pin the fallback output and the release
 * of memory.
 */
#include "normalize/normalize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "support/hostile_inks.h"
#include "support/plain_normalize.h"

// Comparison and printing of ink entries for the assertions (found by
// argument-dependent lookup, so they live beside OrvoInkPoint).
static bool operator==(const OrvoInkPoint& a, const OrvoInkPoint& b) { return a.x == b.x && a.y == b.y; }
static std::ostream& operator<<(std::ostream& os, const OrvoInkPoint& p) {
  return os << "(" << p.x << "," << p.y << ")";
}

namespace orvo {
namespace {

using Ink = std::vector<InkPoint>;

// Runs NormalizeInk on a copy of `ink` and returns the entries up to and
// including the end marker.
Ink Normalize(Ink ink, int width, int height) {
  // The fallback result, pinned in the last test, takes four entries, so shorter inks get that
  // much room. Padding with end markers does not change what the ink means.
  ink.resize(ink.size() < 4 ? 4 : ink.size(), InkPoint{-1, -1});
  NormalizeInk(ink.data(), width, height);
  Ink out;
  for (const InkPoint& p : ink) {
    out.push_back(p);
    // A y of -1 alone ends the ink, whatever x is.
    if (p.y == -1) break;
  }
  return out;
}

TEST(InkBoundsTest, CoversPointsOnlyAndStopsAtTheEnd) {
  // The box starts inside out, so the first point replaces all four limits.
  InkBox box = {32767, 32767, -1, -1};
  // An x of -1 alone marks a pen-up, even with y 7. Counting a marker would pull minX to -1, and
  // reading past the end would raise the maxima to 900.
  const Ink ink = {{10, 20}, {-1, 0}, {30, 5}, {-1, 7}, {-1, 0}, {-1, -1}, {900, 900}};
  InkBounds(ink.data(), &box);
  EXPECT_EQ(box.minX, 10);
  EXPECT_EQ(box.maxX, 30);
  EXPECT_EQ(box.minY, 5);
  EXPECT_EQ(box.maxY, 20);
  box = {32767, 32767, -1, -1};
  // Starting at the end marker finds no point, so the box keeps its starting maxX of -1, which
  // tells callers the ink is empty.
  InkBounds(ink.data() + 5, &box);
  EXPECT_EQ(box.maxX, -1);
}

struct NormalizeCase {
  const char* name;
  Ink in;
  int width, height;
  Ink out;
};

TEST(NormalizeInkTest, Cases) {
  // In the first case y 20 lies 8 of 28 rows into the box, where even scaling gives 18; the ink
  // density moves it to 19. In the lone point case the box reaches 500, so {10,10} lands on {2,2}
  // instead of {63,63}, although the point that widened it is dropped.
  const NormalizeCase cases[] = {
      {"two strokes stretched by density",
       {{10, 20}, {14, 20}, {30, 20}, {-1, 0}, {20, 12}, {20, 16}, {20, 40}, {-1, 0}, {-1, -1}},
       64, 64,
       {{0, 19}, {12, 19}, {63, 19}, {-1, 0}, {32, 0}, {32, 9}, {32, 63}, {-1, 0}, {-1, -1}}},
      {"end marker alone", {{-1, -1}}, 64, 64, {{-1, -1}}},
      {"pen-up markers only", {{-1, 0}, {-1, 0}, {-1, -1}}, 64, 64, {{-1, -1}}},
      {"one-point stroke", {{5, 7}, {-1, 0}, {-1, -1}}, 64, 64, {{-1, -1}}},
      {"two equal points", {{5, 7}, {5, 7}, {-1, 0}, {-1, -1}}, 64, 64, {{-1, -1}}},
      {"vertical stroke keeps the middle column", {{3, 3}, {3, 30}, {-1, 0}, {-1, -1}}, 64, 64,
       {{33, 0}, {33, 63}, {-1, 0}, {-1, -1}}},
      {"horizontal stroke keeps the middle row", {{3, 3}, {30, 3}, {-1, 0}, {-1, -1}}, 64, 64,
       {{0, 33}, {63, 33}, {-1, 0}, {-1, -1}}},
      {"diagonal", {{5, 5}, {6, 6}, {-1, 0}, {-1, -1}}, 64, 64,
       {{0, 0}, {63, 63}, {-1, 0}, {-1, -1}}},
      {"lone point widens the box and is dropped",
       {{0, 0}, {10, 10}, {-1, 0}, {500, 500}, {-1, 0}, {-1, -1}}, 64, 64,
       {{0, 0}, {2, 2}, {-1, 0}, {-1, -1}}},
      {"other grid size", {{5, 7}, {90, 70}, {40, 10}, {-1, 0}, {-1, -1}}, 32, 48,
       {{0, 0}, {31, 47}, {10, 2}, {-1, 0}, {-1, -1}}},
      {"repeats dropped across a stroke", {{4, 4}, {4, 4}, {9, 9}, {9, 9}, {-1, 0}, {-1, -1}}, 64, 64,
       {{0, 0}, {63, 63}, {-1, 0}, {-1, -1}}},
      {"last stroke without pen-up keeps its single point",
       {{0, 0}, {20, 20}, {-1, 0}, {10, 10}, {-1, -1}}, 64, 64,
       {{0, 0}, {63, 63}, {-1, 0}, {32, 32}, {-1, -1}}},
  };
  for (const NormalizeCase& c : cases) {
    EXPECT_EQ(Normalize(c.in, c.width, c.height), c.out) << c.name;
  }
}

// Column totals here pass 10,000,000, so the mapping product (total x 630)
// leaves 32 bits, signed or unsigned.
TEST(NormalizeInkTest, LargeDensityMapsWithoutOverflow) {
  Ink ink;
  for (int i = 0; i < 1000; ++i) {
    // The 999 moves between these points cross about 30 million columns, and 30 million x 630 is
    // about 19 billion, far beyond the 4,294,967,295 that 32 bits hold.
    ink.push_back({static_cast<int16_t>(i % 2 == 0 ? 0 : 30000), static_cast<int16_t>(i % 2 * 3)});
  }
  ink.push_back({10000, 1});
  ink.push_back({-1, 0});
  ink.push_back({-1, -1});
  const Ink out = Normalize(ink, 64, 64);
  // 1001 points and two markers: no entry may be dropped.
  ASSERT_EQ(out.size(), 1003u);
  // The ink is 30000 wide but only 3 high, so its rows stay near the middle, 30 to 34, instead of
  // filling the grid. Column 10000, a third of the way, lands on 63 / 3 = 21.
  EXPECT_EQ(out[0], (InkPoint{0, 30}));
  EXPECT_EQ(out[1], (InkPoint{63, 34}));
  EXPECT_EQ(out[1000], (InkPoint{21, 32}));
}

TEST(NormalizeInkTest, OutputStaysInTheGridForVariedInk) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    // Unsigned arithmetic wraps by definition, so each run sees the same inks. The range must not
    // be zero, which the + 1 terms at the calls ensure.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int trial = 0; trial < 300; ++trial) {
    Ink ink;
    // At most 32768, so the largest coordinate drawn is 32767 and fits int16_t.
    const uint32_t extent = 1 + next(trial % 3 == 0 ? 32768 : 200);
    const uint32_t strokes = next(5);
    for (uint32_t s = 0; s < strokes; ++s) {
      // Zero points is allowed and leaves a stroke that is just a pen-up.
      const uint32_t points = next(8);
      for (uint32_t p = 0; p < points; ++p) {
        ink.push_back({static_cast<int16_t>(next(extent)), static_cast<int16_t>(next(extent / 3 + 1))});
      }
      ink.push_back({-1, 0});
    }
    ink.push_back({-1, -1});
    const int width = trial % 2 == 0 ? 64 : 17;
    const Ink out = Normalize(ink, width, 64);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << ::testing::PrintToString(ink));
    ASSERT_LE(out.size(), ink.size());
    ASSERT_EQ(out.back(), (InkPoint{-1, -1}));
    for (size_t k = 0; k + 1 < out.size(); ++k) {
      const InkPoint p = out[k];
      if (p.x == -1) {
        ASSERT_EQ(p.y, 0);
      } else {
        ASSERT_TRUE(p.x >= 0 && p.x < width && p.y >= 0 && p.y < 64);
      }
      // Equal neighbours would mean a repeated point or, for two pen-ups, an empty stroke.
      if (k > 0) {
        ASSERT_FALSE(p == out[k - 1]);
      }
    }
  }
}

// The histograms are counted by differences: the same output as counting
// cell by cell, for small and large inks, stray coordinates outside the ink
// format (negative, down to -32768), every hostile shape, and long moves
// across the whole coordinate range.
TEST(NormalizeInkTest, SameAsCountingCellByCell) {
  auto expectSame = [](const Ink& ink, int width, int height, const std::string& what) {
    Ink plain = ink;
    // The same padding as in Normalize, so both versions start from identical buffers.
    plain.resize(plain.size() < 4 ? 4 : plain.size(), InkPoint{-1, -1});
    plain::NormalizeInk(plain.data(), width, height);
    Ink expected;
    for (const InkPoint& p : plain) {
      expected.push_back(p);
      if (p.y == -1) break;
    }
    // A failed ASSERT leaves only this lambda, so the remaining inks are still compared.
    ASSERT_EQ(Normalize(ink, width, height), expected) << what;
  };
  test::InkRandom random(99);
  for (int trial = 0; trial < 400; ++trial) {
    const bool stray = trial % 4 == 3;
    const int lo = stray ? -32768 : 0;
    const int span = trial % 3 == 0 ? 32767 : static_cast<int>(1 + random.Next(300));
    Ink ink;
    const uint32_t strokes = random.Next(6);
    for (uint32_t s = 0; s < strokes; ++s) {
      const uint32_t points = random.Next(12);
      for (uint32_t k = 0; k < points; ++k) {
        // Stray trials draw from -32768 upwards: with span 32767 the range is 65535 values, ending
        // at 32766. Other trials draw 0..span inclusive.
        int x = lo + static_cast<int>(random.Next(span + (stray ? 32768 : 1)));
        const int y = lo + static_cast<int>(random.Next(span + (stray ? 32768 : 1)));
        // -1 would turn a point into a marker, so x and y are moved off it.
        if (x == -1) x = -2;
        ink.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y == -1 ? -3 : y)});
      }
      // In every seventh trial the last stroke runs straight into the end marker without a pen-up.
      if (trial % 7 != 0 || s + 1 < strokes) ink.push_back({-1, 0});
    }
    ink.push_back({-1, -1});
    expectSame(ink, trial % 2 == 0 ? 64 : 23, trial % 5 == 0 ? 7 : 64, "trial " + std::to_string(trial));
  }
  for (test::HostileShape shape : test::kHostileShapes) {
    expectSame(test::HostileInk(shape, 800, 1), 64, 64, test::ShapeName(shape));
    expectSame(test::HostileInk(shape, 800, 2, -32768, 32767), 64, 64, test::ShapeName(shape));
  }
  expectSame(test::HostileInk(test::HostileShape::kBackAndForth, 1500, 1), 64, 64, "long moves");
}

TEST(NormalizeInkTest, FallsBackWhenAHistogramCannotBeReserved) {
  const Ink ink = {{10, 20}, {14, 20}, {30, 20}, {-1, 0}, {20, 12}, {20, 40}, {-1, 0}, {-1, -1}};
  // Failing the first and then the second allocation covers both histograms. The live count must
  // return to its old value, so when the second fails the first has to be released.
  for (long failing : {1L, 2L}) {
    // Resetting before arming the failure makes the number count from the next allocation.
    testing::ResetAllocationCounters();
    const long live = testing::LiveAllocations();
    testing::FailAllocationAt(failing);
    EXPECT_EQ(Normalize(ink, 64, 64), (Ink{{0, 0}, {63, 0}, {-1, 0}, {-1, -1}})) << failing;
    EXPECT_EQ(testing::LiveAllocations(), live);
  }
  testing::ResetAllocationCounters();
  EXPECT_EQ(Normalize({{-1, 0}, {-1, -1}}, 64, 64), (Ink{{-1, -1}}));
  EXPECT_EQ(testing::AllocationCalls(), 0);  // no histogram without a point
}

}  // namespace
}  // namespace orvo
