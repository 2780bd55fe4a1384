// The adaptation interface end to end over a composed model: which samples
// are stored, the teach / list / fetch / delete / save / reopen round trip
// against the file format, refused store files, failed saves, the lifecycle
// against the model's, and every out-of-memory path.
#include "adapt/adaptation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "adapt/store_failure.h"
#include "adapt/store_io.h"
#include "adapt_support.h"
#include "core/alloc.h"
#include "core/class_code_table.h"
#include "core/fusion.h"
#include "core/model_image.h"
#include "core/recognition.h"
#include "orvo.h"

namespace orvo {
namespace {

using test::Bytes;
using test::Ink;
using test::ReadBytes;
using test::WriteBytes;

// Class roles in the model below, all of GB2312 level 1:
//   kExact:  coarse distance 0 for the cross and a prototype near the cross
//            (fine distance above 1000);
//   kNear:   coarse distance 1 for the cross, no prototype;
//   kFar:    coarse distance 3600 for the cross and a prototype equal to the
//            cross (fine distance 1000): first in the fine ranking, not in
//            the fused answer;
//   kAbsent, kOther: no coarse template that any ink passes.
const int kExact = 0, kNear = 1, kFar = 2, kAbsent = 50, kOther = 51;

// The cross's segment record with every x1 moved one cell right.
Bytes NearCrossRecord(ClassIndex cls) {
  Bytes record = test::SegmentRecordOf(test::CrossInk(), cls);
  for (size_t k = 3; k < record.size(); k += 3) {
    const int x1 = record[k] & 63;
    record[k] = static_cast<uint8_t>((record[k] & ~63) | (x1 < 63 ? x1 + 1 : x1 - 1));
  }
  return record;
}

std::unique_ptr<test::AlignedImage> BuildModel() {
  test::ModelImageBuilder builder;
  test::SetSummingProjection(builder);
  const test::AlignedImage probe = builder.Build();
  const auto cross = test::FeatureBytesOf(test::MatrixOf(probe), test::CrossInk());
  test::SetCoarseAt(builder, test::Gb1Slot(kExact), test::Gb1Class(kExact), cross, 0);
  test::SetCoarseAt(builder, test::Gb1Slot(kNear), test::Gb1Class(kNear), cross, 1);
  test::SetCoarseAt(builder, test::Gb1Slot(kFar), test::Gb1Class(kFar), cross, 60);
  builder.AddFineRecord(NearCrossRecord(test::Gb1Class(kExact)));
  builder.AddFineRecord(test::SegmentRecordOf(test::CrossInk(), test::Gb1Class(kFar)));
  return std::make_unique<test::AlignedImage>(builder.Build());
}

class Adaptation : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = testing::LiveAllocations();
    image_ = BuildModel();
    ASSERT_EQ(OrvoInitCharacterRecognition(image_->data(), kModelInMemory), 1);
    fine_ = dir_.File("fine.db");
    coarse_ = dir_.File("coarse.db");
    ink_ = dir_.File("ink.db");
  }
  void TearDown() override {
    testing::FailFileWritesAfter(-1);
    testing::FailAllocationAt(0);
    if (!ModelLoaded()) OrvoInitCharacterRecognition(image_->data(), kModelInMemory);
    OrvoExitAdaptation();
    OrvoExitCharacterRecognition();
    EXPECT_EQ(testing::LiveAllocations(), live_) << "leak";
  }

  int Open() { return OrvoInitAdaptation(fine_.c_str(), coarse_.c_str(), ink_.c_str()); }
  void Teach(int k, const Ink& ink) { EXPECT_EQ(OrvoCharacterAdaptation(test::Gb1Code(k), ink.data()), 1); }
  int Samples() { return OrvoGetAdaptationCharacterNumber(); }
  int CoarseRecords() { return g_coarseUserDb == nullptr ? -1 : g_coarseUserDb->count; }

  // Sample k as the host reads it back: its code and its words.
  std::pair<int, std::vector<int16_t>> Fetch(int k) {
    const int length = OrvoGetAdaptationCharacterBufferLength(k);
    std::vector<int16_t> words(length > 0 ? static_cast<size_t>(length) : 0u);
    const int code = OrvoGetAdaptationCharacter(k, words.data());
    return {code, words};
  }
  static std::vector<int16_t> Words(const Ink& ink) {
    std::vector<int16_t> words;
    for (const InkPoint& p : ink) {
      words.push_back(p.x);
      words.push_back(p.y);
    }
    return words;
  }

  // The three files expected for `samples` (class, host ink) with coarse
  // records for those marked.
  struct Expected {
    Bytes fine, coarse, ink;
  };
  Expected Files(const std::vector<std::pair<int, Ink>>& samples,
                 const std::vector<std::pair<int, Ink>>& coarse) {
    Bytes fineRecords, coarseRecords;
    std::vector<std::pair<ClassIndex, Ink>> inks;
    for (const auto& [k, ink] : samples) {
      test::Append(fineRecords, test::SegmentRecordOf(ink, test::Gb1Class(k)));
      inks.push_back({test::Gb1Class(k), ink});
    }
    for (const auto& [k, ink] : coarse) {
      test::Append(coarseRecords,
                   test::CoarseRecord(test::Gb1Class(k), test::FeatureBytesOf(test::MatrixOf(*image_), ink)));
    }
    const auto n = static_cast<int32_t>(samples.size());
    return {test::StoreFile(n, fineRecords),
            test::StoreFile(static_cast<int32_t>(coarse.size()), coarseRecords),
            test::StoreFile(n, test::InkRecords(inks))};
  }
  void ExpectFiles(const Expected& e) {
    EXPECT_EQ(ReadBytes(fine_), e.fine);
    EXPECT_EQ(ReadBytes(coarse_), e.coarse);
    EXPECT_EQ(ReadBytes(ink_), e.ink);
  }
  void WriteFiles(const Expected& e) {
    WriteBytes(fine_, e.fine);
    WriteBytes(coarse_, e.coarse);
    WriteBytes(ink_, e.ink);
  }

  test::ScratchDir dir_;
  std::unique_ptr<test::AlignedImage> image_;
  std::string fine_, coarse_, ink_;
  long live_ = 0;
};

TEST_F(Adaptation, RoundTripMatchesTheFileFormat) {
  const Ink cross = test::CrossInk(), corner = test::CornerInk();
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(Samples(), 0);
  Teach(kAbsent, cross);  // not a coarse candidate: coarse record and sample
  Teach(kNear, cross);    // a coarse candidate that the fine stage misses: sample only
  Teach(kOther, corner);  // coarse record and sample
  ASSERT_EQ(Samples(), 3);
  EXPECT_EQ(CoarseRecords(), 2);
  EXPECT_EQ(Fetch(0), std::make_pair(int{test::Gb1Code(kAbsent)}, Words(cross)));
  EXPECT_EQ(Fetch(1), std::make_pair(int{test::Gb1Code(kNear)}, Words(cross)));
  EXPECT_EQ(Fetch(2), std::make_pair(int{test::Gb1Code(kOther)}, Words(corner)));

  OrvoDeleteAdaptationCharacter(1);
  ASSERT_EQ(Samples(), 2);
  EXPECT_EQ(CoarseRecords(), 2) << "the deleted sample had no coarse record";
  EXPECT_EQ(Fetch(1), std::make_pair(int{test::Gb1Code(kOther)}, Words(corner)));
  EXPECT_TRUE(dir_.Entries().empty()) << "nothing is written before closing";
  ASSERT_EQ(OrvoExitAdaptation(), 1);
  EXPECT_EQ(Samples(), -1);
  ExpectFiles(Files({{kAbsent, cross}, {kOther, corner}}, {{kAbsent, cross}, {kOther, corner}}));

  ASSERT_EQ(Open(), 1);
  ASSERT_EQ(Samples(), 2);
  EXPECT_EQ(Fetch(0), std::make_pair(int{test::Gb1Code(kAbsent)}, Words(cross)));
  EXPECT_EQ(Fetch(1), std::make_pair(int{test::Gb1Code(kOther)}, Words(corner)));
  OrvoDeleteAdaptationCharacter(0);  // takes its coarse record along
  EXPECT_EQ(CoarseRecords(), 1);
  ASSERT_EQ(OrvoExitAdaptation(), 1);
  const Expected last = Files({{kOther, corner}}, {{kOther, corner}});
  ExpectFiles(last);

  // Opened and closed without changes: every byte stays, header included.
  Bytes header = last.fine;
  header[0] = 0x77;
  WriteBytes(fine_, header);
  ASSERT_EQ(Open(), 1);
  ASSERT_EQ(OrvoExitAdaptation(), 1);
  EXPECT_EQ(ReadBytes(fine_), header);
}

TEST_F(Adaptation, OnlyWhatTheRecognizerGetsWrongIsStored) {
  const Ink cross = test::CrossInk();
  ASSERT_EQ(Open(), 1);
  Teach(kExact, cross);  // already first: nothing
  EXPECT_EQ(Samples(), 0);
  EXPECT_EQ(CoarseRecords(), 0);
  Teach(kNear, cross);  // the prototype of kExact comes first
  Teach(kNear, cross);  // now the stored sample (1000) beats it
  EXPECT_EQ(Samples(), 1);
  EXPECT_EQ(CoarseRecords(), 0);
  Teach(kAbsent, cross);  // not a coarse candidate: coarse record and sample
  EXPECT_EQ(Samples(), 2);
  EXPECT_EQ(CoarseRecords(), 1);
  // Its record makes it a coarse candidate now (no second record), but it
  // ties for first with kNear (a coarse distance of 1 scores as 0 does, and
  // both have a stored cross): a tie is not first, so the sample is stored.
  Teach(kAbsent, cross);
  EXPECT_EQ(Samples(), 3);
  EXPECT_EQ(CoarseRecords(), 1);

  // A dot has no segments: its coarse record is kept, the pair gets nothing.
  Teach(kOther, test::MakeInk({{{70, 70}}}));
  EXPECT_EQ(Samples(), 3);
  EXPECT_EQ(CoarseRecords(), 2);

  // Refused: a code outside the table, a missing ink, an ink too long.
  Ink tooLong;
  for (int k = 0; k < 40000; ++k) tooLong.push_back(k % 2 == 0 ? InkPoint{100, 100} : kPenUp);
  tooLong.push_back(kInkEnd);
  EXPECT_EQ(OrvoCharacterAdaptation(0x7FB0, cross.data()), 1);
  EXPECT_EQ(OrvoCharacterAdaptation(test::Gb1Code(kAbsent), nullptr), 1);
  EXPECT_EQ(OrvoCharacterAdaptation(test::Gb1Code(kAbsent), tooLong.data()), 1);
  EXPECT_EQ(Samples(), 3);
  EXPECT_EQ(CoarseRecords(), 2);
  // Only the low 16 bits of the code count.
  EXPECT_EQ(OrvoCharacterAdaptation(0x10000 | test::Gb1Code(kOther), cross.data()), 1);
  EXPECT_EQ(Samples(), 4);
  EXPECT_EQ(Fetch(3).first, test::Gb1Code(kOther));
}

// The fine stage alone puts kFar first (its prototype is the cross itself),
// but the answer the user sees has kExact first: the sample is stored.
TEST_F(Adaptation, TeachingFollowsTheFusedAnswerNotTheFineRanking) {
  const Ink cross = test::CrossInk();
  ASSERT_EQ(Open(), 1);
  Ranking ranking;
  CharCode codes[kMaxAnswers + 1];
  int32_t scores[kMaxAnswers];
  ASSERT_GE(RecognizeWithModel(cross.data(), kTeachingMask, &ranking, codes, scores), 2);
  ASSERT_GE(ranking.fineCount, 1);
  EXPECT_EQ(ranking.fineClasses[0], test::Gb1Class(kFar));
  EXPECT_EQ(codes[0], test::Gb1Code(kExact));
  Teach(kFar, cross);
  EXPECT_EQ(Samples(), 1);
  EXPECT_EQ(CoarseRecords(), 0) << "kFar was a coarse candidate";
}

TEST_F(Adaptation, RecognitionUsesStoredSamplesOnlyWhenAsked) {
  const Ink cross = test::CrossInk();
  ASSERT_EQ(Open(), 1);
  Teach(kNear, cross);
  uint16_t codes[11];
  ASSERT_GE(OrvoCharacterRecognize(cross.data(), codes, kRangeAll), 2);
  EXPECT_EQ(codes[0], test::Gb1Code(kExact));
  ASSERT_GE(OrvoCharacterRecognize(cross.data(), codes, kRangeAll | kUseUserSamples), 2);
  EXPECT_EQ(codes[0], test::Gb1Code(kNear));
}

// A character the coarse stage never proposes, taught once, comes first for
// that writing afterwards (with the stored samples asked for), and is not
// stored again; a code with no template in the model counts as GB2.
TEST_F(Adaptation, CharacterOutsideTheCoarseCandidatesComesFirstOnceTaught) {
  const Ink corner = test::CornerInk(), slash = test::SlashInk();
  const CharCode absent = test::Gb1Code(kAbsent);
  const CharCode untemplated = LookupCharCode(9000);  // a code the model has no template of
  ASSERT_EQ(Open(), 1);
  Teach(kAbsent, corner);
  EXPECT_EQ(OrvoCharacterAdaptation(untemplated, slash.data()), 1);
  ASSERT_EQ(Samples(), 2);
  ASSERT_EQ(CoarseRecords(), 2);

  // The groups decide which records take part: kAbsent's record under GB1
  // (its template's group), the untemplated code's under GB2.
  struct Case {
    const Ink* ink;
    int mask;
    CharCode first;                   // 0: no expectation
    std::vector<CharCode> excluded;   // codes not in the answer
  };
  const Case cases[] = {
      {&corner, kRangeAll, 0, {absent, untemplated}},
      {&slash, kRangeAll, 0, {absent, untemplated}},
      {&corner, kRangeAll | kUseUserSamples, absent, {}},
      {&slash, kRangeAll | kUseUserSamples, untemplated, {}},
      {&corner, kRangeGb2 | kUseUserSamples, 0, {absent}},
      {&slash, kRangeGb1 | kUseUserSamples, 0, {untemplated}},
      {&corner, kRangeDigits | kUseUserSamples, 0, {absent, untemplated}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.ink == &corner ? "corner" : "slash") << ", mask 0x"
                                      << std::hex << c.mask);
    uint16_t codes[11];
    const int count = OrvoCharacterRecognize(c.ink->data(), codes, c.mask);
    const std::vector<uint16_t> answer(codes, codes + count);
    for (CharCode code : c.excluded) EXPECT_EQ(std::count(answer.begin(), answer.end(), code), 0);
    if (c.first != 0) {
      ASSERT_GE(count, 1);
      EXPECT_EQ(codes[0], c.first);
    }
  }
  // Both come first for their inks now: teaching them again stores nothing.
  Teach(kAbsent, corner);
  EXPECT_EQ(OrvoCharacterAdaptation(untemplated, slash.data()), 1);
  EXPECT_EQ(Samples(), 2);
  EXPECT_EQ(CoarseRecords(), 2);
}

TEST_F(Adaptation, ClosedOrWithoutModel) {
  const Ink cross = test::CrossInk();
  int16_t buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(Samples(), -1);
  EXPECT_EQ(OrvoGetAdaptationCharacterBufferLength(0), -1);
  EXPECT_EQ(OrvoGetAdaptationCharacter(0, buffer), 0xA1A1);
  EXPECT_EQ(buffer[0], 1);
  OrvoDeleteAdaptationCharacter(0);
  Teach(kAbsent, cross);
  EXPECT_EQ(OrvoExitAdaptation(), 1) << "closing a closed adaptation";

  OrvoExitCharacterRecognition();
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(OrvoExitAdaptation(), 0);
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(Adaptation, DamagedStoreFilesAreRefusedAndLeftAlone) {
  // A valid pair of two samples and one coarse record, then one damage each.
  const Ink cross = test::CrossInk(), corner = test::CornerInk();
  const Expected good = Files({{kAbsent, cross}, {kOther, corner}}, {{kAbsent, cross}});
  WriteFiles(good);
  ASSERT_EQ(Open(), 1);
  ASSERT_EQ(OrvoExitAdaptation(), 1);

  const size_t ink0 = 36 + 8;  // first ink record
  const size_t ink1 = ink0 + 6 + 4 * cross.size();
  enum Which { kFine, kCoarse, kInk };
  struct Damage {
    const char* what;
    Which file;
    std::function<void(Bytes&)> apply;
  };
  auto set32 = [](size_t at, int32_t v) { return [=](Bytes& b) { WriteLe32(b.data() + at, v); }; };
  auto set16 = [](size_t at, int32_t v) { return [=](Bytes& b) { WriteLe16(b.data() + at, v); }; };
  const Damage damages[] = {
      {"coarse: shorter than the frame", kCoarse, [](Bytes& b) { b.resize(35); }},
      {"coarse: a byte too many", kCoarse, [](Bytes& b) { b.push_back(0); }},
      {"coarse: count above the records", kCoarse, set32(32, 2)},
      {"coarse: negative count", kCoarse, set32(32, -1)},
      {"coarse: block count 2", kCoarse, [](Bytes& b) { b[36 + 2] = 2; }},
      {"coarse: class 10836", kCoarse, set16(36, 10836)},
      {"coarse: class -1", kCoarse, set16(36, -1)},
      {"fine: odd endCount", kFine, [](Bytes& b) { b[36 + 2] = static_cast<uint8_t>(b[36 + 2] + 1); }},
      {"fine: endCount 152", kFine, [&](Bytes& b) {
         b.resize(36);
         Bytes record = {0x82, 0x05, 152};
         record.resize(3 + 228, 0);
         test::Append(b, record);
         test::Append(b, test::SegmentRecordOf(corner, test::Gb1Class(kOther)));
       }},
      {"fine: a trailing byte", kFine, [](Bytes& b) { b.push_back(0); }},
      {"fine: records cut short", kFine, [](Bytes& b) { b.pop_back(); }},
      {"fine: count above the records", kFine, set32(32, 3)},
      {"fine: count below the records", kFine, set32(32, 1)},
      {"fine: class 20000", kFine, set16(36, 20000)},
      {"ink: first offset not 4 x count", kInk, set32(36, 12)},
      {"ink: second offset off by two", kInk, [&](Bytes& b) { WriteLe32(b.data() + 40, ReadLe32(b.data() + 40) + 2); }},
      {"ink: word count odd", kInk, set32(ink0 + 2, static_cast<int32_t>(2 * cross.size() - 1))},
      {"ink: word count past the data", kInk, set32(ink1 + 2, 1000)},
      {"ink: word count zero", kInk, set32(ink1 + 2, 0)},
      {"ink: no end marker", kInk, [&](Bytes& b) { WriteLe16(b.data() + ink1 - 2, 0); }},
      {"ink: an end marker before the end", kInk, [&](Bytes& b) {
         WriteLe16(b.data() + ink0 + 6, -1);
         WriteLe16(b.data() + ink0 + 8, -1);
       }},
      {"ink: a trailing byte pair", kInk, [](Bytes& b) { b.push_back(0); b.push_back(0); }},
      {"ink: count 0 with records", kInk, set32(32, 0)},
      {"ink: class 10836", kInk, set16(ink0, 10836)},
      {"pair: ink lacks the last sample", kInk, [&](Bytes& b) {
         b = Files({{kAbsent, cross}}, {}).ink;
       }},
      {"pair: classes differ", kInk, set16(ink1, test::Gb1Class(kNear))},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    WriteFiles(good);
    Bytes damaged = d.file == kFine ? good.fine : d.file == kCoarse ? good.coarse : good.ink;
    d.apply(damaged);
    const std::string& path = d.file == kFine ? fine_ : d.file == kCoarse ? coarse_ : ink_;
    WriteBytes(path, damaged);
    const long live = testing::LiveAllocations();
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Samples(), -1);
    EXPECT_EQ(testing::LiveAllocations(), live);
    EXPECT_EQ(OrvoExitAdaptation(), 1);
    EXPECT_EQ(ReadBytes(path), damaged);
  }

  // Paths: missing, or longer than 511 bytes.
  WriteFiles(good);
  const std::string overlong = dir_.File(std::string(520, 'x'));
  EXPECT_EQ(OrvoInitAdaptation(nullptr, coarse_.c_str(), ink_.c_str()), 0);
  EXPECT_EQ(OrvoInitAdaptation(fine_.c_str(), overlong.c_str(), ink_.c_str()), 0);
  EXPECT_EQ(Samples(), -1);
  ExpectFiles(good);
}

TEST_F(Adaptation, FailedSaveIsReportedAndCanBeRetried) {
  const Ink cross = test::CrossInk(), corner = test::CornerInk();
  const Expected before = Files({{kOther, corner}}, {{kOther, corner}});
  WriteFiles(before);
  ASSERT_EQ(Open(), 1);
  Teach(kAbsent, cross);
  const Expected after = Files({{kOther, corner}, {kAbsent, cross}}, {{kOther, corner}, {kAbsent, cross}});

  // The disk is full at once: every file stays as it was, nothing is closed.
  testing::FailFileWritesAfter(0);
  EXPECT_EQ(OrvoExitAdaptation(), 0);
  ExpectFiles(before);
  EXPECT_EQ(Samples(), 2);
  EXPECT_EQ(dir_.Entries().size(), 3u) << "temporary file left behind";

  // The fine and ink files would fit, the coarse file does not: the three
  // are saved as one unit, so none is replaced, and the reason is known.
  testing::FailFileWritesAfter(static_cast<long>(after.fine.size() + after.ink.size()) + 10);
  EXPECT_EQ(OrvoExitAdaptation(), 0);
  ExpectFiles(before);
  EXPECT_EQ(dir_.Entries().size(), 3u) << "temporary file left behind";
  EXPECT_EQ(LastStoreFailure().problem, StoreProblem::kUnwritable);
  EXPECT_EQ(LastStoreFailure().error, ENOSPC);
  EXPECT_STREQ(LastStoreFailure().path, coarse_.c_str());
  EXPECT_EQ(Samples(), 2);

  testing::FailFileWritesAfter(-1);
  EXPECT_EQ(OrvoExitAdaptation(), 1);
  ExpectFiles(after);
  EXPECT_EQ(Samples(), -1);
}

TEST_F(Adaptation, SecondOpenSavesTheFirstStores) {
  const Ink cross = test::CrossInk();
  ASSERT_EQ(Open(), 1);
  Teach(kAbsent, cross);
  const std::string otherFine = dir_.File("f2"), otherCoarse = dir_.File("c2"), otherInk = dir_.File("i2");

  testing::FailFileWritesAfter(0);
  EXPECT_EQ(OrvoInitAdaptation(otherFine.c_str(), otherCoarse.c_str(), otherInk.c_str()), 0);
  EXPECT_EQ(Samples(), 1) << "the open stores stay open";
  testing::FailFileWritesAfter(-1);

  ASSERT_EQ(OrvoInitAdaptation(otherFine.c_str(), otherCoarse.c_str(), otherInk.c_str()), 1);
  EXPECT_EQ(Samples(), 0);
  ExpectFiles(Files({{kAbsent, cross}}, {{kAbsent, cross}}));
}

TEST_F(Adaptation, ReleasingTheModelKeepsTheStoresUntilAModelReturns) {
  const Ink cross = test::CrossInk();
  ASSERT_EQ(Open(), 1);
  Teach(kAbsent, cross);
  OrvoExitCharacterRecognition();
  EXPECT_EQ(OrvoExitAdaptation(), 0);
  EXPECT_EQ(Samples(), 1);
  Teach(kAbsent, cross);  // no model: nothing happens
  OrvoDeleteAdaptationCharacter(0);
  EXPECT_EQ(Samples(), 1);

  // A new model in other memory: the old image is gone, teaching projects
  // with the new matrix.
  image_ = BuildModel();
  ASSERT_EQ(OrvoInitCharacterRecognition(image_->data(), kModelInMemory), 1);
  const Ink corner = test::CornerInk();
  Teach(kOther, corner);
  EXPECT_EQ(Samples(), 2);
  EXPECT_EQ(g_coarseUserDb->table, g_coarseBank->table);
  EXPECT_EQ(g_fineBank->linkedStore, g_fineUserDb);
  EXPECT_EQ(g_coarseBank->linkedStore, g_coarseUserDb);
  ASSERT_EQ(OrvoExitAdaptation(), 1);
  ExpectFiles(Files({{kAbsent, cross}, {kOther, corner}}, {{kAbsent, cross}, {kOther, corner}}));
}

// Runs `step` with the n-th reservation failing for n = 1, 2, ... until a run
// takes no failure; `check` sees each outcome (true when the failure fired).
void SweepAllocations(const std::function<void()>& setUp, const std::function<void()>& step,
                      const std::function<void(bool)>& check) {
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    setUp();
    const long calls = testing::AllocationCalls();
    testing::FailAllocationAt(n);
    step();
    const bool fired = testing::AllocationCalls() - calls >= n;
    testing::FailAllocationAt(0);
    check(fired);
    if (!fired) break;
  }
}

TEST_F(Adaptation, OutOfMemoryEverywhereLeavesConsistentStores) {
  const Ink cross = test::CrossInk(), corner = test::CornerInk();
  const Expected two = Files({{kAbsent, cross}, {kOther, corner}}, {{kAbsent, cross}});
  const long live = testing::LiveAllocations();

  // Opening: refused as a whole, nothing left open.
  SweepAllocations([&] { WriteFiles(two); }, [&] { Open(); },
                   [&](bool fired) {
                     EXPECT_EQ(Samples(), fired ? -1 : 2);
                     EXPECT_EQ(OrvoExitAdaptation(), 1);
                     EXPECT_EQ(testing::LiveAllocations(), live);
                     ExpectFiles(two);
                   });

  // Teaching a sample that goes to all three stores (kOther has no coarse
  // record, so its stored corner is out of the fine stage's reach): each
  // store gets it or not, the pair always together, and the saved files
  // always reopen.
  SweepAllocations([&] { WriteFiles(two); ASSERT_EQ(Open(), 1); }, [&] { Teach(kOther, corner); },
                   [&](bool fired) {
                     const int samples = Samples(), coarse = CoarseRecords();
                     EXPECT_TRUE(samples == 2 || samples == 3);
                     EXPECT_TRUE(coarse == 1 || coarse == 2);
                     if (!fired) {
                       EXPECT_EQ(samples + coarse, 5);
                     }
                     ASSERT_EQ(OrvoExitAdaptation(), 1);
                     EXPECT_EQ(testing::LiveAllocations(), live);
                     ASSERT_EQ(Open(), 1) << "saved stores no longer open";
                     EXPECT_EQ(Samples(), samples);
                     ASSERT_EQ(OrvoExitAdaptation(), 1);
                   });

  // Deleting the sample with a coarse record: the sample and its record go,
  // or the sample goes and the record stays, or nothing changes.
  SweepAllocations([&] { WriteFiles(two); ASSERT_EQ(Open(), 1); },
                   [&] { OrvoDeleteAdaptationCharacter(0); },
                   [&](bool fired) {
                     const int samples = Samples(), coarse = CoarseRecords();
                     EXPECT_TRUE((samples == 2 && coarse == 1) || (samples == 1 && coarse == 1) ||
                                 (samples == 1 && coarse == 0));
                     if (!fired) {
                       EXPECT_EQ(samples + coarse, 1);
                     }
                     ASSERT_EQ(OrvoExitAdaptation(), 1);
                     EXPECT_EQ(testing::LiveAllocations(), live);
                     ASSERT_EQ(Open(), 1);
                     ASSERT_EQ(OrvoExitAdaptation(), 1);
                   });
}

}  // namespace
}  // namespace orvo
