// Ranking and recognition over a composed model: both candidate lists of
// RankInk with the coarse end mark and a smaller fine capacity, and
// OrvoCharacterRecognize end to end, including its refusals and every
// out-of-memory path.
#include "core/recognition.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "core/model_image.h"
#include "orvo.h"
#include "support/sample_inks.h"

namespace orvo {
namespace {

using test::Ink;
using test::InkOfEntries;
using test::SameInk;

// A model over the cross ink: class k of GB2312 level 1 at coarse distance
// offset^2 for each (k, offset); classes in `fine` also get a prototype equal
// to the cross's segments (fine distance 1000).
class Recognition : public ::testing::Test {
 protected:
  // Builds the model in two passes, because the coarse entries are placed relative to the feature
  // bytes of the cross ink, and those bytes depend on the projection. It returns void, as the
  // fatal ASSERT macros require.
  void Load(const std::vector<std::pair<int, int>>& coarse, const std::vector<int>& fine) {
    test::ModelImageBuilder builder;
    test::SetSummingProjection(builder);
    {
      // This first image holds only the projection. It serves to compute the bytes and is dropped
      // before the real image is built.
      const test::AlignedImage probe = builder.Build();
      bytes_ = test::FeatureBytesOf(test::MatrixOf(probe), test::CrossInk());
    }
    // With the first byte below 200, adding an offset of up to 55 would still fit in eight bits.
    // The largest offset in these tests is 14.
    ASSERT_LT(bytes_[0], 200);
    for (const auto& [k, offset] : coarse) {
      test::SetCoarseAt(builder, test::Gb1Slot(k), test::Gb1Class(k), bytes_, offset);
    }
    for (int k : fine) builder.AddFineRecord(test::SegmentRecordOf(test::CrossInk(), test::Gb1Class(k)));
    // The fixture owns the image, so the buffer handed to the initialization outlives the test
    // body and the exit call in TearDown.
    image_ = std::make_unique<test::AlignedImage>(builder.Build());
    ASSERT_EQ(OrvoInitCharacterRecognition(image_->data(), kModelInMemory), 1);
  }
  // Runs after a failed assertion too, and after the refusal test, which has already called the
  // exit function. A second exit in a row must therefore do no harm.
  void TearDown() override { OrvoExitCharacterRecognition(); }

  std::vector<uint16_t> Recognize(const Ink& ink, int mask, int* count) {
    // Twelve slots: up to ten codes, the terminating 0, and one more that must keep its 0x5555.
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
  // The scores in this order are 53687091, 14763947, 5965232, 1879045 and 1491308. On its coarse
  // score of 536870 alone, class 3 would come last. The 0 ends the answer, and the slot after it
  // stays as it was.
  const std::vector<uint16_t> expected = {test::Gb1Code(1), test::Gb1Code(0), test::Gb1Code(2),
                                          test::Gb1Code(3), test::Gb1Code(4), 0, 0x5555};
  EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.begin() + 7), expected);
  EXPECT_TRUE(SameInk(ink, before)) << "the host's ink was written";

  int same = 0;
  EXPECT_EQ(Recognize(ink, kRangeAll | kUseUserSamples, &same), codes)
      << "user samples without adaptation changed the answer";
  EXPECT_EQ(same, count);
}

TEST_F(Recognition, RankInkGivesBothListsAndRefusesWithoutWriting) {
  Load({{0, 2}, {1, 1}, {2, 3}}, {0, 2});
  const Ink ink = test::CrossInk();
  Ranking ranking;
  ASSERT_TRUE(RankInk(g_coarseBank, g_fineBank, ink.data(), kRangeAll, 1, &ranking));
  ASSERT_EQ(ranking.coarseCount, 3);
  // Copies one entry more than the count, to check the kNoClass mark that ends the coarse list.
  // The capacity of 1 does not shorten this list.
  const std::vector<ClassIndex> coarse(ranking.coarseClasses, ranking.coarseClasses + 4);
  EXPECT_EQ(coarse, (std::vector<ClassIndex>{test::Gb1Class(1), test::Gb1Class(0),
                                              test::Gb1Class(2), kNoClass}));
  EXPECT_EQ(std::vector<int32_t>(ranking.coarseDistances, ranking.coarseDistances + 3),
            (std::vector<int32_t>{1, 4, 9}));
  // Two classes have prototypes at the same distance; capacity 1 keeps the
  // one met first.
  ASSERT_EQ(ranking.fineCount, 1);
  // The coarse order is 1, 0, 2 and class 1 has no prototype, so class 0 is the first to reach
  // distance 1000. Class 2 only equals it and does not displace it.
  EXPECT_EQ(ranking.fineClasses[0], test::Gb1Class(0));
  EXPECT_EQ(ranking.fineDistances[0], 1000);

  Ranking untouched;
  untouched.coarseCount = untouched.fineCount = -7;
  EXPECT_FALSE(RankInk(g_coarseBank, g_fineBank, InkOfEntries(kMaxInkEntries + 1).data(), kRangeAll,
                       kCandidateCapacity, &untouched));
  EXPECT_EQ(untouched.coarseCount, -7);
  EXPECT_EQ(untouched.fineCount, -7);
}

TEST_F(Recognition, NeverMoreThanTenCodes) {
  std::vector<std::pair<int, int>> coarse;
  // Class k lies at distance (k + 1)^2, so the expected order is simply 0, 1, 2 and so on. The
  // four classes at 121, 144, 169 and 196 are cut.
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
  // The last mask does name a range, but the only class loaded belongs to GB2312 level 1.
  for (int mask : std::vector<int>{0, kUseUserSamples, 0x10 | 0x80, kRangeDigits}) {
    SCOPED_TRACE(mask);
    int count = -1;
    const std::vector<uint16_t> codes = Recognize(test::CrossInk(), mask, &count);
    EXPECT_EQ(count, 0);
    // Finding nothing still writes the terminator, unlike a refusal, which also returns 0 but
    // leaves the buffer alone.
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
  // This comes after the other refusals, since without a model they could no longer be told apart
  // from this one.
  OrvoExitCharacterRecognition();
  EXPECT_EQ(OrvoCharacterRecognize(ink.data(), codes.data(), kRangeAll), 0);
  EXPECT_EQ(codes, std::vector<uint16_t>(11, 0x5555));
}

TEST_F(Recognition, EveryOutOfMemoryPathReleasesWhatItTook) {
  Load({{0, 2}, {1, 1}}, {0});
  int full = 0;
  const std::vector<uint16_t> expected = Recognize(test::CrossInk(), kRangeAll, &full);
  // The baseline is taken with the model loaded, so the check in the loop covers only what a
  // recognition call takes itself.
  const long live = testing::LiveAllocations();
  // Fails the first allocation of a call, then the second, and so on, until n exceeds the number
  // of allocations that one call makes.
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    const long calls = testing::AllocationCalls();
    testing::FailAllocationAt(n);
    int count = -1;
    const std::vector<uint16_t> codes = Recognize(test::CrossInk(), kRangeAll, &count);
    // The failure was reached only if the call made at least n allocations.
    const bool fired = testing::AllocationCalls() - calls >= n;
    // Disarmed at once, so that a failure not yet reached cannot hit a later allocation.
    testing::FailAllocationAt(0);
    EXPECT_EQ(testing::LiveAllocations(), live);
    // No allocation failed in this round, so the answer must be the full one, and larger values of
    // n would add nothing.
    if (!fired) {
      EXPECT_EQ(codes, expected);
      break;
    }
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
