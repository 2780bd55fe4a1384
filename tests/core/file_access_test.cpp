// File operations: reading opens only regular files, and never waits on a
// FIFO; an exclusive creation never goes through an existing name or link;
// a lock is held against every other taker until it is released.
#include "core/file_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvo::file {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own and removes it with all its contents afterwards, so files
// left by one test cannot decide the result of another.
class FileAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("orvo-file-" + std::to_string(UniqueNumber()) + "-" + info->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const char* name) const { return (dir_ / name).string(); }
  void Write(const std::string& path, const std::string& text) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed assertion leaves only this helper; the calling test is marked as failed but goes
    // on.
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  fs::path dir_;
};

TEST_F(FileAccess, ReadingOpensOnlyRegularFiles) {
  Write(File("plain"), "abc");
  struct Case {
    std::string path;
    int result;
  };
  std::vector<Case> cases = {{File("plain"), 0}, {File("missing"), ENOENT}, {dir_.string(), kNotRegularFile}};
#if !defined(_WIN32)
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
  cases.push_back({File("fifo"), kNotRegularFile});
  cases.push_back({"/dev/zero", kNotRegularFile});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Handle handle = kNoHandle;
    int64_t size = -1;
    const int result = OpenForReading(c.path.c_str(), &handle, &size);
#if defined(_WIN32)
    if (c.result == kNotRegularFile && result == EACCES) continue;  // a folder does not open
#endif
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_EQ(size, 3);
      uint8_t bytes[4];
      EXPECT_EQ(ReadExactly(handle, bytes, 3), 0);
      // The first read used up all 3 bytes, so this one comes up short, which is reported as EIO
      // and not as success with fewer bytes.
      EXPECT_EQ(ReadExactly(handle, bytes, 1), EIO);
      EXPECT_EQ(CloseFile(handle), 0);
    }
  }
}

TEST_F(FileAccess, ExclusiveCreationNeverOpensAnExistingName) {
  Write(File("victim"), "keep");
  std::vector<std::string> taken = {File("victim")};
#if !defined(_WIN32)
  fs::create_symlink(File("victim"), File("link"));
  // The target does not exist, so a creation that followed this link would succeed and make
  // "nowhere". The check after the loop shows that it was not made.
  fs::create_symlink(File("nowhere"), File("dangling"));
  taken.push_back(File("link"));
  taken.push_back(File("dangling"));
#endif
  for (const std::string& path : taken) {
    Handle handle = kNoHandle;
    EXPECT_EQ(CreateExclusive(path.c_str(), &handle), EEXIST) << path;
  }
  EXPECT_FALSE(fs::exists(File("nowhere")));
  // Still the 4 bytes of "keep": a refused creation must not truncate the file either.
  EXPECT_EQ(fs::file_size(File("victim")), 4u);

  Handle handle = kNoHandle;
  ASSERT_EQ(CreateExclusive(File("new").c_str(), &handle), 0);
  EXPECT_EQ(WriteAll(handle, reinterpret_cast<const uint8_t*>("xy"), 2), 0);
  EXPECT_EQ(SyncFile(handle), 0);
  EXPECT_EQ(CloseFile(handle), 0);
#if !defined(_WIN32)
  struct stat status {};
  ASSERT_EQ(stat(File("new").c_str(), &status), 0);
  // 0077 covers the read, write and execute bits of the group and of others; the owner alone may
  // have access.
  EXPECT_EQ(status.st_mode & 0077, 0u) << "readable by others";
#endif
  // The sizes tell the two files apart: 2 bytes from "xy" against 4 from "keep". The old name must
  // be gone as well, so this moves the file and does not copy it.
  EXPECT_EQ(ReplaceFile(File("new").c_str(), File("victim").c_str()), 0);
  EXPECT_EQ(fs::file_size(File("victim")), 2u);
  EXPECT_FALSE(fs::exists(File("new")));
  EXPECT_EQ(SyncFolderOf(File("victim").c_str()), 0);
}

TEST_F(FileAccess, ALockIsHeldAgainstEveryOtherTaker) {
  const std::string lock = File("s.lock");
  Handle first = kNoHandle, second = kNoHandle;
  ASSERT_EQ(LockFile(lock.c_str(), &first), 0);
  // The second taker is the same process, and it is refused too instead of waiting for the holder.
  EXPECT_EQ(LockFile(lock.c_str(), &second), EWOULDBLOCK);
  // The lock file is gone after this release, so the next LockFile has to create it again.
  UnlockFile(lock.c_str(), first, true);
  EXPECT_FALSE(fs::exists(lock));
  ASSERT_EQ(LockFile(lock.c_str(), &second), 0);
  UnlockFile(lock.c_str(), second, true);
}

}  // namespace
}  // namespace orvo::file
