// Corner search and in-place stroke reduction.
#include "fine/polygon.h"

#include <gtest/gtest.h>

#include "core/alloc.h"
#include "fine/segment_list.h"
#include "ink.h"
#include "support/hostile_inks.h"
#include "support/plain_polygon.h"

namespace orvo {
namespace {

using test::MakeStroke;
using test::Points;

Points Reduced(const Points& input) {
  std::vector<InkPoint> stroke = MakeStroke(input);
  ReduceStroke(stroke.data());
  Points out;
  size_t k = 0;
  for (; k < stroke.size() && stroke[k].x != -1; ++k) out.emplace_back(stroke[k].x, stroke[k].y);
  EXPECT_LT(k, stroke.size());
  if (k < stroke.size()) {
    EXPECT_TRUE(IsPenUp(stroke[k])) << "marker after the corners";
  }
  return out;
}

Points Range(int x0, int y0, int dx, int dy, int steps) {
  Points p;
  for (int i = 0; i <= steps; ++i) p.emplace_back(x0 + i * dx, y0 + i * dy);
  return p;
}

struct ReduceCase {
  const char* name;
  Points input;
  Points corners;
};

Points LShape() {
  Points p = Range(10, 10, 0, 3, 13);  // down to (10, 49)
  Points right = Range(13, 49, 3, 0, 12);  // on to (49, 49)
  p.insert(p.end(), right.begin(), right.end());
  return p;
}

Points Zigzag() {
  Points p;
  for (int i = 0; i < 12; ++i) p.emplace_back(5 + 4 * i, i % 2 == 0 ? 10 : 30);
  return p;
}

void PrintTo(const ReduceCase& c, std::ostream* os) { *os << c.name; }

class ReduceStrokeTest : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(ReduceStrokeTest, Corners) { EXPECT_EQ(Reduced(GetParam().input), GetParam().corners); }

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReduceStrokeTest,
    ::testing::Values(
        ReduceCase{"Straight", Range(0, 0, 5, 5, 5), {{0, 0}, {25, 25}}},
        ReduceCase{"L", LShape(), {{10, 10}, {10, 49}, {49, 49}}},
        ReduceCase{"V", {{0, 0}, {5, 10}, {10, 20}, {15, 30}, {20, 20}, {25, 10}, {30, 0}},
                   {{0, 0}, {15, 30}, {30, 0}}},
        ReduceCase{"Overshoot", {{10, 10}, {30, 10}, {50, 10}, {30, 11}, {12, 12}},
                   {{10, 10}, {50, 10}, {12, 12}}},
        // Out and back along a line: the far point lies between 1.5 and 2
        // chord lengths squared from the start; the fold itself turns 135
        // degrees away from the end and the rest close to it.
        ReduceCase{"ShortOvershoot", {{10, 10}, {20, 10}, {30, 10}, {37, 10}, {34, 13}, {30, 13}},
                   {{10, 10}, {37, 10}, {30, 13}}},
        // A single turn of 136 degrees away from both ends splits; 135 does not.
        ReduceCase{"TurnOver135", {{30, 10}, {35, 10}, {15, 29}}, {{30, 10}, {35, 10}, {15, 29}}},
        ReduceCase{"TurnOf135", {{30, 10}, {35, 10}, {31, 14}}, {{30, 10}, {31, 14}}},
        // A point exactly 6 units from an end is no candidate.
        ReduceCase{"ApexSixFromStart", {{10, 10}, {16, 10}, {10, 20}}, {{10, 10}, {10, 20}}},
        // Turns of alternating sense cancel out.
        ReduceCase{"GentleZigzag",
                   {{10, 10}, {14, 12}, {18, 10}, {22, 12}, {26, 10}, {30, 12}, {34, 10}, {38, 12}, {42, 10},
                    {46, 12}, {50, 10}},
                   {{10, 10}, {50, 10}}},
        ReduceCase{"ShortBend", {{10, 10}, {12, 14}, {14, 10}}, {{10, 10}, {14, 10}}},
        ReduceCase{"RepeatedPoints", {{5, 5}, {5, 5}, {10, 10}, {10, 10}, {20, 20}},
                   {{5, 5}, {10, 10}, {20, 20}}},
        ReduceCase{"Zigzag", Zigzag(), Zigzag()},
        ReduceCase{"ClosedSquare",
                   {{10, 10}, {20, 10}, {30, 10}, {40, 10}, {40, 20}, {40, 30}, {40, 40}, {30, 40},
                    {20, 40}, {10, 40}, {10, 30}, {10, 20}, {10, 10}},
                   {{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReduceStrokeTest, TwoPointStrokeKeepsItsMarker) {
  std::vector<InkPoint> stroke = {{3, 3}, {40, 40}, {-1, 7}};
  ReduceStroke(stroke.data());
  EXPECT_EQ(stroke[0].x, 3);
  EXPECT_EQ(stroke[1].y, 40);
  EXPECT_EQ(stroke[2].x, -1);
  EXPECT_EQ(stroke[2].y, 7);
}

TEST(ReduceStrokeTest, LeavesTheStaleTailAndTheOldMarker) {
  std::vector<InkPoint> ink = MakeStroke(Range(0, 0, 5, 5, 5));
  ink.push_back({9, 9});
  ReduceStroke(ink.data());
  EXPECT_TRUE(IsPenUp(ink[2]));
  EXPECT_EQ(ink[3].x, 15);  // stale
  EXPECT_TRUE(IsPenUp(ink[6]));
  EXPECT_EQ(ink[7].x, 9);  // beyond the stroke: untouched
}

TEST(IsDegenerateStrokeTest, FewerThanTwoPoints) {
  const InkPoint none[] = {{-1, 0}, {-1, -1}};
  const InkPoint one[] = {{4, 4}, {-1, 0}};
  const InkPoint two[] = {{4, 4}, {5, 5}, {-1, -1}};
  EXPECT_TRUE(IsDegenerateStroke(none));
  EXPECT_TRUE(IsDegenerateStroke(one));
  EXPECT_FALSE(IsDegenerateStroke(two));
}

TEST(FindSplitPointTest, TestsInOrder) {
  // Deviation: the farthest point from the chord, the earlier on a tie.
  const std::vector<InkPoint> hump = MakeStroke({{0, 0}, {10, 20}, {30, 20}, {40, 0}});
  EXPECT_EQ(FindSplitPoint(hump.data(), 0, 3), 1);
  // Adjacent points: nothing between them.
  EXPECT_EQ(FindSplitPoint(hump.data(), 0, 1), -1);
  // Overshoot without a usable chord (f = 0): the point farthest out.
  const std::vector<InkPoint> loop = MakeStroke({{10, 10}, {30, 10}, {30, 30}, {10, 10}});
  EXPECT_EQ(FindSplitPoint(loop.data(), 0, 3), 2);
  // Points within 6 units of an end are no candidates.
  const std::vector<InkPoint> near = MakeStroke({{10, 10}, {12, 14}, {14, 10}});
  EXPECT_EQ(FindSplitPoint(near.data(), 0, 2), -1);
}

// Grid strokes that make the corner search work: corners cycled, points
// anywhere, small random steps, spirals, circles; 0..63 on both axes.
std::vector<InkPoint> GridStroke(test::InkRandom& random, int points) {
  const test::HostileShape shape = test::kHostileShapes[random.Next(9)];  // one stroke each
  std::vector<InkPoint> ink = test::HostileInk(shape, points + 2, random.Next(1000), 0, 63);
  ink.pop_back();  // keep the stroke and its pen-up marker
  return ink;
}

// The stroke's entries up to and including its first marker.
Points Corners(const std::vector<InkPoint>& stroke) {
  Points out;
  for (const InkPoint& p : stroke) {
    out.emplace_back(p.x, p.y);
    if (p.x == -1) break;
  }
  return out;
}

// The reduction searches a long grid stroke through an index of its cells
// and stored turns: the same corners as walking every stretch, for short and
// long strokes, with and without a corner limit, and when the index cannot
// be reserved.
TEST(ReduceStrokeTest, SameCornersAsThePlainSearch) {
  // A vertical chord over a long list: the farthest column's cells are all
  // equally far from it, and its first cell (neither its highest nor its
  // lowest) is the corner.
  {
    Points points = {{10, 10}, {60, 30}, {60, 24}, {60, 36}};
    for (int x = 12; x <= 41; ++x) {
      for (int y = 5; y <= 59; y += 5) points.emplace_back(x, x % 2 == 0 ? y : 64 - y);
    }
    points.emplace_back(10, 50);
    const std::vector<InkPoint> stroke = MakeStroke(points);
    std::vector<InkPoint> plain = stroke;
    plain::ReduceStroke(plain.data());
    std::vector<InkPoint> fast = stroke;
    ReduceStroke(fast.data());
    ASSERT_EQ(Corners(fast), Corners(plain)) << "vertical chord";
  }
  test::InkRandom random(5);
  for (int trial = 0; trial < 300; ++trial) {
    const int points = trial % 10 == 0 ? 1000 + static_cast<int>(random.Next(3000))
                                       : 3 + static_cast<int>(random.Next(trial % 3 == 0 ? 600 : 60));
    const std::vector<InkPoint> stroke = GridStroke(random, points);
    const int limit = trial % 4 == 0 ? 3 + static_cast<int>(random.Next(80)) : 1 << 30;
    std::vector<InkPoint> plain = stroke;
    plain::ReduceStroke(plain.data(), limit);
    std::vector<InkPoint> fast = stroke;
    if (trial % 7 == 3) testing::FailAllocationAt(1);
    ReduceStroke(fast.data(), limit);
    testing::FailAllocationAt(0);
    ASSERT_EQ(Corners(fast), Corners(plain)) << "trial " << trial << ", " << points << " points";
  }
}

// Segment lists use at most 76 corners of a stroke, so only those are
// searched for: the same segments as reducing every stroke whole, for inks
// of one long stroke and of many.
TEST(ReduceStrokeTest, SegmentsOfTheLimitedReductionAreThoseOfTheWholeOne) {
  auto plainSegments = [](std::vector<InkPoint> ink, SegmentEnds* out) {
    Segment list[kMaxSegments];
    int count = 0;
    int strokeStart = 0;
    for (int i = 0; ink[i].y != -1; ++i) {
      if (ink[i].x != kMarkerX) continue;
      InkPoint* stroke = &ink[static_cast<size_t>(strokeStart)];
      if (count < kMaxSegments - 1 && !IsDegenerateStroke(stroke)) {
        plain::ReduceStroke(stroke);
        BuildStrokeSegments(stroke, list, &count);
      }
      strokeStart = i + 1;
    }
    for (int k = 0; k < count; ++k) out[k] = SegmentEnds{list[k].x1, list[k].y1, list[k].x2, list[k].y2};
    return count;
  };
  test::InkRandom random(11);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<InkPoint> ink;
    const int strokes = trial % 3 == 0 ? 1 : 1 + static_cast<int>(random.Next(12));
    for (int k = 0; k < strokes; ++k) {
      const std::vector<InkPoint> stroke =
          GridStroke(random, 2 + static_cast<int>(random.Next(strokes == 1 ? 2500 : 300)));
      ink.insert(ink.end(), stroke.begin(), stroke.end());
    }
    ink.push_back(kInkEnd);
    SegmentEnds expected[kMaxSegments];
    SegmentEnds got[kMaxSegments];
    const int count = plainSegments(ink, expected);
    std::vector<InkPoint> copy = ink;
    ASSERT_EQ(ExtractSegments(copy.data(), got), count) << "trial " << trial;
    for (int k = 0; k < count; ++k) ASSERT_EQ(got[k], expected[k]) << "trial " << trial << ", segment " << k;
  }
}

}  // namespace
}  // namespace orvo
