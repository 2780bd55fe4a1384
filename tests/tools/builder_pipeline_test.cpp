// The builder end to end on a few classes: the worker processes, and a model
// that loads, recognizes its classes and comes out byte-identical whatever
// the number of workers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <algorithm>
#include <stdexcept>

#include "builder/build_model.h"
#include "builder/process_pool.h"
#include "builder/sample_features.h"
#include "data/repertoire.h"
#include "synth/synth.h"

namespace orvo::tools {
namespace {

TEST(ProcessPool, ResultsComeBackInJobOrder) {
  auto work = [](int job) { return std::string(static_cast<size_t>(job % 7) * 5000, static_cast<char>('a' + job % 26)); };
  const std::vector<std::string> serial = RunJobs(40, 1, work);
  const std::vector<std::string> forked = RunJobs(40, 3, work);
  EXPECT_EQ(serial, forked);
  EXPECT_EQ(forked[13], std::string(30000, 'n'));
  EXPECT_TRUE(RunJobs(0, 4, work).empty());
}

TEST(ProcessPool, AJobsErrorReachesTheCaller) {
  auto work = [](int job) -> std::string {
    if (job == 5) throw std::runtime_error("job five failed");
    return "ok";
  };
  for (int workers : {1, 3}) {
    try {
      RunJobs(9, workers, work);
      ADD_FAILURE() << "no error with " << workers << " workers";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "job five failed");
    }
  }
}

// Loading the repertoire is slow in sanitizer builds: once for all tests.
const Repertoire* SharedRepertoire() {
  static const Repertoire* full =
      DataAvailable(DataPaths::Default()) ? new Repertoire(LoadRepertoire(DataPaths::Default())) : nullptr;
  return full;
}

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Whole builds: only in optimized builds, with the stroke data, in a
// folder of their own.
class ModelBuild : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(__OPTIMIZE__)
    GTEST_SKIP() << "the 1024-dimensional eigenproblem takes minutes without optimization";
#endif
    full = SharedRepertoire();
    if (full == nullptr) GTEST_SKIP() << "stroke data not installed (scripts/fetch-data)";
    dir = std::filesystem::temp_directory_path() / ("orvo_build_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  const Repertoire* full = nullptr;
  std::filesystem::path dir;
};

TEST_F(ModelBuild, SmallModelIsDeterministicAndRecognizes) {
  BuildOptions options;
  options.classes = "12";  // two of every group
  options.samplesPerClass = 6;
  options.smallGroupFactor = 2;
  options.smallWeight = 0;  // every small-group sample counts as it comes
  options.quiet = true;
  options.testPerClass = 2;
  options.threads = 1;
  const std::string one = (dir / "one.orvo").string(), three = (dir / "three.orvo").string();
  const BuildReport report = BuildModel(options, *full, one);
  options.threads = 3;
  BuildModel(options, *full, three);
  EXPECT_EQ(ReadAll(one), ReadAll(three));
  EXPECT_EQ(report.classes, 12);
  EXPECT_EQ(report.classesWithPrototypes, 12);
  EXPECT_GE(report.passRate, 0.99);
  // Every scale asked for is tried, on two tuning inks per class (the small
  // groups' times their factor), and the one chosen is among them.
  ASSERT_EQ(report.tuning.size(), options.scaleShares.size());
  bool chosenTried = false;
  for (size_t i = 0; i < report.tuning.size(); ++i) {
    EXPECT_NEAR(report.tuning[i].first / report.tuning[0].first, options.scaleShares[i] / options.scaleShares[0], 1e-9);
    EXPECT_EQ(report.tuning[i].second.all.samples, 4 * 2 + 8 * 2 * 2);
    chosenTried = chosenTried || report.tuning[i].first == report.scale;
  }
  EXPECT_TRUE(chosenTried);
  ASSERT_TRUE(report.tested);
  EXPECT_GE(Rate(report.test.all.top10, report.test.all.samples), 0.9);
  EXPECT_GE(Rate(report.test.all.top1, report.test.all.samples), 0.6);
}

TEST_F(ModelBuild, TrainsOnRealInksAloneOrBesideSyntheticOnesDeterministically) {
  // "Real" inks of three classes, written in another style and seed stream
  // than any synthetic training ink.
  BuildOptions options;
  for (const char* text : {"十", "口", "永"})
    for (int i = 0; i < 8; ++i)
      options.inks.push_back({SynthesizeEntry(*full->FindText(text), ParamsFor(Style::kCursive), 9000 + i),
                              full->FindText(text)->slot});
  options.synthetic = false;
  options.quiet = true;
  options.tuneSamplesPerClass = 0;
  options.threads = 1;
  const std::string one = (dir / "one.orvo").string(), three = (dir / "three.orvo").string();
  const BuildReport alone = BuildModel(options, *full, one);
  options.threads = 3;
  BuildModel(options, *full, three);
  EXPECT_EQ(ReadAll(one), ReadAll(three));
  EXPECT_EQ(alone.classes, 3);
  EXPECT_EQ(alone.inkSamples, 24);
  EXPECT_EQ(alone.trainingSamples, 24);
  EXPECT_EQ(alone.inksLeftOut, 0);

  // Beside synthetic inks of one of them and another class, the other two
  // classes' real inks are left out.
  const std::string list = (dir / "classes.txt").string();
  std::ofstream(list) << "永\n人\n";
  options.classes = list;
  options.synthetic = true;
  options.samplesPerClass = 4;
  const BuildReport beside = BuildModel(options, *full, one);
  EXPECT_EQ(beside.classes, 2);
  EXPECT_EQ(beside.inkSamples, 8);
  EXPECT_EQ(beside.inksLeftOut, 16);
  EXPECT_EQ(beside.trainingSamples, 16);
}

TEST(SampleRecipe, ChineseClassesTakeTheirOwnSettings) {
  SampleRecipe recipe;
  SynthParams a, b, c;
  a.joinProbability = 0.1;
  b.joinProbability = 0.2;
  c.joinProbability = 0.3;
  recipe.params = {a, b};
  RepertoireEntry chinese, digit;
  chinese.group = Group::kGb2;
  digit.group = Group::kDigits;
  chinese.slot = digit.slot = 1;
  // Without settings of their own, Chinese classes cycle through `params`.
  EXPECT_EQ(recipe.ParamsOf(chinese, 1).joinProbability, 0.2);
  recipe.chineseParams = {c};
  struct Case {
    const RepertoireEntry* entry;
    int index;
    bool spread;
    double join;
  } cases[] = {{&chinese, 0, false, 0.3}, {&chinese, 5, true, 0.3},  {&digit, 0, false, 0.1},
               {&digit, 1, false, 0.2},   {&digit, 0, true, 0.2}};
  for (const Case& k : cases) {
    recipe.spreadOverSlots = k.spread;
    EXPECT_EQ(recipe.ParamsOf(*k.entry, k.index).joinProbability, k.join) << k.index << " " << k.spread;
  }
}

TEST(BuildModel, SelectsClasses) {
  if (SharedRepertoire() == nullptr) GTEST_SKIP() << "stroke data not installed (scripts/fetch-data)";
  const Repertoire& full = *SharedRepertoire();
  // A number gives exactly that many classes, an equal share (within one)
  // of every group that has enough, each class once.
  for (const size_t wanted : {1u, 7u, 200u, 201u, 6869u, 6870u, 100000u}) {
    const auto spread = SelectClasses(full, std::to_string(wanted));
    EXPECT_EQ(spread.size(), std::min(wanted, full.entries.size())) << wanted;
    EXPECT_EQ(std::set<const RepertoireEntry*>(spread.begin(), spread.end()).size(), spread.size());
    size_t groups[kGroupCount] = {}, sizes[kGroupCount] = {};
    for (const RepertoireEntry* e : spread) ++groups[static_cast<int>(e->group)];
    for (const RepertoireEntry& e : full.entries) ++sizes[static_cast<int>(e.group)];
    const size_t most = *std::max_element(std::begin(groups), std::end(groups));
    for (int g = 0; g < kGroupCount; ++g)
      if (groups[g] < sizes[g]) EXPECT_GE(groups[g] + 1, most) << wanted << " group " << g;
  }
  EXPECT_EQ(SelectClasses(full, "all").size(), full.entries.size());

  const std::string list =
      (std::filesystem::temp_directory_path() / ("orvo_classes_" + std::to_string(getpid()) + ".txt")).string();
  std::ofstream(list) << "# two characters\n永\n  A3B0 is not a character\n";
  EXPECT_THROW(SelectClasses(full, list), std::runtime_error);
  std::ofstream(list) << "永 # eternal\n\n啊\n永\n";
  const auto chosen = SelectClasses(full, list);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_LT(chosen[0]->slot, chosen[1]->slot);
  EXPECT_THROW(SelectClasses(full, "0"), std::runtime_error);
  EXPECT_THROW(SelectClasses(full, "/no/such/file"), std::runtime_error);
  std::filesystem::remove(list);
}

}  // namespace
}  // namespace orvo::tools
