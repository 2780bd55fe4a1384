// The user stores under failure: every reservation failing in turn while full
// stores take a new sample (each dropping its oldest), lose one and are
// saved; and a save that the file system itself refuses (a file size limit,
// which fails writes as a full disk does). The stores always keep their
// order and lose no sample beyond the documented ones, the saved files
// always reopen, a failed save leaves the previous files as they were and
// is reported, and no block is left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "adapt/adaptation.h"
#include "adapt/store_file.h"
#include "adapt_support.h"
#include "core/alloc.h"
#include "core/model_image.h"
#include "core/class_code_table.h"
#include "orvo.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace orvo {
namespace {

using test::Bytes;
using test::Ink;

// Classes of the stored samples: oldest first, one apart from the taught one.
ClassIndex StoredClass(int k) { return static_cast<ClassIndex>(1510 + k); }
constexpr ClassIndex kTaught = 1460;  // no coarse template: stored everywhere

class StoreFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = testing::LiveAllocations();
    image_ = test::LoadSummingModel();
    ASSERT_TRUE(ModelLoaded());
  }
  void TearDown() override {
    testing::FailAllocationAt(0);
    testing::FailFileWritesAfter(-1);
    OrvoExitAdaptation();
    OrvoExitCharacterRecognition();
    EXPECT_EQ(testing::LiveAllocations(), live_) << "leak";
  }

  // Writes the three files of `samples` stored samples of the corner, each
  // with its coarse record.
  void WriteStores(int samples) {
    std::vector<ClassIndex> classes;
    for (int k = 0; k < samples; ++k) classes.push_back(StoredClass(k));
    const test::StoreFiles files = test::StoresOf(test::MatrixOf(*image_), test::CornerInk(), classes);
    test::WriteBytes(dir_.File("fine"), files.fine);
    test::WriteBytes(dir_.File("coarse"), files.coarse);
    test::WriteBytes(dir_.File("ink"), files.ink);
  }
  int Open() {
    return OrvoInitAdaptation(dir_.File("fine").c_str(), dir_.File("coarse").c_str(), dir_.File("ink").c_str());
  }
  Bytes File(const char* name) const { return test::ReadBytes(dir_.File(name)); }

  // The classes of the stored samples and of the coarse records, in order.
  static std::vector<ClassIndex> SampleClasses() {
    std::vector<ClassIndex> classes;
    for (int k = 0; k < OrvoGetAdaptationCharacterNumber(); ++k) {
      std::vector<int16_t> words(static_cast<size_t>(OrvoGetAdaptationCharacterBufferLength(k)));
      classes.push_back(LookupClassIndex(OrvoGetAdaptationCharacter(k, words.data())));
    }
    return classes;
  }
  static std::vector<ClassIndex> CoarseClasses() {
    std::vector<ClassIndex> classes;
    for (int32_t k = 0; k < g_coarseUserDb->count; ++k) {
      classes.push_back(static_cast<ClassIndex>(ReadLe16(g_coarseUserDb->data + 67 * k)));
    }
    return classes;
  }

  // `classes` are stored samples `from`..499, the oldest `from` having gone,
  // possibly with one of the first two missing, followed by the taught
  // sample or not.
  static void ExpectOrderKept(const std::vector<ClassIndex>& classes, const char* store) {
    SCOPED_TRACE(store);
    size_t i = 0;
    int k = 0;
    while (k < 2 && (i == classes.size() || classes[i] != StoredClass(k))) ++k;
    for (; k < kMaxUserSamples; ++k) {
      if (i < classes.size() && classes[i] == StoredClass(k)) {
        ++i;
      } else {
        EXPECT_LT(k, 2) << "stored sample " << k << " lost";
      }
    }
    if (i < classes.size() && classes[i] == kTaught) ++i;
    EXPECT_EQ(i, classes.size()) << "a sample out of order or unknown";
  }

  test::ScratchDir dir_;
  std::unique_ptr<test::AlignedImage> image_;
  long live_ = 0;
};

TEST_F(StoreFailures, EveryReservationFailingInTurnKeepsTheStoresSound) {
  const Ink cross = test::CrossInk();
  const CharCode taught = LookupCharCode(kTaught);
  const long withModel = testing::LiveAllocations();
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    WriteStores(kMaxUserSamples);
    ASSERT_EQ(Open(), 1);
    const long calls = testing::AllocationCalls();
    testing::FailAllocationAt(n);
    // Full stores: teaching drops the oldest of each before adding; the
    // deletion then takes sample 0 and its coarse record.
    EXPECT_EQ(OrvoCharacterAdaptation(taught, cross.data()), 1);
    OrvoDeleteAdaptationCharacter(0);
    const bool fired = testing::AllocationCalls() - calls >= n;
    testing::FailAllocationAt(0);
    const std::vector<ClassIndex> samples = SampleClasses(), coarse = CoarseClasses();
    ASSERT_EQ(OrvoExitAdaptation(), 1);
    EXPECT_EQ(testing::LiveAllocations(), withModel);

    ASSERT_EQ(Open(), 1) << "the saved stores do not reopen";
    EXPECT_EQ(SampleClasses(), samples);
    EXPECT_EQ(CoarseClasses(), coarse);
    ExpectOrderKept(samples, "samples");
    ExpectOrderKept(coarse, "coarse records");
    if (!fired) {
      std::vector<ClassIndex> expected;
      for (int k = 2; k < kMaxUserSamples; ++k) expected.push_back(StoredClass(k));
      expected.push_back(kTaught);
      EXPECT_EQ(samples, expected);
      EXPECT_EQ(coarse, expected);
    }
    ASSERT_EQ(OrvoExitAdaptation(), 1);
    if (!fired) break;
  }
}

#if !defined(_WIN32)
// Lowers the file size limit of the process for its lifetime; writes beyond
// it fail (SIGXFSZ is ignored meanwhile), as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*handler_)(int) = nullptr;
  bool ok_ = false;
};

TEST_F(StoreFailures, SaveRefusedByTheFileSystemKeepsThePreviousFiles) {
  WriteStores(2);
  const Bytes fine = File("fine"), coarse = File("coarse"), ink = File("ink");
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(OrvoCharacterAdaptation(LookupCharCode(kTaught), test::CrossInk().data()), 1);
  ASSERT_EQ(OrvoGetAdaptationCharacterNumber(), 3);
  {
    // Room for the header and a little more: every new file is larger.
    FileSizeLimit limit(40);
    if (!limit.ok()) GTEST_SKIP() << "the file size limit cannot be lowered here";
    EXPECT_EQ(OrvoExitAdaptation(), 0);
    EXPECT_EQ(OrvoGetAdaptationCharacterNumber(), 3) << "adaptation stays open";
    EXPECT_EQ(File("fine"), fine);
    EXPECT_EQ(File("coarse"), coarse);
    EXPECT_EQ(File("ink"), ink);
    EXPECT_EQ(dir_.Entries().size(), 3u) << "a temporary file was left";
  }
  ASSERT_EQ(OrvoExitAdaptation(), 1);
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(OrvoGetAdaptationCharacterNumber(), 3);
  EXPECT_EQ(g_coarseUserDb->count, 3);
}
#endif  // Windows has no file size limit to lower

TEST_F(StoreFailures, AFailedSaveNeverLeavesTheSamplePairHalfWritten) {
  // A disk that fills up after 0, 32, 64, ... bytes of the save. Whatever is
  // on disk after the failure must open again if the process stops there:
  // the fine and ink files both old or both new.
  for (long budget = 0;; budget += 32) {
    SCOPED_TRACE(budget);
    WriteStores(2);
    const Bytes fine = File("fine"), coarse = File("coarse"), ink = File("ink");
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(OrvoCharacterAdaptation(LookupCharCode(kTaught), test::CrossInk().data()), 1);
    testing::FailFileWritesAfter(budget);
    const int saved = OrvoExitAdaptation();
    testing::FailFileWritesAfter(-1);
    const Bytes failedFine = File("fine"), failedCoarse = File("coarse"), failedInk = File("ink");
    ASSERT_EQ(OrvoExitAdaptation(), 1);
    if (saved == 1) break;
    EXPECT_EQ(failedFine == fine, failedInk == ink) << "one file of the pair was replaced";
    EXPECT_TRUE(failedFine == fine || failedFine == File("fine"));
    EXPECT_TRUE(failedInk == ink || failedInk == File("ink"));
    EXPECT_TRUE(failedCoarse == coarse || failedCoarse == File("coarse"));
    EXPECT_EQ(dir_.Entries().size(), 3u) << "a temporary file was left";
  }
}

}  // namespace
}  // namespace orvo
