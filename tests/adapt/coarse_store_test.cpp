// The coarse user store: the record made from a sample, the limit of 500
// records, removal of the first equal record only, and out of memory.
#include "adapt/coarse_store.h"

#include <gtest/gtest.h>

#include "adapt/store_file.h"
#include "adapt_support.h"
#include "core/alloc.h"
#include "core/class_code_table.h"

namespace orvo {
namespace {

using test::Bytes;

// Runs the store functions directly on stores in memory, without loading a model: the projection
// matrix is read straight from an image the fixture owns. Tests compare the store's raw bytes with
// records built separately from the same drawing, then release the store through Done, which
// checks the allocation balance.
class CoarseStore : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ModelImageBuilder builder;
    test::SetSummingProjection(builder);
    image_ = std::make_unique<test::AlignedImage>(builder.Build());
    cross_ = test::GridInk(test::CrossInk());
    corner_ = test::GridInk(test::CornerInk());
    const uint8_t* matrix = test::MatrixOf(*image_);
    // The drawings must project to different feature bytes; otherwise the removal test could not
    // tell a record of another drawing from an equal one.
    ASSERT_NE(test::FeatureBytesOf(matrix, test::CrossInk()), test::FeatureBytesOf(matrix, test::CornerInk()));
    ASSERT_NE(test::FeatureBytesOf(matrix, test::CrossInk()), test::FeatureBytesOf(matrix, test::SlashInk()));
    // Taken after the image is built, so that the image belongs to the baseline and Done measures
    // the store alone.
    live_ = testing::LiveAllocations();
  }
  // The store only borrows the matrix: image_ has to outlive it.
  TemplateDb* Store(int32_t count, const Bytes& records) {
    TemplateDb* store = test::MakeStore(count, records);
    store->table = test::MatrixOf(*image_);
    return store;
  }
  // Takes the host ink, while the store functions are given the grid ink of the same drawing
  // (cross_, corner_); both have to lead to the same 64 feature bytes.
  Bytes Record(ClassIndex cls, const test::Ink& hostInk) {
    return test::CoarseRecord(cls, test::FeatureBytesOf(test::MatrixOf(*image_), hostInk));
  }
  // Releases the store and checks that nothing else is left.
  void Done(TemplateDb* store) {
    // The matrix lies inside an image that the store does not own, so the pointer is cleared
    // before the store is closed.
    store->table = nullptr;
    CloseStore(store);
    EXPECT_EQ(testing::LiveAllocations(), live_);
  }

  std::unique_ptr<test::AlignedImage> image_;
  test::Ink cross_, corner_;
  long live_ = 0;
};

TEST_F(CoarseStore, AddAppendsOneBlockRecord) {
  TemplateDb* store = Store(0, {});
  // Counted with the store already open: an equal count after two adds shows that growing the data
  // leaves no earlier buffer behind.
  const long live = testing::LiveAllocations();
  ASSERT_EQ(AddCoarseSample(store, test::Gb1Code(3), cross_.data()), 1);
  EXPECT_EQ(store->count, 1);
  EXPECT_EQ(store->modified, 1);
  EXPECT_EQ(test::DataOf(store), Record(test::Gb1Class(3), test::CrossInk()));
  ASSERT_EQ(AddCoarseSample(store, test::Gb1Code(4), corner_.data()), 1);
  Bytes both = Record(test::Gb1Class(3), test::CrossInk());
  test::Append(both, Record(test::Gb1Class(4), test::CornerInk()));
  EXPECT_EQ(test::DataOf(store), both);
  EXPECT_EQ(testing::LiveAllocations(), live);
  Done(store);
}

TEST_F(CoarseStore, ProjectionExtremesMapToTheByteEnds) {
  test::ModelImageBuilder builder;
  for (int feature = 0; feature < kFeatureCount; ++feature) {
    // Outputs 0 and 2 are driven to opposite ends by every feature; output 1 gets no weight here
    // and stands for zero.
    builder.SetProjectionWeight(0, feature, -32768);
    builder.SetProjectionWeight(2, feature, 32767);
  }
  const test::AlignedImage image = builder.Build();
  TemplateDb* store = Store(0, {});
  store->table = test::MatrixOf(image);
  ASSERT_EQ(AddCoarseSample(store, test::Gb1Code(0), cross_.data()), 1);
  // Bytes 0 to 2 hold the class and the block count, so output 0 is at data[3]. A stored byte is
  // the projected value plus 128.
  EXPECT_EQ(store->data[3], 0);    // -128
  EXPECT_EQ(store->data[4], 128);  // 0
  EXPECT_EQ(store->data[5], 255);  // 127
  Done(store);
}

TEST_F(CoarseStore, AtFiveHundredTheOldestGoesFirst) {
  for (int32_t n : {499, 500, 501}) {
    SCOPED_TRACE(n);
    Bytes records;
    // The records share one drawing and differ in class, so the byte comparison shows which one
    // was dropped.
    for (int32_t k = 0; k < n; ++k) test::Append(records, Record(static_cast<ClassIndex>(k), test::CornerInk()));
    TemplateDb* store = Store(n, records);
    ASSERT_EQ(AddCoarseSample(store, test::Gb1Code(0), cross_.data()), 1);
    // 499 grows to 500, while 500 and 501 keep their count: one record is dropped for the one
    // appended, so a store already above the limit is not cut back to it.
    const int32_t expected = n < kMaxUserSamples ? n + 1 : n;
    ASSERT_EQ(store->count, expected);
    ASSERT_EQ(store->dataSize, 67 * expected);
    // A record takes 67 bytes: 2 of class, 1 of block count and 64 of features. Skipping 67 bytes
    // therefore drops exactly the oldest.
    Bytes after(records.begin() + (n < kMaxUserSamples ? 0 : 67), records.end());
    test::Append(after, Record(test::Gb1Class(0), test::CrossInk()));
    EXPECT_EQ(test::DataOf(store), after);
    Done(store);
  }
}

TEST_F(CoarseStore, RemoveTakesTheFirstEqualRecordOfTheClassOnly) {
  const Bytes a = Record(test::Gb1Class(1), test::CrossInk());
  const Bytes b = Record(test::Gb1Class(1), test::CornerInk());
  Bytes records = a;
  test::Append(records, b);
  test::Append(records, a);
  TemplateDb* store = Store(3, records);
  // Right ink, other code; right code, other drawing; a code outside the table.
  EXPECT_EQ(RemoveCoarseSample(store, test::Gb1Code(2), cross_.data()), 0);
  EXPECT_EQ(RemoveCoarseSample(store, test::Gb1Code(1), test::GridInk(test::SlashInk()).data()), 0);
  EXPECT_EQ(RemoveCoarseSample(store, 0x7FB0, cross_.data()), 0);
  EXPECT_EQ(store->modified, 0);
  EXPECT_EQ(RemoveCoarseSample(store, test::Gb1Code(1), cross_.data()), 1);
  // From a, b, a the first a goes, and the order of the rest is kept.
  Bytes left = b;
  test::Append(left, a);
  EXPECT_EQ(test::DataOf(store), left);
  EXPECT_EQ(store->count, 2);
  EXPECT_EQ(store->modified, 1);
  Done(store);
}

TEST_F(CoarseStore, OutOfMemory) {
  // Add to a store below the limit: unchanged.
  TemplateDb* store = Store(0, {});
  // The count of reservations starts at this call, so 1 means the next one.
  testing::FailAllocationAt(1);
  EXPECT_EQ(AddCoarseSample(store, test::Gb1Code(0), cross_.data()), 0);
  EXPECT_EQ(store->count, 0);
  EXPECT_EQ(store->modified, 0);
  Done(store);

  // At the limit: failing the drop changes nothing, failing the append after
  // the drop leaves the drop.
  Bytes full;
  for (int32_t k = 0; k < kMaxUserSamples; ++k) test::Append(full, Record(static_cast<ClassIndex>(k), test::CornerInk()));
  for (long n : {1, 2}) {
    SCOPED_TRACE(n);
    store = Store(kMaxUserSamples, full);
    // Armed only after the store is built, because building it reserves memory too. An add at the
    // limit reserves first for the drop and then for the append: n = 1 leaves 500 records, n = 2
    // leaves 499.
    testing::FailAllocationAt(n);
    EXPECT_EQ(AddCoarseSample(store, test::Gb1Code(0), cross_.data()), 0);
    testing::FailAllocationAt(0);
    EXPECT_EQ(store->count, n == 1 ? kMaxUserSamples : kMaxUserSamples - 1);
    EXPECT_EQ(test::DataOf(store), Bytes(full.begin() + (n == 1 ? 0 : 67), full.end()));
    Done(store);
  }

  // Remove: the first equal record cannot go, so the walk takes the next one.
  const Bytes a = Record(test::Gb1Class(1), test::CrossInk());
  Bytes two = a;
  test::Append(two, a);
  store = Store(2, two);
  testing::FailAllocationAt(1);
  EXPECT_EQ(RemoveCoarseSample(store, test::Gb1Code(1), cross_.data()), 1);
  EXPECT_EQ(test::DataOf(store), a);
  // The earlier failure was used up by the first record, so it is armed again. With one record
  // left there is no next one to take, and the call returns 0.
  testing::FailAllocationAt(1);
  EXPECT_EQ(RemoveCoarseSample(store, test::Gb1Code(1), cross_.data()), 0);
  EXPECT_EQ(test::DataOf(store), a);
  testing::FailAllocationAt(0);
  Done(store);
}

}  // namespace
}  // namespace orvo
