// The pair and middle merging passes on hand-made strokes.
#include "fine/merge_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "fine/angles.h"

namespace orvo {
namespace {

// Builds strokes as chains of raw segments, runs a merging pass over them and compares what is
// left field by field. Chain makes the segments from corners, a MergeCase names the pass and its
// outcome, and ExpectSegments does the comparing. The passes work in place and report the new
// count through n, so the vector keeps its old size and only its first n entries matter. The last
// tests call the passes and CompactSegments directly on short, empty and partly removed lists.
struct Expected {
  int x1, y1, x2, y2, code, length, heading;
};

// A stroke's chain of raw segments through the given corners.
std::vector<Segment> Chain(const std::vector<std::pair<int, int>>& corners) {
  std::vector<Segment> s;
  // Neighbouring segments share a corner, so three corners give two segments. Testing k + 1 avoids
  // subtracting from an unsigned size, and fewer than two corners give an empty chain.
  for (size_t k = 0; k + 1 < corners.size(); ++k) {
    Segment seg{};
    const auto [x1, y1] = corners[k];
    const auto [x2, y2] = corners[k + 1];
    seg.code = static_cast<uint8_t>(DirectionCode(x1, y1, x2, y2));
    // Length and heading are worked out in this call as well; the tests compare both, and nothing
    // else here sets them.
    SetSegmentEnds(&seg, x1, y1, x2, y2);
    s.push_back(seg);
  }
  return s;
}

void ExpectSegments(const std::vector<Segment>& s, int n, const std::vector<Expected>& expected) {
  // Ends the helper before the loop can index past expected. The size of s is no substitute for n,
  // since a pass does not shrink the vector.
  ASSERT_EQ(n, static_cast<int>(expected.size()));
  for (int k = 0; k < n; ++k) {
    const Expected& e = expected[k];
    EXPECT_EQ(s[k].x1, e.x1) << k;
    EXPECT_EQ(s[k].y1, e.y1) << k;
    EXPECT_EQ(s[k].x2, e.x2) << k;
    EXPECT_EQ(s[k].y2, e.y2) << k;
    EXPECT_EQ(s[k].code, e.code) << k;
    // Lengths and headings are integer measures that plain geometry does not always reproduce:
    // (40, 10)-(10, 20) expects 33 for a distance of about 31.6, and (10, 10)-(11, 30) expects 274
    // for an angle of about 273.
    EXPECT_EQ(s[k].length, e.length) << k;
    EXPECT_EQ(s[k].heading, e.heading) << k;
  }
}

enum class Pass { kPairs, kMiddles };

struct MergeCase {
  const char* name;
  std::vector<std::pair<int, int>> corners;
  Pass pass;
  // Expected return value of the pass; where it is false, result lists the chain's segments just
  // as they were built.
  bool changed;
  std::vector<Expected> result;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, OnePass) {
  const MergeCase& c = GetParam();
  std::vector<Segment> s = Chain(c.corners);
  int n = static_cast<int>(s.size());
  if (c.pass == Pass::kMiddles) {
    // The pair rules leave these strokes alone; the middle rules decide.
    ASSERT_FALSE(MergePairs(s.data(), &n));
    ASSERT_EQ(n, static_cast<int>(s.size()));
  }
  const bool changed = c.pass == Pass::kPairs ? MergePairs(s.data(), &n) : MergeMiddles(s.data(), &n);
  EXPECT_EQ(changed, c.changed);
  ExpectSegments(s, n, c.result);
}

// H covers more than level strokes: (23, 39)-(39, 5) climbs at heading 64 and is still H. Since y
// grows downward, headings near 270 point down the grid.
constexpr int H = kSegHorizontal, V = kSegVertical, LF = kSegLeftFalling, RF = kSegRightFalling;

// A join runs from the first piece's start to the second one's end: in ReverseLeadIn (40, 10)-(20,
// 10) and (20, 10)-(5, 30) become (40, 10)-(5, 30). FinalFlickDropped instead loses the end (40,
// 15). The middle rows that change go from three segments to two and keep the stroke's outer ends.
INSTANTIATE_TEST_SUITE_P(
    Strokes, MergeTest,
    ::testing::Values(
        MergeCase{"CollinearPieces", {{10, 10}, {20, 10}, {40, 10}}, Pass::kPairs, true,
                  {{10, 10, 40, 10, H, 30, 360}}},
        MergeCase{"TinyTailRecoded", {{10, 10}, {50, 10}, {50, 13}}, Pass::kPairs, true,
                  {{10, 10, 50, 13, H, 40, 355}}},
        MergeCase{"SharpFoldStays", {{40, 10}, {10, 20}, {40, 30}}, Pass::kPairs, false,
                  {{40, 10, 10, 20, LF, 33, 199}, {10, 20, 40, 30, H, 33, 341}}},
        MergeCase{"ReverseLeadIn", {{40, 10}, {20, 10}, {5, 30}}, Pass::kPairs, true,
                  {{40, 10, 5, 30, LF, 42, 211}}},
        MergeCase{"FinalFlickDropped", {{10, 10}, {30, 30}, {40, 15}}, Pass::kPairs, true,
                  {{10, 10, 30, 30, RF, 28, 315}}},
        // Two left-falling pieces turning toward the horizontal join; turning
        // the other way they stay apart.
        // A horizontal and a right-falling piece of a two-segment stroke: the
        // much longer one takes the other in.
        MergeCase{"ShortHorizontalIntoRightFalling", {{10, 10}, {15, 10}, {40, 35}}, Pass::kPairs, true,
                  {{10, 10, 40, 35, RF, 39, 319}}},
        MergeCase{"ShortRightFallingIntoHorizontal", {{10, 10}, {40, 10}, {45, 15}}, Pass::kPairs, true,
                  {{10, 10, 45, 15, H, 35, 351}}},
        MergeCase{"LeftFallingFlattening", {{40, 10}, {30, 30}, {10, 40}}, Pass::kPairs, true,
                  {{40, 10, 10, 40, LF, 42, 225}}},
        MergeCase{"LeftFallingSteepening", {{40, 10}, {20, 20}, {10, 40}}, Pass::kPairs, false,
                  {{40, 10, 20, 20, LF, 22, 208}, {20, 20, 10, 40, LF, 22, 242}}},
        // Vertical then left-falling: the stroke becomes one left-falling
        // segment, with two segments and with three.
        MergeCase{"VerticalIntoLeftFallingTwo", {{30, 10}, {30, 40}, {10, 50}}, Pass::kPairs, true,
                  {{30, 10, 10, 50, LF, 44, 242}}},
        MergeCase{"VerticalIntoLeftFallingThree", {{30, 10}, {30, 40}, {10, 50}, {40, 50}}, Pass::kPairs, true,
                  {{30, 10, 10, 50, LF, 44, 242}, {10, 50, 40, 50, H, 30, 360}}},
        MergeCase{"MiddleRightFallingIntoPrevious", {{13, 14}, {29, 3}, {59, 24}, {48, 44}}, Pass::kMiddles, true,
                  {{13, 14, 59, 24, H, 46, 347}, {59, 24, 48, 44, LF, 24, 240}}},
        MergeCase{"MiddleRightFallingIntoNext", {{41, 19}, {39, 39}, {53, 63}, {61, 49}}, Pass::kMiddles, true,
                  {{41, 19, 39, 39, V, 20, 263}, {39, 39, 61, 49, H, 24, 335}}},
        MergeCase{"MiddleShortPiece", {{23, 39}, {39, 5}, {39, 11}, {60, 17}}, Pass::kMiddles, true,
                  {{23, 39, 39, 5, H, 37, 64}, {39, 5, 60, 17, H, 25, 329}}},
        // A short piece nearer the shorter neighbour goes into it only over a
        // joint wider than 100 degrees.
        MergeCase{"MiddleShortPieceIntoShorterPrevious", {{10, 5}, {31, 11}, {31, 17}, {63, 0}}, Pass::kMiddles,
                  true, {{10, 5, 31, 17, H, 25, 329}, {31, 17, 63, 0, H, 35, 29}}},
        MergeCase{"MiddleShortPieceSharpJointStays", {{10, 5}, {31, 11}, {29, 17}, {63, 0}}, Pass::kMiddles,
                  false, {{10, 5, 31, 11, H, 21, 343}, {31, 11, 29, 17, V, 6, 251}, {29, 17, 63, 0, H, 37, 28}}},
        MergeCase{"MiddleStraightJoint", {{57, 13}, {24, 38}, {32, 42}, {45, 43}}, Pass::kMiddles, true,
                  {{57, 13, 24, 38, LF, 42, 218}, {24, 38, 45, 43, H, 21, 346}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MergePassesTest, SingleAndEmptyStretches) {
  std::vector<Segment> one = Chain({{10, 10}, {11, 30}});
  for (bool pairs : {true, false}) {
    // The count decides how much a pass looks at: with 1 there is no neighbour to merge, and with
    // 0 the segment still stored in the vector must be ignored.
    int n = 1;
    EXPECT_FALSE(pairs ? MergePairs(one.data(), &n) : MergeMiddles(one.data(), &n));
    ExpectSegments(one, n, {{10, 10, 11, 30, V, 20, 274}});
    n = 0;
    EXPECT_FALSE(pairs ? MergePairs(one.data(), &n) : MergeMiddles(one.data(), &n));
    EXPECT_EQ(n, 0);
  }
}

TEST(MergePassesTest, PairsJoinsOnlyOncePerCall) {
  std::vector<Segment> s = Chain({{10, 10}, {20, 10}, {30, 10}, {40, 10}});
  int n = 3;
  // Of three collinear pieces of 10 units the first two become one of 20 and the third stays
  // apart, so a caller that wants further joins has to call again.
  EXPECT_TRUE(MergePairs(s.data(), &n));
  ExpectSegments(s, n, {{10, 10, 30, 10, H, 20, 360}, {30, 10, 40, 10, H, 10, 360}});
}

TEST(CompactSegmentsTest, RemovesMarkedKeepingOrder) {
  std::vector<Segment> s = Chain({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
  // The code field alone marks a segment as removed. The survivors at 1 and 3 move down to 0 and
  // 1, and n drops from 4 to 2.
  s[0].code = kSegRemoved;
  s[2].code = kSegRemoved;
  int n = 4;
  EXPECT_TRUE(CompactSegments(s.data(), &n));
  ExpectSegments(s, n, {{10, 0, 20, 0, H, 10, 360}, {30, 0, 40, 0, H, 10, 360}});
  EXPECT_FALSE(CompactSegments(s.data(), &n));
  EXPECT_EQ(n, 2);
  // A negative count is raised to 0 and reported as no change.
  n = -3;
  EXPECT_FALSE(CompactSegments(s.data(), &n));
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace orvo
