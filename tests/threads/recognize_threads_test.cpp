// Recognitions on several threads at once over one loaded model, with and
// without the user's stored samples: every answer equals the one that a
// single thread gets, and the allocation counters count every reservation
// exactly. The test command also runs this program under ThreadSanitizer,
// which reports any shared scratch or unguarded counter.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "adapt/adapt_support.h"
#include "core/alloc.h"
#include "orvo.h"
#include "support/hostile_inks.h"
#include "support/model_image_builder.h"
#include "support/sample_inks.h"

namespace orvo {
namespace {

using test::Ink;
using Answer = std::array<uint16_t, 12>;

// A few strokes of 2..9 points anywhere in 0..399.
Ink RandomInk(test::InkRandom& random) {
  std::vector<std::vector<std::pair<int, int>>> strokes(1 + random.Next(4));
  for (auto& stroke : strokes) {
    const uint32_t points = 2 + random.Next(8);
    for (uint32_t k = 0; k < points; ++k) {
      stroke.emplace_back(static_cast<int>(random.Next(400)), static_cast<int>(random.Next(400)));
    }
  }
  return test::MakeInk(strokes);
}

class RecognizeThreads : public ::testing::Test {
 protected:
  static constexpr int kModelInks = 40;

  // A model whose classes are random inks: coarse templates of their
  // features (at small, different offsets) and fine prototypes of their
  // segments, so that inks near them fill both candidate lists.
  void SetUp() override {
    test::InkRandom random(7);
    std::vector<Ink> modelInks;
    for (int k = 0; k < kModelInks; ++k) modelInks.push_back(RandomInk(random));
    test::ModelImageBuilder builder;
    test::SetSummingProjection(builder);
    const test::AlignedImage probe = builder.Build();
    for (int k = 0; k < kModelInks; ++k) {
      const auto bytes = test::FeatureBytesOf(test::MatrixOf(probe), modelInks[k]);
      test::SetCoarseAt(builder, test::Gb1Slot(k), test::Gb1Class(k), bytes, k % 5);
      builder.AddFineRecord(test::SegmentRecordOf(modelInks[k], test::Gb1Class(k)));
    }
    image_ = std::make_unique<test::AlignedImage>(builder.Build());
    ASSERT_EQ(OrvoInitCharacterRecognition(image_->data(), kModelInMemory), 1);

    // The model's inks, new random inks, and hostile ones of every shape.
    inks_ = modelInks;
    for (int k = 0; k < 60; ++k) inks_.push_back(RandomInk(random));
    for (test::HostileShape shape : test::kHostileShapes) inks_.push_back(test::HostileInk(shape, 300, 3));
  }
  void TearDown() override {
    OrvoExitAdaptation();
    OrvoExitCharacterRecognition();
  }

  Answer Recognize(const Ink& ink, int mask) {
    Answer codes;
    codes.fill(0x5555);
    codes[11] = static_cast<uint16_t>(OrvoCharacterRecognize(ink.data(), codes.data(), mask));
    return codes;
  }

  // Every ink under every mask, one thread; also the allocation calls of one
  // such round.
  std::vector<Answer> OneRound(const std::vector<int>& masks, long* calls) {
    std::vector<Answer> answers;
    const long before = testing::AllocationCalls();
    for (int mask : masks) {
      for (const Ink& ink : inks_) answers.push_back(Recognize(ink, mask));
    }
    *calls = testing::AllocationCalls() - before;
    return answers;
  }

  // `threads` threads each run `rounds` rounds, each thread starting at a
  // different ink, and must all give the single-threaded answers.
  void ExpectSameOnThreads(const std::vector<int>& masks, int threads, int rounds) {
    long callsPerRound = 0;
    const std::vector<Answer> expected = OneRound(masks, &callsPerRound);
    const long live = testing::LiveAllocations();
    const long before = testing::AllocationCalls();
    std::vector<std::vector<Answer>> got(static_cast<size_t>(threads), std::vector<Answer>(expected.size()));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        const size_t perMask = inks_.size();
        for (int r = 0; r < rounds; ++r) {
          for (size_t step = 0; step < expected.size(); ++step) {
            const size_t i = (step + static_cast<size_t>(t) * 37) % expected.size();
            const Answer answer = Recognize(inks_[i % perMask], masks[i / perMask]);
            if (r == 0) {
              got[static_cast<size_t>(t)][i] = answer;
            } else if (answer != got[static_cast<size_t>(t)][i]) {
              got[static_cast<size_t>(t)][i].fill(0xDEAD);  // changed between rounds
            }
          }
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(got[static_cast<size_t>(t)][i], expected[i]) << "thread " << t << ", answer " << i;
      }
    }
    EXPECT_EQ(testing::AllocationCalls() - before, callsPerRound * threads * rounds);
    EXPECT_EQ(testing::LiveAllocations(), live);
  }

  std::unique_ptr<test::AlignedImage> image_;
  std::vector<Ink> inks_;
};

TEST_F(RecognizeThreads, SameAnswersAsOneThread) {
  ExpectSameOnThreads({kRangeAll, kRangeGb1 | kRangeDigits}, 4, 2);
}

// The stored samples are only read by recognitions; with adaptation open
// they take part on every thread.
TEST_F(RecognizeThreads, SameAnswersWithStoredSamples) {
  test::ScratchDir dir;
  ASSERT_EQ(OrvoInitAdaptation(dir.File("fine.db").c_str(), dir.File("coarse.db").c_str(),
                               dir.File("ink.db").c_str()),
            1);
  // Taught under other classes than their own, so the stores keep them.
  for (int k = 0; k < 12; ++k) {
    OrvoCharacterAdaptation(test::Gb1Code((k + 7) % kModelInks), inks_[static_cast<size_t>(k)].data());
  }
  ASSERT_GT(OrvoGetAdaptationCharacterNumber(), 0);
  ExpectSameOnThreads({kRangeAll | kUseUserSamples, kRangeAll}, 4, 2);
  // Closed before the folder goes: on Windows an open store's lock file
  // keeps it.
  EXPECT_EQ(OrvoExitAdaptation(), 1);
}

}  // namespace
}  // namespace orvo
