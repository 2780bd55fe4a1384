// Ink and paths that break what the host promises: points at the coordinate
// limit and below zero, a -1 inside a point, strokes without a pen-up, inks
// of exactly the longest accepted length and one longer, hundreds of
// strokes, one-point strokes, the end marker alone, and store paths at the
// length limit. Recognition and teaching give their documented results,
// write no more than the host's buffers hold, keep the host's ink as it was
// and leave no block behind.
//
// No export lets the host give a buffer's size: the answer of
// OrvoCharacterRecognize always needs 11 codes, and OrvoGetAdaptationCharacter
// writes exactly OrvoGetAdaptationCharacterBufferLength words. The tests put
// a guard behind each and check that it survives.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adapt/adaptation.h"
#include "adapt_support.h"
#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "orvo.h"

namespace orvo {
namespace {

using test::Ink;
using test::MakeInk;

constexpr uint16_t kGuard = 0x5555;

struct HostileInk {
  const char* what;
  Ink ink;
  bool accepted;  // false: longer than the library takes
};

Ink Points(std::initializer_list<InkPoint> entries) { return Ink(entries); }

// A zigzag stroke of `entries` entries in all, end marker included.
Ink LongInk(int entries) {
  Ink ink;
  for (int k = 0; k < entries - 2; ++k) {
    ink.push_back({static_cast<int16_t>(100 + k % 200), static_cast<int16_t>(100 + (k / 200) % 100)});
  }
  ink.push_back(kPenUp);
  ink.push_back(kInkEnd);
  return ink;
}

std::vector<HostileInk> HostileInks() {
  std::vector<std::vector<std::pair<int, int>>> manyStrokes, dots;
  for (int k = 0; k < 400; ++k) {
    manyStrokes.push_back({{k % 20 * 10, k / 20 * 10}, {k % 20 * 10 + 8, k / 20 * 10 + 8}});
    dots.push_back({{k % 20 * 10, k / 20 * 10}});
  }
  return {
      {"points at 32767", MakeInk({{{32767, 32767}, {32767, 0}, {0, 32767}}, {{32700, 32767}, {32767, 32700}}}), true},
      {"a cross near the far corner",
       MakeInk({{{32467, 32667}, {32567, 32667}, {32667, 32667}}, {{32567, 32567}, {32567, 32767}}}), true},
      {"negative coordinates", MakeInk({{{-5, 10}, {10, -7}, {-32768, -32768}, {-2, 300}}}), true},
      {"-1 inside points", MakeInk({{{10, 10}, {-1, 7}, {5, -1}, {80, 80}}, {{-1, 40}, {40, 40}}}), true},
      {"no pen-up before the end", Points({{10, 10}, {200, 10}, kPenUp, {100, 0}, {100, 200}, kInkEnd}), true},
      {"no pen-up at all", Points({{10, 10}, {200, 200}, kInkEnd}), true},
      {"pen-ups only", Points({kPenUp, kPenUp, kPenUp, kInkEnd}), true},
      {"the end marker alone", Points({kInkEnd}), true},
      {"every stroke one point", MakeInk(dots), true},
      {"400 strokes", MakeInk(manyStrokes), true},
      {"32767 entries", LongInk(kMaxInkEntries), true},
      {"32768 entries", LongInk(kMaxInkEntries + 1), false},
  };
}

// A model over the cross: class 0 of GB2312 level 1 at coarse distance 0 with
// a prototype of the cross's segments.
class HostInput : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = testing::LiveAllocations();
    test::ModelImageBuilder builder;
    test::SetSummingProjection(builder);
    const test::AlignedImage probe = builder.Build();
    test::SetCoarseAt(builder, test::Gb1Slot(0), test::Gb1Class(0),
                      test::FeatureBytesOf(test::MatrixOf(probe), test::CrossInk()), 0);
    builder.AddFineRecord(test::SegmentRecordOf(test::CrossInk(), test::Gb1Class(0)));
    image_ = std::make_unique<test::AlignedImage>(builder.Build());
    ASSERT_EQ(OrvoInitCharacterRecognition(image_->data(), kModelInMemory), 1);
  }
  void TearDown() override {
    OrvoExitAdaptation();
    OrvoExitCharacterRecognition();
    EXPECT_EQ(testing::LiveAllocations(), live_) << "leak";
  }

  int Open() {
    return OrvoInitAdaptation(dir_.File("fine").c_str(), dir_.File("coarse").c_str(), dir_.File("ink").c_str());
  }
  static int CoarseRecords() { return g_coarseUserDb == nullptr ? -1 : g_coarseUserDb->count; }

  test::ScratchDir dir_;  // outlives TearDown's closing of adaptation
  std::unique_ptr<test::AlignedImage> image_;
  long live_ = 0;
};

TEST_F(HostInput, RecognitionGivesATerminatedAnswerWithinElevenCodes) {
  for (const HostileInk& c : HostileInks()) {
    SCOPED_TRACE(c.what);
    const Ink before = c.ink;
    for (int mask : {int{kRangeAll}, kRangeAll | kUseUserSamples, 0x7FFFFFFF, -1, 0x10}) {
      std::vector<uint16_t> codes(12, kGuard);
      const long live = testing::LiveAllocations();
      const int count = OrvoCharacterRecognize(c.ink.data(), codes.data(), mask);
      EXPECT_EQ(testing::LiveAllocations(), live);
      EXPECT_EQ(codes[11], kGuard);
      if (!c.accepted) {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(codes, std::vector<uint16_t>(12, kGuard)) << "a refused ink writes nothing";
        continue;
      }
      ASSERT_GE(count, 0);
      ASSERT_LE(count, 10);
      EXPECT_EQ(codes[count], 0);
      if ((mask & kRangeAll) == 0) {
        EXPECT_EQ(count, 0);
      }
    }
    EXPECT_EQ(std::memcmp(before.data(), c.ink.data(), sizeof(InkPoint) * before.size()), 0);
  }
}

TEST_F(HostInput, TaughtInksComeBackExactlyAndLeaveWithTheirCoarseRecord) {
  ASSERT_EQ(Open(), 1);
  // Classes 50 and up have no coarse template, and each ink is taught under
  // a class of its own (a record left by an earlier ink would make its class
  // a coarse candidate): every ink with a segment is stored in all three
  // stores.
  int kept = 0, taught = 0;
  for (const HostileInk& c : HostileInks()) {
    SCOPED_TRACE(c.what);
    const CharCode code = test::Gb1Code(50 + taught++);
    const int samples = OrvoGetAdaptationCharacterNumber(), coarse = CoarseRecords();
    EXPECT_EQ(OrvoCharacterAdaptation(code, c.ink.data()), 1);
    const int added = OrvoGetAdaptationCharacterNumber() - samples;
    ASSERT_TRUE(added == 0 || added == 1);
    if (!c.accepted) {
      EXPECT_EQ(added, 0);
      EXPECT_EQ(CoarseRecords(), coarse);
      continue;
    }
    if (added == 0) {
      // No segment: the coarse record alone, as for any dot.
      EXPECT_LE(CoarseRecords() - coarse, 1);
      continue;
    }
    EXPECT_EQ(CoarseRecords(), coarse + 1);
    const int length = OrvoGetAdaptationCharacterBufferLength(samples);
    ASSERT_EQ(length, static_cast<int>(2 * c.ink.size()));
    std::vector<int16_t> words(static_cast<size_t>(length) + 1, static_cast<int16_t>(kGuard));
    EXPECT_EQ(OrvoGetAdaptationCharacter(samples, words.data()), code);
    EXPECT_EQ(words[static_cast<size_t>(length)], static_cast<int16_t>(kGuard));
    EXPECT_EQ(std::memcmp(words.data(), c.ink.data(), 2 * static_cast<size_t>(length)), 0);
    ++kept;
    // Saved and reopened, the stores hold the ink as it was taught.
    ASSERT_EQ(OrvoExitAdaptation(), 1);
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(OrvoGetAdaptationCharacterBufferLength(samples), length);
    // Deleting finds the coarse record made when it was taught.
    OrvoDeleteAdaptationCharacter(samples);
    EXPECT_EQ(OrvoGetAdaptationCharacterNumber(), samples);
    EXPECT_EQ(CoarseRecords(), coarse);
  }
  EXPECT_GE(kept, 6);
}

TEST_F(HostInput, StorePathsOfUpTo511BytesAreTaken) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows takes paths of at most 260 characters unless a program opts in";
#endif
  // A folder deep enough that its files' paths reach 511 and 512 bytes.
  std::string folder = dir_.File("");
  while (folder.size() < 400) folder += std::string(60, 'd') + "/";
  std::filesystem::create_directories(folder);
  const std::string fine = folder + "f", coarse = folder + "c";
  const std::string at511 = folder + std::string(511 - folder.size(), 'i');
  const std::string at512 = at511 + "x";
  ASSERT_EQ(at511.size(), 511u);

  EXPECT_EQ(OrvoInitAdaptation(fine.c_str(), coarse.c_str(), at512.c_str()), 0);
  EXPECT_EQ(OrvoGetAdaptationCharacterNumber(), -1);
  ASSERT_EQ(OrvoInitAdaptation(fine.c_str(), coarse.c_str(), at511.c_str()), 1);
  EXPECT_EQ(OrvoCharacterAdaptation(test::Gb1Code(50), test::CornerInk().data()), 1);
  ASSERT_EQ(OrvoGetAdaptationCharacterNumber(), 1);
  ASSERT_EQ(OrvoExitAdaptation(), 1);
  EXPECT_TRUE(test::Exists(at511));
  EXPECT_FALSE(test::Exists(at512));
  ASSERT_EQ(OrvoInitAdaptation(fine.c_str(), coarse.c_str(), at511.c_str()), 1);
  EXPECT_EQ(OrvoGetAdaptationCharacterNumber(), 1);
}

}  // namespace
}  // namespace orvo
