// Store files: a missing file is an empty store and stays missing, files
// that cannot serve are refused, saves write the frame exactly and go
// through a temporary file, and a failed save (full disk, missing folder)
// leaves the previous file byte for byte.
#include "adapt/store_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapt_support.h"
#include "core/alloc.h"

namespace orvo {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// Gives the store `records` as its new data, as a store operation would.
void Change(TemplateDb* store, const Bytes& records, int32_t count) {
  uint8_t* data = AllocateStoreData(static_cast<int64_t>(records.size()));
  ASSERT_NE(data, nullptr);
  std::copy(records.begin(), records.end(), data);
  ReplaceStoreData(store, data, static_cast<int32_t>(records.size()), count);
}

TEST(StoreFile, MissingFileIsAnEmptyStoreAndStaysMissing) {
  ScratchDir dir;
  const long live = testing::LiveAllocations();
  TemplateDb* store = OpenStore(dir.File("fine.db").c_str());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->count, 0);
  EXPECT_EQ(store->dataSize, 0);
  EXPECT_EQ(store->data, nullptr);
  EXPECT_EQ(store->modified, 0);
  EXPECT_STREQ(store->path, dir.File("fine.db").c_str());
  EXPECT_TRUE(CloseStore(store));
  EXPECT_TRUE(dir.Entries().empty());
  EXPECT_EQ(testing::LiveAllocations(), live);
  EXPECT_TRUE(CloseStore(nullptr));
}

TEST(StoreFile, OpensAnyHeaderAndLeavesAnUnchangedFileAlone) {
  ScratchDir dir;
  Bytes file = test::StoreFile(2, {1, 2, 3, 4, 5});
  for (int i = 0; i < 32; ++i) file[i] = static_cast<uint8_t>(0xC0 + i);
  WriteBytes(dir.File("s"), file);
  TemplateDb* store = OpenStore(dir.File("s").c_str());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->count, 2);
  EXPECT_EQ(Bytes(store->data, store->data + store->dataSize), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_TRUE(CloseStore(store));
  EXPECT_EQ(ReadBytes(dir.File("s")), file);

  // After a change the whole file is rewritten, header zeroed.
  store = OpenStore(dir.File("s").c_str());
  ASSERT_NE(store, nullptr);
  Change(store, {9, 8, 7}, 1);
  EXPECT_TRUE(CloseStore(store));
  EXPECT_EQ(ReadBytes(dir.File("s")), test::StoreFile(1, {9, 8, 7}));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"s"});
}

TEST(StoreFile, HeaderOnlyFileIsEmptyAndAnEmptiedStoreSavesAsOne) {
  ScratchDir dir;
  WriteBytes(dir.File("s"), test::StoreFile(0, {}));
  TemplateDb* store = OpenStore(dir.File("s").c_str());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->count, 0);
  EXPECT_EQ(store->dataSize, 0);
  Change(store, {1, 2}, 1);
  Change(store, {}, 0);
  EXPECT_TRUE(CloseStore(store));
  EXPECT_EQ(ReadBytes(dir.File("s")), test::StoreFile(0, {}));
}

TEST(StoreFile, UnusablePathsAndFilesAreRefused) {
  ScratchDir dir;
  WriteBytes(dir.File("short"), Bytes(35, 0));
  WriteBytes(dir.File("zero"), Bytes{});
  std::filesystem::create_directory(dir.File("folder"));
  // A path of exactly 511 bytes through folders that do not exist.
  std::string longest = dir.File("x");
  while (longest.size() + 2 <= 511) longest += "/x";
  if (longest.size() < 511) longest += "x";
  ASSERT_EQ(longest.size(), 511u);
  const long live = testing::LiveAllocations();
  // Too short, empty, a folder, through a file (could never be saved), too long.
  std::vector<std::string> paths = {dir.File("short"), dir.File("zero"), dir.File("folder"),
                                    longest + "x"};
#ifndef _WIN32
  // Windows reports a path through a file as a missing file; it then opens
  // as an empty store whose save fails and is reported.
  paths.push_back(dir.File("short") + "/s");
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(OpenStore(path.c_str()), nullptr);
  }
  EXPECT_EQ(OpenStore(nullptr), nullptr);
  EXPECT_EQ(ReadBytes(dir.File("short")), Bytes(35, 0));
  // 511 bytes is still a path (the file does not exist: an empty store).
  TemplateDb* store = OpenStore(longest.c_str());
  ASSERT_NE(store, nullptr);
  CloseStore(store);
  EXPECT_EQ(testing::LiveAllocations(), live);
}

TEST(StoreFile, AnExistingFileThatCannotBeOpenedIsNotAnEmptyStore) {
  // Taken as empty, its records would be replaced by the next save.
  ScratchDir dir;
  WriteBytes(dir.File("s"), test::StoreFile(1, {1, 2, 3}));
  namespace fs = std::filesystem;
  fs::permissions(dir.File("s"), fs::perms::none);
  if (std::ifstream(dir.File("s")).is_open()) {
    fs::permissions(dir.File("s"), fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not keep this user out";
  }
  EXPECT_EQ(OpenStore(dir.File("s").c_str()), nullptr);
  fs::permissions(dir.File("s"), fs::perms::owner_all);
  EXPECT_EQ(ReadBytes(dir.File("s")), test::StoreFile(1, {1, 2, 3}));
}

TEST(StoreFile, OutOfMemoryOnOpenLeavesNothingBehind) {
  ScratchDir dir;
  WriteBytes(dir.File("s"), test::StoreFile(1, {1, 2, 3}));
  const long live = testing::LiveAllocations();
  for (long n : {1, 2}) {
    testing::FailAllocationAt(n);
    EXPECT_EQ(OpenStore(dir.File("s").c_str()), nullptr) << n;
    testing::FailAllocationAt(0);
    EXPECT_EQ(testing::LiveAllocations(), live);
  }
}

TEST(StoreFile, FailedSaveKeepsThePreviousFileWhole) {
  ScratchDir dir;
  const Bytes previous = test::StoreFile(1, {1, 2, 3, 4});
  const Bytes records(200, 0x5A);
  // Budgets inside the header, inside the count, inside the records, and
  // one byte short of the whole file.
  for (long budget : {0L, 10L, 34L, 40L, 235L}) {
    SCOPED_TRACE(budget);
    WriteBytes(dir.File("s"), previous);
    TemplateDb* store = OpenStore(dir.File("s").c_str());
    ASSERT_NE(store, nullptr);
    Change(store, records, 3);
    testing::FailFileWritesAfter(budget);
    EXPECT_FALSE(SaveStore(store));
    testing::FailFileWritesAfter(-1);
    EXPECT_EQ(store->modified, 1);
    EXPECT_EQ(ReadBytes(dir.File("s")), previous);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"s"}) << "temporary file left behind";
    EXPECT_TRUE(SaveStore(store));
    EXPECT_EQ(store->modified, 0);
    EXPECT_EQ(ReadBytes(dir.File("s")), test::StoreFile(3, records));
    CloseStore(store);
  }
}

TEST(StoreFile, SaveIntoAMissingFolderFailsAndTheStoreStaysModified) {
  ScratchDir dir;
  TemplateDb* store = OpenStore(dir.File("gone/s").c_str());
  ASSERT_NE(store, nullptr);
  Change(store, {1}, 1);
  EXPECT_FALSE(SaveStore(store));
  EXPECT_EQ(store->modified, 1);
  EXPECT_FALSE(CloseStore(store));
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace orvo
