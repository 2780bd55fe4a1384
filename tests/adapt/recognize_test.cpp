// The recognition driver: extent and thinning (worked examples, the start
// flag, thresholds of 0 and near 2^31), the length limit, and
// OrvoCharacterRecognize end to end over a composed model, including its
// refusals and every out-of-memory path.
#include "core/recognize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adapt_support.h"
#include "core/alloc.h"
#include "core/class_code_table.h"
#include "orvo.h"

namespace orvo {
namespace {

using test::Ink;
using test::MakeInk;

// Compares entry by entry, pen-ups and the end marker included, so two inks with the same points
// but different stroke breaks are not equal.
bool SameInk(const Ink& a, const Ink& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](const InkPoint& p, const InkPoint& q) { return p.x == q.x && p.y == q.y; });
}

Ink Thin(const Ink& ink, int32_t* extent) {
  int32_t entries = 0;
  EXPECT_TRUE(InkExtent(ink.data(), extent, &entries));
  EXPECT_EQ(entries, static_cast<int32_t>(ink.size()));
  // Filled with an ordinary point, so the search below can stop only at an end marker that ThinInk
  // wrote itself. Thinning never needs more room than the input took.
  Ink out(ink.size(), InkPoint{7, 7});
  ThinInk(ink.data(), *extent, out.data());
  size_t n = 0;
  while (!IsInkEnd(out[n])) ++n;
  out.resize(n + 1);
  return out;
}

TEST(ThinInk, Examples) {
  struct Case {
    const char* what;
    Ink ink;
    int32_t extent;
    Ink kept;
  };
  // In the cases with points, the extent equals (x + 1)^2 + y^2 of the last point, which is also
  // the farthest: for (150, 150), 22801 + 22500 = 45301. In the last case the final move, from (0,
  // 2000) to (32767, 32767), has a squared length of 2020284578, and sixteen times that is far
  // beyond 32 bits.
  const Case cases[] = {
      {"worked example", MakeInk({{{100, 100}, {101, 100}, {102, 101}, {150, 150}}}), 45301,
       MakeInk({{{100, 100}, {101, 100}, {150, 150}}})},
      {"moved by 1000: larger threshold, same points",
       MakeInk({{{1100, 1100}, {1101, 1100}, {1102, 1101}, {1150, 1150}}}), 2647301,
       MakeInk({{{1100, 1100}, {1101, 1100}, {1150, 1150}}})},
      {"the flag keeps an exact repeat of the first point's successor",
       MakeInk({{{100, 100}, {200, 100}, {200, 100}, {300, 100}}}), 100601,
       MakeInk({{{100, 100}, {200, 100}, {200, 100}, {300, 100}}})},
      {"threshold 0: every move is kept, a later repeat is not",
       MakeInk({{{1, 1}, {1, 1}, {2, 1}, {2, 1}, {3, 1}}}), 17,
       MakeInk({{{1, 1}, {1, 1}, {2, 1}, {3, 1}}})},
      {"the flag is set again after every pen-up",
       MakeInk({{{10, 10}, {11, 10}, {12, 10}, {50, 50}}, {{60, 60}, {61, 60}, {62, 60}, {90, 90}}}),
       16381, MakeInk({{{10, 10}, {11, 10}, {50, 50}}, {{60, 60}, {61, 60}, {90, 90}}})},
      {"one-point and coinciding strokes stay", MakeInk({{{5, 5}}, {{9, 9}, {9, 9}, {9, 9}}}), 181,
       MakeInk({{{5, 5}}, {{9, 9}, {9, 9}, {9, 9}}})},
      {"empty ink", Ink{kInkEnd}, 0, Ink{kInkEnd}},
      {"largest valid extent: 16 x D needs more than 32 bits",
       MakeInk({{{0, 0}, {0, 1000}, {0, 2000}, {32767, 32767}}}), 2147418113,
       MakeInk({{{0, 0}, {0, 2000}, {32767, 32767}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t extent = -1;
    const Ink kept = Thin(c.ink, &extent);
    EXPECT_EQ(extent, c.extent);
    EXPECT_TRUE(SameInk(kept, c.kept));
  }
}

TEST(InkExtent, OutOfFormatCoordinatesSaturate) {
  const Ink ink = MakeInk({{{-32768, -32768}, {32767, 32767}}});
  int32_t extent = 0, entries = 0;
  ASSERT_TRUE(InkExtent(ink.data(), &extent, &entries));
  // The point (32767, 32767) alone gives 2147418113, still 65534 below this cap, so it is the
  // negative point that brings the extent to saturation.
  EXPECT_EQ(extent, 0x7FFFFFFF);
  EXPECT_EQ(entries, 4);
}

// An ink of exactly `entries` entries, end marker included.
Ink InkOfEntries(int32_t entries) {
  Ink ink;
  while (static_cast<int32_t>(ink.size()) < entries - 1) {
    // The remainder keeps the value within int16_t and never negative, so no point can be taken
    // for a pen-up or the end marker.
    const int16_t k = static_cast<int16_t>(ink.size() % 2000);
    ink.push_back({k, k});
    // Points and pen-ups alternate until one place is left for the end marker. With an even
    // `entries` the last stroke has no pen-up: 4 gives point, pen-up, point, end.
    if (static_cast<int32_t>(ink.size()) < entries - 1) ink.push_back(kPenUp);
  }
  ink.push_back(kInkEnd);
  return ink;
}

TEST(InkExtent, LengthLimit) {
  int32_t extent = -5, entries = -5;
  EXPECT_TRUE(InkExtent(InkOfEntries(kMaxInkEntries).data(), &extent, &entries));
  EXPECT_EQ(entries, kMaxInkEntries);
  // Reset to a value no ink yields, so that the checks after the refusal show neither output was
  // written.
  extent = -5;
  entries = -5;
  EXPECT_FALSE(InkExtent(InkOfEntries(kMaxInkEntries + 1).data(), &extent, &entries));
  EXPECT_EQ(extent, -5);
  EXPECT_EQ(entries, -5);
}

// A model over the cross ink: class k of GB2312 level 1 at coarse distance
// offset^2 for each (k, offset); classes in `fine` also get a prototype equal
// to the cross's segments (fine distance 1000).
class Recognition : public ::testing::Test {
 protected:
  void Load(const std::vector<std::pair<int, int>>& coarse, const std::vector<int>& fine) {
    test::ModelImageBuilder builder;
    test::SetSummingProjection(builder);
    {
      // The first build only supplies the projection matrix, from which the cross's feature bytes
      // are computed. The coarse templates need those bytes, so the model is built a second time
      // below.
      const test::AlignedImage probe = builder.Build();
      bytes_ = test::FeatureBytesOf(test::MatrixOf(probe), test::CrossInk());
    }
    // Leaves room in the byte for an offset: even 199 plus 14, the largest offset used here, stays
    // below 256. A failed ASSERT leaves only Load, not the calling test.
    ASSERT_LT(bytes_[0], 200);
    for (const auto& [k, offset] : coarse) {
      test::SetCoarseAt(builder, test::Gb1Slot(k), test::Gb1Class(k), bytes_, offset);
    }
    for (int k : fine) builder.AddFineRecord(test::SegmentRecordOf(test::CrossInk(), test::Gb1Class(k)));
    // Held by the fixture because the library is given this memory itself; it must outlive the
    // exit call in TearDown.
    image_ = std::make_unique<test::AlignedImage>(builder.Build());
    ASSERT_EQ(OrvoInitCharacterRecognition(image_->data(), kModelInMemory), 1);
  }
  void TearDown() override { OrvoExitCharacterRecognition(); }

  std::vector<uint16_t> Recognize(const Ink& ink, int mask, int* count) {
    // Ten codes and the terminating 0 take 11 places; the twelfth is a guard.
    std::vector<uint16_t> codes(12, 0x5555);
    *count = OrvoCharacterRecognize(ink.data(), codes.data(), mask);
    return codes;
  }

  std::array<uint8_t, 64> bytes_{};
  std::unique_ptr<test::AlignedImage> image_;
};

TEST_F(Recognition, RanksByFusedScore) {
  // Class 0: 53687091 / 4 + 1342175; class 1: 53687091 / 1; class 2: / 9;
  // class 3: 53687091 / 100 + 1342175 overtakes class 4 at / 36.
  Load({{0, 2}, {1, 1}, {2, 3}, {3, 10}, {4, 6}}, {0, 3});
  const Ink ink = test::CrossInk();
  const Ink before = ink;
  int count = 0;
  const std::vector<uint16_t> codes = Recognize(ink, kRangeAll, &count);
  ASSERT_EQ(count, 5);
  // The scores are about 53.7, 14.8, 6.0, 1.88 and 1.49 million. By coarse distance alone class 4
  // (36) would precede class 3 (100); the fine match of class 3 reverses just these two.
  const std::vector<uint16_t> expected = {test::Gb1Code(1), test::Gb1Code(0), test::Gb1Code(2),
                                          test::Gb1Code(3), test::Gb1Code(4), 0, 0x5555};
  EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.begin() + 7), expected);
  EXPECT_TRUE(SameInk(ink, before)) << "the host's ink was written";

  int same = 0;
  EXPECT_EQ(Recognize(ink, kRangeAll | kUseUserSamples, &same), codes)
      << "user samples without adaptation changed the answer";
  EXPECT_EQ(same, count);
}

TEST_F(Recognition, NeverMoreThanTenCodes) {
  std::vector<std::pair<int, int>> coarse;
  // Distances 1, 4, 9 up to 196 rise with k, so the expected order is the class order and the last
  // four of the 14 candidates must drop out.
  for (int k = 0; k < 14; ++k) coarse.push_back({k, k + 1});
  Load(coarse, {});
  int count = 0;
  const std::vector<uint16_t> codes = Recognize(test::CrossInk(), kRangeGb1, &count);
  ASSERT_EQ(count, 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(codes[k], test::Gb1Code(k));
  EXPECT_EQ(codes[10], 0);
  EXPECT_EQ(codes[11], 0x5555);
}

TEST_F(Recognition, MasksWithoutGroupsFindNothing) {
  Load({{0, 1}}, {0});
  // kRangeDigits does name a group, but the model's one class belongs to GB2312 level 1.
  for (int mask : std::vector<int>{0, kUseUserSamples, 0x10 | 0x80, kRangeDigits}) {
    SCOPED_TRACE(mask);
    int count = -1;
    const std::vector<uint16_t> codes = Recognize(test::CrossInk(), mask, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0x5555);
  }
  // The empty ink runs through every stage; whatever it finds is terminated.
  int count = -1;
  const std::vector<uint16_t> codes = Recognize(Ink{kInkEnd}, kRangeAll, &count);
  ASSERT_GE(count, 0);
  ASSERT_LE(count, 10);
  EXPECT_EQ(codes[count], 0);
}

TEST_F(Recognition, RefusalsLeaveTheOutputUntouched) {
  Load({{0, 1}}, {});
  const Ink ink = test::CrossInk();
  const Ink tooLong = InkOfEntries(kMaxInkEntries + 1);
  std::vector<uint16_t> codes(11, 0x5555);
  EXPECT_EQ(OrvoCharacterRecognize(nullptr, codes.data(), kRangeAll), 0);
  EXPECT_EQ(OrvoCharacterRecognize(ink.data(), nullptr, kRangeAll), 0);
  EXPECT_EQ(OrvoCharacterRecognize(tooLong.data(), codes.data(), kRangeAll), 0);
  // The exit comes after the other refusals, which need a loaded model to show that the argument
  // itself was refused. TearDown then exits a second time.
  OrvoExitCharacterRecognition();
  EXPECT_EQ(OrvoCharacterRecognize(ink.data(), codes.data(), kRangeAll), 0);
  EXPECT_EQ(codes, std::vector<uint16_t>(11, 0x5555));
}

TEST_F(Recognition, EveryOutOfMemoryPathReleasesWhatItTook) {
  Load({{0, 2}, {1, 1}}, {0});
  int full = 0;
  const std::vector<uint16_t> expected = Recognize(test::CrossInk(), kRangeAll, &full);
  const long live = testing::LiveAllocations();
  // Fails the first reservation, then the second and so on, until a run finishes with fewer than n
  // reservations. That run must give the full answer and ends the loop, so new reservations in the
  // recognizer are covered without a change here.
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    const long calls = testing::AllocationCalls();
    testing::FailAllocationAt(n);
    int count = -1;
    const std::vector<uint16_t> codes = Recognize(test::CrossInk(), kRangeAll, &count);
    // Read before the failure is disarmed: the n-th reservation was reached only if at least n
    // calls were counted since arming.
    const bool fired = testing::AllocationCalls() - calls >= n;
    testing::FailAllocationAt(0);
    EXPECT_EQ(testing::LiveAllocations(), live);
    if (!fired) {
      EXPECT_EQ(codes, expected);
      break;
    }
    // Only the first failure has a fixed outcome. Later ones may change the ranking, so the checks
    // ask just for a valid count and a terminator.
    if (n == 1) {
      // The working ink: nothing is written.
      EXPECT_EQ(count, 0);
      EXPECT_EQ(codes, std::vector<uint16_t>(12, 0x5555));
    } else {
      // The normalization's fallback: still a terminated answer.
      ASSERT_GE(count, 0);
      ASSERT_LE(count, 10);
      EXPECT_EQ(codes[count], 0);
    }
  }
}

}  // namespace
}  // namespace orvo
