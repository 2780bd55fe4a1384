// Candidate insertion and the fine search over composed models and stores.
#include "fine/fine_match.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/model_layout.h"
#include "fine/elastic.h"
#include "fine/segment_record.h"
#include "ink.h"
#include "support/model_image_builder.h"

namespace orvo {
namespace {

using Entries = std::vector<std::pair<ClassIndex, int32_t>>;

struct InsertCase {
  const char* name;
  Entries list;
  int capacity;
  ClassIndex cls;
  int32_t distance;
  Entries result;
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class InsertUniqueCandidateTest : public ::testing::TestWithParam<InsertCase> {};

constexpr ClassIndex X = 11, Y = 22, Z = 33;

TEST_P(InsertUniqueCandidateTest, Result) {
  const InsertCase& c = GetParam();
  std::vector<ClassIndex> classes(c.capacity + 1, 999);
  std::vector<int32_t> distances(c.capacity + 1, -99);
  for (size_t k = 0; k < c.list.size(); ++k) {
    classes[k] = c.list[k].first;
    distances[k] = c.list[k].second;
  }
  const std::vector<ClassIndex> classesBefore = classes;
  const std::vector<int32_t> distancesBefore = distances;
  const int count = InsertUniqueCandidate(c.cls, c.distance, classes.data(), distances.data(),
                                          static_cast<int>(c.list.size()), c.capacity);
  Entries got;
  for (int k = 0; k < count; ++k) got.emplace_back(classes[k], distances[k]);
  EXPECT_EQ(got, c.result);

  // For a class not in the list, the insertion that skips the search leaves
  // both arrays, scratch entry included, as they are here.
  bool present = false;
  for (const auto& e : c.list) present = present || e.first == c.cls;
  if (present) return;
  std::vector<ClassIndex> newClasses = classesBefore;
  std::vector<int32_t> newDistances = distancesBefore;
  EXPECT_EQ(InsertNewCandidate(c.cls, c.distance, newClasses.data(), newDistances.data(),
                               static_cast<int>(c.list.size()), c.capacity),
            count);
  EXPECT_EQ(newClasses, classes);
  EXPECT_EQ(newDistances, distances);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, InsertUniqueCandidateTest,
    ::testing::Values(
        InsertCase{"ExistingClassImproves", {{X, 50}, {Y, 70}}, 3, Y, 60, {{X, 50}, {Y, 60}}},
        InsertCase{"ExistingClassEqual", {{X, 50}, {Y, 70}}, 3, Y, 70, {{X, 50}, {Y, 70}}},
        InsertCase{"ExistingClassWorse", {{X, 50}, {Y, 70}}, 3, Y, 80, {{X, 50}, {Y, 70}}},
        InsertCase{"FirstClassImproves", {{X, 50}, {Y, 70}}, 3, X, 40, {{X, 40}, {Y, 70}}},
        InsertCase{"ExistingClassOvertakes", {{X, 50}, {Y, 60}, {Z, 70}}, 3, Z, 40, {{Z, 40}, {X, 50}, {Y, 60}}},
        InsertCase{"NewClassAfterEqual", {{X, 50}, {Y, 70}}, 3, Z, 70, {{X, 50}, {Y, 70}, {Z, 70}}},
        InsertCase{"NewClassNoBetterThanFullList", {{X, 50}, {Y, 70}}, 2, Z, 70, {{X, 50}, {Y, 70}}},
        InsertCase{"NewClassPushesLastOut", {{X, 50}, {Y, 70}}, 2, Z, 60, {{X, 50}, {Z, 60}}},
        InsertCase{"NewClassFirst", {{X, 50}, {Y, 70}}, 2, Z, 10, {{Z, 10}, {X, 50}}},
        InsertCase{"NegativeDistanceIgnored", {{X, 50}}, 3, Y, -1, {{X, 50}}},
        InsertCase{"EmptyList", {}, 3, Y, 0, {{Y, 0}}},
        InsertCase{"NoCapacity", {}, 0, Y, 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- FineMatch ---------------------------------------------------------------

using Segments = std::vector<std::array<int, 4>>;

// The sample: a horizontal stroke over a vertical one, segments
// (10, 10)-(50, 10) and (30, 5)-(30, 55); endCount 4.
const Segments kSampleSegments = {{10, 10, 50, 10}, {30, 5, 30, 55}};
std::vector<InkPoint> SampleInk() {
  return test::MakeInk({{{10, 10}, {30, 10}, {50, 10}}, {{30, 5}, {30, 30}, {30, 55}}});
}

// The sample shifted by (dx, dy).
Segments Shifted(int dx, int dy) {
  Segments s = kSampleSegments;
  for (auto& e : s) e = {e[0] + dx, e[1] + dy, e[2] + dx, e[3] + dy};
  return s;
}

// `count` copies of one segment.
Segments Repeat(int count, std::array<int, 4> segment) { return Segments(count, segment); }

int32_t DistanceTo(const Segments& prototype) {
  const std::vector<uint8_t> record = test::ModelImageBuilder::PackRecord(1, prototype);
  SegmentSet proto{};
  SegmentSet sample{};
  UnpackSegmentRecord(record.data(), &proto, 0);
  std::vector<InkPoint> ink = SampleInk();
  BuildSegmentSet(&sample, 0, ink.data());
  return ElasticDistance(&proto, &sample);
}

std::vector<uint8_t> StoreRecords(const std::vector<std::pair<ClassIndex, Segments>>& records) {
  std::vector<uint8_t> bytes;
  for (const auto& [cls, segments] : records) {
    const std::vector<uint8_t> r = test::ModelImageBuilder::PackRecord(cls, segments);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  return bytes;
}

class FineMatchTest : public ::testing::Test {
 protected:
  static constexpr ClassIndex A = 100, B = 200, C = 300, D = 400, E = 500, F = 600;

  void SetUp() override {
    builder_.AddFineRecord(builder_.PackRecord(A, Shifted(3, 0)));
    builder_.AddFineRecord(builder_.PackRecord(A, kSampleSegments));  // the best of A's run
    builder_.AddFineRecord(builder_.PackRecord(B, Shifted(1, 1)));
    builder_.AddFineRecord(builder_.PackRecord(C, Shifted(5, 5)));
    // Length rule against n = 4: m = 8 is matched, m = 10 is not.
    builder_.AddFineRecord(builder_.PackRecord(D, Repeat(4, {30, 30, 30, 30})));
    builder_.AddFineRecord(builder_.PackRecord(E, Repeat(5, {30, 30, 30, 30})));
    builder_.AddFineRecord(builder_.PackRecord(F, kSampleSegments));
    image_ = std::make_unique<test::AlignedImage>(builder_.Build());
    Open(image_->data());
  }

  void Open(const uint8_t* image) {
    std::memset(&bank_, 0, sizeof bank_);
    bank_.data = const_cast<uint8_t*>(image + kFineRecordsOffset);
    bank_.table = image + kClassOffsetTableOffset;
  }

  void Link(std::vector<uint8_t>* records, int32_t count) {
    std::memset(&store_, 0, sizeof store_);
    store_.data = records->data();
    store_.dataSize = static_cast<int32_t>(records->size());
    store_.count = count;
    bank_.linkedStore = &store_;
  }

  Entries Match(std::vector<ClassIndex> coarse, uint32_t mask = 0, int capacity = 100,
                std::vector<InkPoint> ink = SampleInk()) {
    coarse.push_back(kNoClass);
    std::vector<ClassIndex> classes(capacity + 1, 999);
    std::vector<int32_t> distances(capacity + 1, -99);
    const int count = FineMatch(&bank_, ink.data(), classes.data(), distances.data(), capacity, coarse.data(), mask);
    Entries got;
    for (int k = 0; k < count; ++k) got.emplace_back(classes[k], distances[k]);
    return got;
  }

  test::ModelImageBuilder builder_;
  std::unique_ptr<test::AlignedImage> image_;
  TemplateDb bank_;
  TemplateDb store_;
};

TEST_F(FineMatchTest, RanksCoarseClassesByBestPrototype) {
  const int32_t b = DistanceTo(Shifted(1, 1));
  const int32_t c = DistanceTo(Shifted(5, 5));
  ASSERT_LT(1000, b);
  ASSERT_LT(b, c);
  EXPECT_EQ(Match({C, A, B}), (Entries{{A, 1000}, {B, b}, {C, c}}));
  // Only coarse classes take part; a class's run ends where the next begins.
  EXPECT_EQ(Match({B}), (Entries{{B, b}}));
  // Equal distances keep the coarse order.
  EXPECT_EQ(Match({F, A}), (Entries{{F, 1000}, {A, 1000}}));
  EXPECT_EQ(Match({A, F}), (Entries{{A, 1000}, {F, 1000}}));
  EXPECT_EQ(Match({C, A, B}, 0, 2), (Entries{{A, 1000}, {B, b}}));
  // A class met again: its run is entered once more, as an existing class,
  // or as a new one after it dropped out of a full list.
  EXPECT_EQ(Match({C, A, C, B}), (Entries{{A, 1000}, {B, b}, {C, c}}));
  EXPECT_EQ(Match({C, A, B, C}, 0, 2), (Entries{{A, 1000}, {B, b}}));
  EXPECT_EQ(Match({B, C, A, C}, 0, 2), (Entries{{A, 1000}, {B, b}}));
}

TEST_F(FineMatchTest, LengthRule) {
  // n = 4: m = 8 is matched, m = 10 is not.
  Entries got = Match({D, E});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, D);

  // n = 20: the allowed gap is capped at 10, so m = 30 is matched and m = 32 is not.
  test::ModelImageBuilder builder;
  builder.AddFineRecord(builder.PackRecord(D, Repeat(15, {30, 30, 30, 30})));
  builder.AddFineRecord(builder.PackRecord(E, Repeat(16, {30, 30, 30, 30})));
  const test::AlignedImage image = builder.Build();
  Open(image.data());
  std::vector<test::Points> strokes;
  for (int k = 0; k < 10; ++k) strokes.push_back({{10, 5 * k}, {40, 5 * k}});
  got = Match({D, E}, 0, 100, test::MakeInk(strokes));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, D);
}

TEST_F(FineMatchTest, NothingToMatch) {
  EXPECT_EQ(Match({}), Entries{});
  EXPECT_EQ(Match({42, 7}), Entries{});  // classes without prototypes
  EXPECT_EQ(Match({20000, -5, A}), (Entries{{A, 1000}}));  // indices outside the class table are skipped
  std::vector<InkPoint> ink = test::MakeInk({{{50, 10}, {10, 10}}});  // gives no segment
  std::vector<ClassIndex> coarse = {A, kNoClass};
  ClassIndex classes[3];
  int32_t distances[3];
  EXPECT_EQ(FineMatch(&bank_, ink.data(), classes, distances, 2, coarse.data(), kUseUserSamples), 0);
}

TEST_F(FineMatchTest, InkOutsideTheGridIsClampedIntoIt) {
  // The same strokes pushed past the right and bottom edges match the
  // prototype drawn on the edges.
  builder_.AddFineRecord(builder_.PackRecord(777, {{40, 63, 63, 63}, {63, 40, 63, 63}}));
  image_ = std::make_unique<test::AlignedImage>(builder_.Build());
  Open(image_->data());
  const Entries got = Match({777}, 0, 100, test::MakeInk({{{40, 200}, {300, 200}}, {{500, 40}, {500, 900}}}));
  EXPECT_EQ(got, (Entries{{777, 1000}}));
}

TEST_F(FineMatchTest, UserSamplesOnlyWhenAskedAndLinked) {
  std::vector<uint8_t> records = StoreRecords({{B, kSampleSegments}, {42, kSampleSegments}, {C, Shifted(4, 4)}});
  const int32_t c = DistanceTo(Shifted(4, 4));
  const int32_t b = DistanceTo(Shifted(1, 1));
  const Entries bankOnly = {{B, b}, {C, DistanceTo(Shifted(5, 5))}};
  EXPECT_EQ(Match({C, B}, kUseUserSamples), bankOnly);  // no store linked
  Link(&records, 3);
  EXPECT_EQ(Match({C, B}, kUseUserSamples), (Entries{{B, 1000}, {C, c}}));
  EXPECT_EQ(Match({C, B}), bankOnly);  // not asked for
  // Class 42 is in the store but not among the coarse classes.
  EXPECT_EQ(Match({41, 43}, kUseUserSamples), Entries{});
  EXPECT_EQ(Match({}, kUseUserSamples), Entries{});
  // Bank prototypes come before user samples of equal distance.
  std::vector<uint8_t> tie = StoreRecords({{F, kSampleSegments}, {A, kSampleSegments}});
  Link(&tie, 2);
  EXPECT_EQ(Match({A, F}, kUseUserSamples), (Entries{{A, 1000}, {F, 1000}}));
}

TEST_F(FineMatchTest, StoreWalkStaysInsideItsData) {
  // The store's buffer is exactly its records: the last one claims more
  // bytes than remain, and a record count above what fits must not lead
  // past the end.
  std::vector<uint8_t> records = StoreRecords({{B, kSampleSegments}, {C, kSampleSegments}});
  records.resize(records.size() - 1);
  Link(&records, 5);
  EXPECT_EQ(Match({C, B}, kUseUserSamples), (Entries{{B, 1000}, {C, DistanceTo(Shifted(5, 5))}}));
  // The count bounds the walk as well.
  std::vector<uint8_t> whole = StoreRecords({{B, kSampleSegments}, {C, kSampleSegments}});
  Link(&whole, 1);
  EXPECT_EQ(Match({C, B}, kUseUserSamples), (Entries{{B, 1000}, {C, DistanceTo(Shifted(5, 5))}}));
}

TEST_F(FineMatchTest, OddAndOversizedRecordsAreSteppedOver) {
  test::ModelImageBuilder builder;
  std::vector<uint8_t> odd = {A & 0xFF, A >> 8, 5};  // 5 ends: 3 + 5 + 2 bytes
  odd.resize(SegmentRecordSize(5), 0x41);
  builder.AddFineRecord(odd);
  builder.AddFineRecord(builder.PackRecord(A, Shifted(2, 0)));
  const test::AlignedImage image = builder.Build();
  Open(image.data());
  EXPECT_EQ(Match({A}), (Entries{{A, DistanceTo(Shifted(2, 0))}}));
}

// A sample of 75 segments against a run holding an oversized record (152
// ends, which would not fit a segment set) and then an exact copy.
TEST(FineMatchLimitsTest, OversizedRecordNextToAFullSample) {
  std::vector<test::Points> strokes;
  for (int k = 0; k < 73; ++k) strokes.push_back({{10, k % 60}, {40, k % 60}});
  strokes.push_back({{5, 5}, {25, 5}, {25, 25}, {45, 25}, {45, 45}});
  std::vector<InkPoint> ink = test::MakeInk(strokes);
  std::vector<InkPoint> copy = ink;
  SegmentSet sample{};
  ASSERT_EQ(BuildSegmentSet(&sample, 7, copy.data()), 150);
  std::vector<uint8_t> exact(SegmentRecordSize(150));
  PackSegmentRecord(exact.data(), &sample, 0);

  test::ModelImageBuilder builder;
  std::vector<uint8_t> oversized = {7, 0, 152};
  oversized.resize(SegmentRecordSize(152), 0);
  builder.AddFineRecord(oversized);
  builder.AddFineRecord(exact);
  const test::AlignedImage image = builder.Build();
  TemplateDb bank{};
  bank.data = const_cast<uint8_t*>(image.data() + kFineRecordsOffset);
  bank.table = image.data() + kClassOffsetTableOffset;
  const ClassIndex coarse[] = {7, kNoClass};
  ClassIndex classes[2];
  int32_t distances[2];
  ASSERT_EQ(FineMatch(&bank, ink.data(), classes, distances, 1, coarse, 0), 1);
  EXPECT_EQ(classes[0], 7);
  EXPECT_EQ(distances[0], 1000);
}

// The bank's records end with the fixed fine area. Here the area is a buffer
// of exactly that size, so any read past it is caught; a class's run reaches
// the end with a record header whose body would cross it.
TEST(FineMatchLimitsTest, NeverPastTheFineArea) {
  constexpr ClassIndex kPad = 9, kLast = 10;
  std::vector<uint8_t> area(kFineAreaSize, 0xFF);
  std::vector<uint8_t> offsets(4 * kClassCount, 0xFF);  // every entry -1
  const std::vector<uint8_t> exact = test::ModelImageBuilder::PackRecord(kLast, kSampleSegments);
  const int32_t lastAt = kFineAreaSize - 3 - static_cast<int32_t>(exact.size());
  area[0] = kPad;
  area[1] = 0;
  area[2] = 0;
  WriteLe32(&offsets[4 * kPad], 0);
  std::memcpy(&area[lastAt], exact.data(), exact.size());
  const uint8_t header[3] = {kLast, 0, 4};
  std::memcpy(&area[kFineAreaSize - 3], header, 3);
  WriteLe32(&offsets[4 * kLast], lastAt);

  TemplateDb bank{};
  bank.data = area.data();
  bank.table = offsets.data();
  // Class indices outside the class table are skipped, not looked up.
  const ClassIndex coarse[] = {20000, kPad, -5, kLast, kNoClass};
  ClassIndex classes[3];
  int32_t distances[3];
  std::vector<InkPoint> ink = SampleInk();
  ASSERT_EQ(FineMatch(&bank, ink.data(), classes, distances, 2, coarse, 0), 1);
  EXPECT_EQ(classes[0], kLast);
  EXPECT_EQ(distances[0], 1000);

  // An offset at the very end, or beyond, contributes nothing.
  WriteLe32(&offsets[4 * kLast], kFineAreaSize - 2);
  ink = SampleInk();
  EXPECT_EQ(FineMatch(&bank, ink.data(), classes, distances, 2, coarse, 0), 0);
  WriteLe32(&offsets[4 * kLast], kFineAreaSize + 1000);
  ink = SampleInk();
  EXPECT_EQ(FineMatch(&bank, ink.data(), classes, distances, 2, coarse, 0), 0);
}

}  // namespace
}  // namespace orvo
