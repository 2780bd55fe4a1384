// Segment lists from whole inks: the examples and the list limits.
#include "fine/segment_list.h"

#include <gtest/gtest.h>

#include "fine/angles.h"
#include "ink.h"

namespace orvo {
namespace {

using test::MakeInk;
using test::Points;

// Feeds whole inks to ExtractSegments and checks both of its results: the segment ends written to
// out and, through g_list, the code, length and heading of the same segments. g_list is shared
// between tests, so ExpectListed holds only for the latest extraction that was handed it. The
// later tests fill the list to its capacity, and the last one calls TakeStroke directly to see
// when a stroke is refused.
struct Listed {
  int x1, y1, x2, y2, code, length, heading;
};

struct ListCase {
  const char* name;
  std::vector<Points> strokes;
  std::vector<Listed> segments;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// The list the last extraction built its segments in.
SegmentList g_list;

void ExpectListed(const std::vector<Listed>& expected, const SegmentEnds* out, int32_t count) {
  // The callers leave out uninitialised, so a wrong count must end the check before the loop reads
  // entries that the extraction did not write.
  ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
  ASSERT_EQ(g_list.count, count);
  for (int k = 0; k < count; ++k) {
    const Listed& e = expected[k];
    const Segment& s = g_list.segments[k];
    EXPECT_EQ((SegmentEnds{e.x1, e.y1, e.x2, e.y2}), out[k]) << k;
    EXPECT_EQ(s.x1, e.x1) << k;
    EXPECT_EQ(s.y2, e.y2) << k;
    EXPECT_EQ(s.code, e.code) << k;
    EXPECT_EQ(s.length, e.length) << k;
    EXPECT_EQ(s.heading, e.heading) << k;
  }
}

class ExtractSegmentsTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ExtractSegmentsTest, Segments) {
  // Built afresh for each case because the extraction reduces strokes in place.
  std::vector<InkPoint> ink = MakeInk(GetParam().strokes);
  SegmentEnds out[kMaxSegments];
  const int32_t count = ExtractSegments(ink.data(), out, &g_list);
  ExpectListed(GetParam().segments, out, count);
}

// Drawing sense matters: (50, 10) to (10, 10) gives no segment, though the same line drawn
// rightward is listed. One stroke can give several segments that share a corner, as RightThenDown
// does at (50, 10), and HookDropped loses only its up-left end.
INSTANTIATE_TEST_SUITE_P(
    Inks, ExtractSegmentsTest,
    ::testing::Values(
        ListCase{"NoStroke", {}, {}},
        ListCase{"SinglePoint", {{{20, 20}}}, {}},
        ListCase{"OneUnitLong", {{{10, 10}, {11, 10}}}, {}},
        ListCase{"TwoUnitsLong", {{{10, 10}, {12, 10}}}, {{10, 10, 12, 10, kSegHorizontal, 2, 360}}},
        ListCase{"TwoStrokes",
                 {{{10, 10}, {30, 10}, {50, 10}}, {{30, 5}, {30, 30}, {30, 55}}},
                 {{10, 10, 50, 10, kSegHorizontal, 40, 360}, {30, 5, 30, 55, kSegVertical, 50, 270}}},
        ListCase{"UpwardStrokeCountsAsHorizontal",
                 {{{30, 50}, {30, 30}, {30, 10}}},
                 {{30, 50, 30, 10, kSegHorizontal, 40, 90}}},
        ListCase{"LeftwardStrokeDropped", {{{50, 10}, {30, 10}, {10, 10}}}, {}},
        ListCase{"UpLeftStrokeDropped", {{{40, 50}, {35, 30}, {30, 10}}}, {}},
        ListCase{"HookDropped",
                 {{{30, 5}, {30, 20}, {30, 35}, {30, 50}, {25, 47}, {20, 44}}},
                 {{30, 5, 30, 50, kSegVertical, 45, 270}}},
        ListCase{"RightThenDown",
                 {{{10, 10}, {30, 10}, {50, 10}, {50, 30}, {50, 50}}},
                 {{10, 10, 50, 10, kSegHorizontal, 40, 360}, {50, 10, 50, 50, kSegVertical, 40, 270}}},
        ListCase{"DegenerateStrokeBetween",
                 {{{10, 10}, {50, 10}}, {{5, 5}}, {{30, 5}, {30, 55}}},
                 {{10, 10, 50, 10, kSegHorizontal, 40, 360}, {30, 5, 30, 55, kSegVertical, 50, 270}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractSegmentsTest, PointsAfterTheLastPenUpFormNoStroke) {
  // Taken as a stroke, the last two points would add a vertical of length 50, as they do in
  // DegenerateStrokeBetween.
  std::vector<InkPoint> ink = {{10, 10}, {50, 10}, kPenUp, {30, 5}, {30, 55}, kInkEnd};
  SegmentEnds out[kMaxSegments];
  ExpectListed({{10, 10, 50, 10, kSegHorizontal, 40, 360}}, out, ExtractSegments(ink.data(), out, &g_list));
}

TEST(ExtractSegmentsTest, ReducedStrokesLeaveStaleTailsThatAreSkipped) {
  // The first stroke shrinks to two corners; the stale points behind its new
  // marker must not start a stroke of their own.
  std::vector<InkPoint> ink = MakeInk({{{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}}, {{30, 5}, {30, 55}}});
  SegmentEnds out[kMaxSegments];
  ExpectListed({{10, 10, 50, 10, kSegHorizontal, 40, 360}, {30, 5, 30, 55, kSegVertical, 50, 270}}, out,
               ExtractSegments(ink.data(), out, &g_list));
  // The new marker sits right behind the corners (10, 10) and (50, 10). The old points (40, 10)
  // and (50, 10) after it would otherwise read as a horizontal 10 units long.
  EXPECT_TRUE(IsPenUp(ink[2]));
}

// `singles` one-segment strokes, then the four-segment staircase, then one
// more stroke.
std::vector<Points> SinglesThenStaircase(int singles) {
  std::vector<Points> strokes;
  // The remainder keeps y within 0 to 59, so stroke 60 repeats stroke 0; repeats are listed like
  // the others.
  for (int k = 0; k < singles; ++k) strokes.push_back({{10, k % 60}, {40, k % 60}});
  strokes.push_back({{5, 5}, {25, 5}, {25, 25}, {45, 25}, {45, 45}});
  strokes.push_back({{30, 5}, {30, 55}});
  return strokes;
}

TEST(ExtractSegmentsTest, ListLimits) {
  // A stroke is taken while fewer than 74 segments are listed, and its own segments are then cut
  // off at the capacity of 75. After 73 singles two of the four staircase pieces fit, after 71 all
  // four do. Either way the list is full and the closing stroke is left out.
  const struct {
    int singles;
    std::vector<SegmentEnds> staircase;  // what is listed of it, at the end of the list
  } cases[] = {
      {73, {{5, 5, 25, 5}, {25, 5, 25, 25}}},
      {71, {{5, 5, 25, 5}, {25, 5, 25, 25}, {25, 25, 45, 25}, {45, 25, 45, 45}}},
  };
  for (const auto& c : cases) {
    std::vector<InkPoint> ink = MakeInk(SinglesThenStaircase(c.singles));
    SegmentEnds out[kMaxSegments];
    ASSERT_EQ(ExtractSegments(ink.data(), out), kMaxSegments) << c.singles;
    for (int k = 0; k < c.singles; ++k) EXPECT_EQ((SegmentEnds{10, k % 60, 40, k % 60}), out[k]);
    for (size_t k = 0; k < c.staircase.size(); ++k) EXPECT_EQ(c.staircase[k], out[c.singles + k]) << c.singles;
  }

  std::vector<Points> eighty;
  for (int k = 0; k < 80; ++k) eighty.push_back({{10, k % 60}, {40, k % 60}});
  std::vector<InkPoint> ink = MakeInk(eighty);
  SegmentEnds out[kMaxSegments];
  // One-segment strokes cannot reach the last place: the 74th brings the count to 74, and from
  // there on strokes are refused.
  EXPECT_EQ(ExtractSegments(ink.data(), out), kMaxSegments - 1);
}

TEST(TakeStrokeTest, RefusesNearlyFullListsAndDegenerateStrokes) {
  std::vector<InkPoint> stroke = test::MakeStroke({{10, 10}, {40, 10}});
  Segment list[kMaxSegments];
  // The lowest count at which a stroke is refused, although one place is still free; at 73 the
  // same stroke is accepted.
  int count = 74;
  EXPECT_FALSE(TakeStroke(stroke.data(), list, &count));
  EXPECT_EQ(count, 74);
  count = 73;
  EXPECT_TRUE(TakeStroke(stroke.data(), list, &count));
  EXPECT_EQ(count, 74);
  std::vector<InkPoint> single = test::MakeStroke({{10, 10}});
  count = 0;
  // With an empty list, only the missing second point can be the reason for the refusal.
  EXPECT_FALSE(TakeStroke(single.data(), list, &count));
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace orvo
