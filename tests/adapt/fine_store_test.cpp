// The paired fine and ink stores: record layouts, the ink index through
// additions and deletions, the limit of 500 samples, the getters' bad
// indices, inks without segments and out of memory.
#include "adapt/fine_store.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "adapt/store_file.h"
#include "adapt_support.h"
#include "core/alloc.h"
#include "core/class_code_table.h"

namespace orvo {
namespace {

using test::Bytes;
using test::Ink;
using Sample = std::pair<ClassIndex, Ink>;

// Checks the paired fine and ink stores by comparing whole byte images instead of single fields.
// Hold builds both stores straight from test records, the calls under test change them, and
// ExpectHolds builds the records again from the expected list and compares counts and bytes. Hold
// overwrites the two pointers, so a test that calls it again must close the previous pair first,
// or TearDown finds allocations still live.
class FineStore : public ::testing::Test {
 protected:
  void SetUp() override { live_ = testing::LiveAllocations(); }
  void TearDown() override {
    CloseStore(fine_);
    CloseStore(inks_);
    EXPECT_EQ(testing::LiveAllocations(), live_);
  }
  // Both stores holding `samples`, as files written by earlier additions.
  void Hold(const std::vector<Sample>& samples) {
    Bytes records;
    for (const auto& [cls, ink] : samples) test::Append(records, test::SegmentRecordOf(ink, cls));
    fine_ = test::MakeStore(static_cast<int32_t>(samples.size()), records);
    inks_ = test::MakeStore(static_cast<int32_t>(samples.size()), test::InkRecords(samples));
  }
  // Adds the sample; with failAt > 0 the failAt-th reservation of the
  // addition fails.
  int Add(int k, const Ink& ink, long failAt = 0) {
    // The grid copy is made before the failure is armed, so failAt counts from the call to
    // AddFineSample. The setting stays armed after Add returns; callers that pass a failAt reset
    // it with FailAllocationAt(0).
    Ink grid = test::GridInk(ink);
    testing::FailAllocationAt(failAt);
    return AddFineSample(fine_, inks_, test::Gb1Code(k), ink.data(),
                         static_cast<int32_t>(2 * ink.size()), grid.data());
  }
  void ExpectHolds(const std::vector<Sample>& samples) {
    Bytes records;
    for (const auto& [cls, ink] : samples) test::Append(records, test::SegmentRecordOf(ink, cls));
    EXPECT_EQ(fine_->count, static_cast<int32_t>(samples.size()));
    EXPECT_EQ(inks_->count, static_cast<int32_t>(samples.size()));
    EXPECT_EQ(test::DataOf(fine_), records);
    EXPECT_EQ(test::DataOf(inks_), test::InkRecords(samples));
  }

  TemplateDb* fine_ = nullptr;
  TemplateDb* inks_ = nullptr;
  long live_ = 0;
};

TEST_F(FineStore, AdditionsAppendToBothStores) {
  Hold({});
  const Ink cross = test::CrossInk(), corner = test::CornerInk();
  ASSERT_EQ(Add(0, cross), 1);
  ExpectHolds({{test::Gb1Class(0), cross}});
  // Index entry 0 = 4; then class, w and the words.
  EXPECT_EQ(inks_->dataSize, 4 + 6 + 4 * static_cast<int32_t>(cross.size()));
  EXPECT_EQ(ReadLe32(inks_->data), 4);
  ASSERT_EQ(Add(1, corner), 1);
  ExpectHolds({{test::Gb1Class(0), cross}, {test::Gb1Class(1), corner}});
  const int32_t w1 = static_cast<int32_t>(2 * cross.size());
  EXPECT_EQ(ReadLe32(inks_->data), 8);
  // The index takes 4 bytes per sample, so a second sample moves the first record from offset 4 to
  // 8. The second record follows it at 8 + 6 + 2 * w1, where w1 counts 16-bit words, two per ink
  // entry.
  EXPECT_EQ(ReadLe32(inks_->data + 4), 14 + 2 * w1);
  // Still 1 after two additions: modified is a flag, not a counter.
  EXPECT_EQ(fine_->modified, 1);
  EXPECT_EQ(inks_->modified, 1);
}

TEST_F(FineStore, DeletionRenumbersTheIndex) {
  const std::vector<Sample> three = {{test::Gb1Class(0), test::CrossInk()},
                                     {test::Gb1Class(1), test::CornerInk()},
                                     {test::Gb1Class(2), test::SlashInk()}};
  // Each position is deleted once. With three samples the index shrinks from 12 to 8 bytes, so
  // offsets before the deleted record drop by 4 and later ones also by that record's size. For k =
  // 0, sample 1 moves from 12 + 6 + 2 * w0 to 8.
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    Hold(three);
    ASSERT_EQ(DeleteSample(fine_, inks_, k), 1);
    std::vector<Sample> left = three;
    left.erase(left.begin() + k);
    ExpectHolds(left);
    CloseStore(fine_);
    CloseStore(inks_);
    // Cleared because TearDown closes whatever these pointers still hold.
    fine_ = inks_ = nullptr;
  }
  Hold({three[0]});
  ASSERT_EQ(DeleteSample(fine_, inks_, 0), 1);
  EXPECT_EQ(fine_->dataSize, 0);
  EXPECT_EQ(inks_->dataSize, 0);
  ExpectHolds({});
}

TEST_F(FineStore, GettersAndBadIndices) {
  const Ink cross = test::CrossInk();
  Hold({{test::Gb1Class(5), cross}});
  EXPECT_EQ(SampleCount(fine_), 1);
  EXPECT_EQ(SampleCount(nullptr), -1);
  EXPECT_EQ(SampleInkLength(inks_, 0), static_cast<int32_t>(2 * cross.size()));
  // One word more than the sample needs, as a guard against a write past its end.
  std::vector<int16_t> words(2 * cross.size() + 1, 0x3333);
  EXPECT_EQ(FetchSample(inks_, 0, words.data()), test::Gb1Code(5));
  EXPECT_EQ(FetchSample(inks_, 0, words.data()), LookupCharCode(test::Gb1Class(5)));
  for (size_t i = 0; i < cross.size(); ++i) {
    EXPECT_EQ(words[2 * i], cross[i].x);
    EXPECT_EQ(words[2 * i + 1], cross[i].y);
  }
  EXPECT_EQ(words.back(), 0x3333);

  const std::vector<int16_t> untouched(4, 0x3333);
  for (int k : {-1, 1, 1000}) {
    SCOPED_TRACE(k);
    std::vector<int16_t> buffer = untouched;
    EXPECT_EQ(SampleInkLength(inks_, k), -1);
    EXPECT_EQ(FetchSample(inks_, k, buffer.data()), 0xA1A1);
    EXPECT_EQ(buffer, untouched);
    // A bad index returns 1 as a real deletion does, so the result alone does not tell whether a
    // sample went. The count and the clear modified flag show that nothing changed.
    EXPECT_EQ(DeleteSample(fine_, inks_, k), 1);
    EXPECT_EQ(fine_->count, 1);
    EXPECT_EQ(fine_->modified, 0);
  }
  EXPECT_EQ(FetchSample(inks_, 0, nullptr), 0xA1A1);
  EXPECT_EQ(FetchSample(nullptr, 0, words.data()), 0xA1A1);
  EXPECT_EQ(SampleInkLength(nullptr, 0), -1);
}

TEST_F(FineStore, InkWordCountEndsAtTheEndMarkerOnly) {
  const Ink ink = {{5, 5}, kPenUp, {7, 7}, kPenUp, kInkEnd};
  // Five entries of two words each: pen-ups count like points, and the end marker is included.
  EXPECT_EQ(InkWordCount(ink.data()), 10);
  EXPECT_EQ(InkWordCount(Ink{kInkEnd}.data()), 2);
}

TEST_F(FineStore, InkWithoutSegmentsIsNotStored) {
  Hold({});
  const Ink dot = test::MakeInk({{{50, 50}}});
  // The same 0 as for a failed reservation; a caller cannot tell the two apart by the result.
  EXPECT_EQ(Add(0, dot), 0);
  ExpectHolds({});
  EXPECT_EQ(fine_->modified, 0);
}

TEST_F(FineStore, AtFiveHundredSampleZeroGoesFirst) {
  const Ink small = test::MakeInk({{{10, 10}, {60, 10}}});
  for (int32_t n : {499, 500, 501}) {
    SCOPED_TRACE(n);
    std::vector<Sample> samples;
    for (int32_t k = 0; k < n; ++k) samples.push_back({static_cast<ClassIndex>(k), small});
    Hold(samples);
    ASSERT_EQ(Add(0, test::CrossInk()), 1);
    // At or above the limit exactly one sample goes per addition: 499 grows to 500, 500 stays at
    // 500, and 501 stays at 501 and is not cut back to the limit.
    if (n >= kMaxUserSamples) samples.erase(samples.begin());
    samples.push_back({test::Gb1Class(0), test::CrossInk()});
    ExpectHolds(samples);
    EXPECT_EQ(SampleInkLength(inks_, static_cast<int>(samples.size()) - 1),
              static_cast<int32_t>(2 * test::CrossInk().size()));
    CloseStore(fine_);
    CloseStore(inks_);
    fine_ = inks_ = nullptr;
  }
}

TEST_F(FineStore, OutOfMemoryLeavesBothStoresAsTheyWere) {
  const std::vector<Sample> two = {{test::Gb1Class(0), test::CrossInk()},
                                   {test::Gb1Class(1), test::CornerInk()}};
  // Either reservation may fail, in an addition as in a deletion, and neither store may have
  // changed by then; otherwise sample k would no longer be the same sample in both.
  for (long n : {1, 2}) {
    SCOPED_TRACE(n);
    Hold(two);
    EXPECT_EQ(Add(2, test::SlashInk(), n), 0);
    testing::FailAllocationAt(n);
    EXPECT_EQ(DeleteSample(fine_, inks_, 0), 0);
    testing::FailAllocationAt(0);
    ExpectHolds(two);
    EXPECT_EQ(fine_->modified + inks_->modified, 0);
    CloseStore(fine_);
    CloseStore(inks_);
    fine_ = inks_ = nullptr;
  }

  // At the limit the deletion of sample 0 stands once done.
  const Ink small = test::MakeInk({{{10, 10}, {60, 10}}});
  std::vector<Sample> full;
  for (int32_t k = 0; k < kMaxUserSamples; ++k) full.push_back({static_cast<ClassIndex>(k), small});
  for (long n : {1, 2, 3, 4}) {
    SCOPED_TRACE(n);
    Hold(full);
    EXPECT_EQ(Add(0, test::CrossInk(), n), 0);
    testing::FailAllocationAt(0);
    // Reservations 1 and 2 belong to the deletion, so their failure keeps all 500 samples.
    // Reservations 3 and 4 belong to the addition that follows, so 499 remain, without the old
    // sample 0 and without the new one.
    ExpectHolds(n <= 2 ? full : std::vector<Sample>(full.begin() + 1, full.end()));
    CloseStore(fine_);
    CloseStore(inks_);
    fine_ = inks_ = nullptr;
  }
}

}  // namespace
}  // namespace orvo
