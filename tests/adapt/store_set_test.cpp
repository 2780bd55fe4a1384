// The three store files as one set: a save stopped at any of its steps, as a
// killed process would stop, reopens with the old content or the new (never
// a mix, never refused); an open set is locked against every other opener;
// saved files keep their permissions; and files that are no regular files
// or hold inks longer than the interface accepts are refused.
#include "adapt/store_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "adapt/adaptation.h"
#include "adapt/store_failure.h"
#include "adapt/store_io.h"
#include "adapt_support.h"
#include "core/alloc.h"
#include "core/model_image.h"
#include "core/class_code_table.h"
#include "core/file_access.h"
#include "orvo.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace orvo {
namespace {

using test::Bytes;
using test::Ink;
using test::StoreFiles;

ClassIndex StoredClass(int k) { return static_cast<ClassIndex>(1510 + k); }

class StoreSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = testing::LiveAllocations();
    image_ = test::LoadSummingModel();
    ASSERT_TRUE(ModelLoaded());
    paths_[0] = dir_.File("fine.db");
    paths_[1] = dir_.File("coarse.db");
    paths_[2] = dir_.File("ink.db");
  }
  void TearDown() override {
    testing::StopSaveAt(0);
    OrvoExitAdaptation();
    OrvoExitCharacterRecognition();
    EXPECT_EQ(testing::LiveAllocations(), live_) << "leak";
  }

  int Open() { return OrvoInitAdaptation(paths_[0].c_str(), paths_[1].c_str(), paths_[2].c_str()); }
  StoreFiles Read() const {
    return {test::ReadBytes(paths_[0]), test::ReadBytes(paths_[1]), test::ReadBytes(paths_[2])};
  }
  // The files, and nothing else in the folder.
  void Write(const StoreFiles& files) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(paths_[0]).parent_path())) {
      std::filesystem::remove(entry.path());
    }
    test::WriteBytes(paths_[0], files.fine);
    test::WriteBytes(paths_[1], files.coarse);
    test::WriteBytes(paths_[2], files.ink);
  }
  // Two stored corners, sample 1 then replaced by a cross of the same
  // class: the fine and ink files of old and new hold the same classes, so
  // only the content tells a mixed pair from a matching one.
  StoreFiles Old() const { return test::StoresOf(test::MatrixOf(*image_), test::CornerInk(), {StoredClass(0), StoredClass(1)}); }
  void Change() {
    OrvoDeleteAdaptationCharacter(1);
    const Ink cross = test::CrossInk();
    OrvoCharacterAdaptation(LookupCharCode(StoredClass(1)), cross.data());
    ASSERT_EQ(OrvoGetAdaptationCharacterNumber(), 2);
  }
  std::string LockOf(int k) const { return paths_[k] + kLockSuffix; }

  test::ScratchDir dir_;
  std::unique_ptr<test::AlignedImage> image_;
  std::string paths_[3];
  long live_ = 0;
};

TEST_F(StoreSetTest, ASaveStoppedAtAnyStepReopensOldOrNew) {
  const StoreFiles old = Old();
  Write(old);
  ASSERT_EQ(Open(), 1);
  Change();
  ASSERT_EQ(OrvoExitAdaptation(), 1);
  const StoreFiles saved = Read();
  ASSERT_FALSE(saved.fine == old.fine || saved.coarse == old.coarse || saved.ink == old.ink);

  int finished = 0;  // stops after which the open had to finish the save
  long step = 1;
  for (;; ++step) {
    SCOPED_TRACE(step);
    Write(old);
    ASSERT_EQ(Open(), 1);
    Change();
    testing::StopSaveAt(step);
    const int result = OrvoExitAdaptation();
    const bool stopped = testing::SaveStopped();
    testing::StopSaveAt(0);
    if (!stopped) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Read(), saved);
      break;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(OrvoGetAdaptationCharacterNumber(), -1) << "the stopped process keeps nothing open";
    const StoreFiles onDisk = Read();
    const bool mixed = onDisk.fine == saved.fine && !(onDisk.ink == saved.ink);

    ASSERT_EQ(Open(), 1) << "the files do not open after this stop";
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"coarse.db", "fine.db", "ink.db"}))
        << "temporary files are left after the open";
    ASSERT_EQ(OrvoExitAdaptation(), 1);
    const StoreFiles reopened = Read();
    EXPECT_TRUE(reopened == old || reopened == saved);
    if (mixed) {
      EXPECT_EQ(reopened, saved) << "the open does not finish the save";
      ++finished;
    }
  }
  // Three temporary files created and written, two folder flushes, three
  // replacements: the stops between the fine and the ink replacement need
  // the save finished.
  EXPECT_EQ(step, 12);
  EXPECT_EQ(finished, 2);
}

TEST_F(StoreSetTest, AnOpenSetIsLockedAgainstEveryOtherOpener) {
  const StoreFiles old = Old();
  Write(old);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    file::Handle held = file::kNoHandle;
    ASSERT_EQ(file::LockFile(LockOf(k).c_str(), &held), 0);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(LastStoreFailure().problem, StoreProblem::kInUse);
    EXPECT_STREQ(LastStoreFailure().path, paths_[k].c_str());
    file::UnlockFile(LockOf(k).c_str(), held, true);
    EXPECT_EQ(Read(), old);
  }
  // A lock file left behind by a process that was killed keeps no one out.
  test::WriteBytes(LockOf(0), {});
  ASSERT_EQ(Open(), 1);
  for (int k = 0; k < 3; ++k) {
    file::Handle other = file::kNoHandle;
    EXPECT_EQ(file::LockFile(LockOf(k).c_str(), &other), EWOULDBLOCK) << k;
  }
  ASSERT_EQ(OrvoExitAdaptation(), 1);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(test::Exists(LockOf(k))) << k;
}

TEST_F(StoreSetTest, StoredInksAreNoLongerThanTheInterfaceAccepts) {
  for (const int entries : {kMaxInkEntries, kMaxInkEntries + 1}) {
    SCOPED_TRACE(entries);
    Ink longest(static_cast<size_t>(entries - 1), InkPoint{5, 5});
    longest.push_back(kInkEnd);
    StoreFiles files = Old();
    files.ink = test::StoreFile(2, test::InkRecords({{StoredClass(0), test::CornerInk()},
                                                      {StoredClass(1), longest}}));
    Write(files);
    if (entries <= kMaxInkEntries) {
      ASSERT_EQ(Open(), 1);
      EXPECT_EQ(OrvoGetAdaptationCharacterBufferLength(1), 2 * entries);
      ASSERT_EQ(OrvoExitAdaptation(), 1);
    } else {
      EXPECT_EQ(Open(), 0);
      EXPECT_EQ(LastStoreFailure().problem, StoreProblem::kDamaged);
      EXPECT_STREQ(LastStoreFailure().path, paths_[2].c_str());
    }
  }
}

#if !defined(_WIN32)
TEST_F(StoreSetTest, NoRegularFileIsRefusedAtOnce) {
  const StoreFiles old = Old();
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    Write(old);
    std::filesystem::remove(paths_[k]);
    ASSERT_EQ(mkfifo(paths_[k].c_str(), 0600), 0);  // opening it for reading would wait
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(LastStoreFailure().problem, StoreProblem::kNotRegular);
    EXPECT_STREQ(LastStoreFailure().path, paths_[k].c_str());
  }
}

TEST_F(StoreSetTest, SavedFilesKeepTheirModeAndNewOnesAreTheOwnersOnly) {
  const mode_t umaskBefore = umask(0);
  struct Case {
    bool exists;
    mode_t before, after;
  };
  for (const Case& c : {Case{true, 0600, 0600}, Case{true, 0640, 0640}, Case{false, 0, 0600}}) {
    SCOPED_TRACE(c.before);
    Write(Old());
    for (const std::string& path : paths_) {
      if (c.exists) {
        ASSERT_EQ(chmod(path.c_str(), c.before), 0);
      } else {
        std::filesystem::remove(path);
      }
    }
    // A link at the name a save once used for its temporary file.
    const std::string victim = dir_.File("victim");
    test::WriteBytes(victim, {1, 2, 3});
    std::filesystem::create_symlink(victim, paths_[0] + ".tmp");
    ASSERT_EQ(Open(), 1);
    const Ink cross = test::CrossInk();
    OrvoCharacterAdaptation(LookupCharCode(StoredClass(7)), cross.data());
    ASSERT_EQ(OrvoExitAdaptation(), 1);
    for (const std::string& path : paths_) {
      struct stat status {};
      ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
      EXPECT_EQ(status.st_mode & 07777, c.after) << path;
    }
    EXPECT_EQ(test::ReadBytes(victim), (Bytes{1, 2, 3}));
  }
  umask(umaskBefore);
}
#endif

}  // namespace
}  // namespace orvo
