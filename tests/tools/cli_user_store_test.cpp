// The orvo program and one user folder under pressure: teach runs started
// together, a folder held open by another process, and a disk that refuses
// the save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "adapt/store_io.h"
#include "cli_harness.h"
#include "common/ink_io.h"
#include "common/session.h"
#include "core/file_access.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

namespace orvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Characters of the repertoire that the test model has no template or
// prototype of: the first teaching of each stores a sample.
const char* const kFresh[] = {"人", "大", "天", "夫", "太", "犬", "木", "本", "末", "未", "米", "来"};

class CliUserStore : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestModel(Model());
    WriteFile(Person(), tools::ToJsonLine(PersonInk()) + "\n");
  }
  std::string Model() const { return scratch_.File("test.orvo"); }
  std::string Person() const { return scratch_.File("person.jsonl"); }
  std::string User() const { return scratch_.File("user"); }
  CliResult Teach(const std::string& character, const std::string& inks) const {
    return RunCli({"teach", "--model", Model(), "--user", User(), character, inks});
  }
  int StoredSamples() const {
    tools::Session session;
    std::string error;
    EXPECT_TRUE(session.LoadModel(Model(), &error)) << error;
    EXPECT_TRUE(session.OpenUser(User(), false, &error)) << error;
    return session.SampleCount();
  }

  ScratchDir scratch_;
};

TEST_F(CliUserStore, TeachRunsStartedTogetherKeepEverySample) {
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    CliResult first, second;
    std::thread other([&] { second = Teach(kFresh[2 * round + 1], Person()); });
    first = Teach(kFresh[2 * round], Person());
    other.join();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    ASSERT_THAT(first.out, HasSubstr("stored as sample"));
    ASSERT_THAT(second.out, HasSubstr("stored as sample"));
  }
  EXPECT_EQ(StoredSamples(), 2 * kRounds);
}

TEST_F(CliUserStore, TeachWaitsWhileAnotherProcessHasTheFolderOpen) {
  ASSERT_EQ(Teach(kFresh[0], Person()).exitCode, 0);
  // Held as another process would hold it; let go after a moment.
  const std::string lock = User() + "/" + tools::kInkStoreName + kLockSuffix;
  file::Handle held = file::kNoHandle;
  ASSERT_EQ(file::LockFile(lock.c_str(), &held), 0);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    file::UnlockFile(lock.c_str(), held, true);
  });
  const CliResult r = Teach(kFresh[1], Person());
  release.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(StoredSamples(), 2);
}

TEST_F(CliUserStore, RefusedFoldersAreExplainedWithTheFileAndTheReason) {
  ASSERT_EQ(Teach(kFresh[0], Person()).exitCode, 0);
  const std::string ink = User() + "/" + tools::kInkStoreName;
  const std::string inkBytes = ReadFile(ink);
  tools::Session session;
  std::string error;
  ASSERT_TRUE(session.LoadModel(Model(), &error)) << error;
  auto refusal = [&] {
    const std::string fine = User() + "/fine.db", coarse = User() + "/coarse.db";
    EXPECT_EQ(OrvoInitAdaptation(fine.c_str(), coarse.c_str(), ink.c_str()), 0);
    return tools::StoreFailureText(User());
  };

  file::Handle held = file::kNoHandle;
  ASSERT_EQ(file::LockFile((ink + kLockSuffix).c_str(), &held), 0);
  EXPECT_THAT(refusal(), HasSubstr("in use: another process has its stores open"));
  file::UnlockFile((ink + kLockSuffix).c_str(), held, true);

  WriteFile(ink, inkBytes.substr(0, inkBytes.size() - 2));
  EXPECT_THAT(refusal(), HasSubstr(ink + " is damaged"));
  WriteFile(ink, std::string(36, '\0'));  // an empty ink store beside one fine sample
  EXPECT_THAT(refusal(), HasSubstr("describe different samples"));
#if !defined(_WIN32)
  std::filesystem::remove(ink);
  ASSERT_EQ(mkfifo(ink.c_str(), 0600), 0);
  EXPECT_THAT(refusal(), HasSubstr(ink + " is not a regular file"));
#endif
}

#if !defined(_WIN32)
TEST_F(CliUserStore, ASaveTheDiskRefusesNamesTheFileAndStoresNothing) {
  // A long ink, so that the store files are far larger than the run's
  // messages.
  tools::Ink longInk = PersonInk();
  for (tools::Stroke& stroke : longInk.strokes) {
    tools::Stroke dense;
    for (size_t i = 0; i + 1 < stroke.size(); ++i)
      for (int t = 0; t < 100; ++t)
        dense.push_back({stroke[i].x + (stroke[i + 1].x - stroke[i].x) * t / 100,
                         stroke[i].y + (stroke[i + 1].y - stroke[i].y) * t / 100});
    dense.push_back(stroke.back());
    stroke = dense;
  }
  WriteFile(scratch_.File("long.jsonl"), tools::ToJsonLine(longInk) + "\n");
  ASSERT_EQ(Teach(kFresh[0], scratch_.File("long.jsonl")).exitCode, 0);
  const std::string before = ReadFile(User() + "/ink.db");
  // A file size limit fails writes past it as a full disk does; the run's
  // output files stay far below it.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit lowered = saved;
  lowered.rlim_cur = before.size() + 1000;
  auto* handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  const CliResult r = Teach(kFresh[1], scratch_.File("long.jsonl"));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);

  EXPECT_EQ(r.exitCode, 3);
  EXPECT_THAT(r.err, HasSubstr("cannot write " + User() + "/"));
  EXPECT_THAT(r.err, HasSubstr(std::strerror(EFBIG)));
  EXPECT_THAT(r.err, HasSubstr("1 sample was not stored"));
  EXPECT_THAT(r.out, Not(HasSubstr("stored as sample")));
  EXPECT_EQ(ReadFile(User() + "/ink.db"), before);
  // Left: the stores as they were, and the lock files of the run, which
  // stopped without closing them (harmless: the next run takes them).
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(User())) {
    const std::string name = entry.path().filename().string();
    if (name.find(kLockSuffix) == std::string::npos) left.push_back(name);
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"coarse.db", "fine.db", "ink.db"}));
  EXPECT_EQ(StoredSamples(), 1);
}
#endif

}  // namespace
}  // namespace orvo::test
