// The repertoire: its slot structure over the real stroke data (skipped when
// the data is not installed), and the three skeleton readers on small texts.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "common/gbk.h"
#include "data/hanzi_strokes.h"
#include "data/hershey.h"
#include "data/repertoire.h"
#include "data/source_split.h"
#include "data/symbol_skeletons.h"

namespace orvo::tools {
namespace {

class FullRepertoire : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (DataAvailable(DataPaths::Default())) rep_ = new Repertoire(LoadRepertoire(DataPaths::Default()));
  }
  static void TearDownTestSuite() {
    delete rep_;
    rep_ = nullptr;
  }
  void SetUp() override {
    if (!rep_) GTEST_SKIP() << "stroke data not installed (scripts/fetch-data)";
  }
  static Repertoire* rep_;
};
Repertoire* FullRepertoire::rep_ = nullptr;

TEST_F(FullRepertoire, SlotsFollowTheGroupLayout) {
  ASSERT_EQ(rep_->entries.size(), static_cast<size_t>(kSlotCount));
  const int sizes[kGroupCount] = {10, 26, 26, 35, 3755, 3018};
  int first = 0;
  for (int g = 0; g < kGroupCount; ++g) {
    const Group group = kAllGroups[g];
    const auto entries = rep_->GroupEntries(group);
    ASSERT_EQ(static_cast<int>(entries.size()), sizes[g]) << GroupName(group);
    EXPECT_EQ(GroupFirstSlot(group), first);
    EXPECT_EQ(entries.front()->slot, first);
    first += sizes[g];
  }
  std::set<uint16_t> codes;
  std::set<int> classes;
  for (size_t i = 0; i < rep_->entries.size(); ++i) {
    const RepertoireEntry& e = rep_->entries[i];
    EXPECT_EQ(e.slot, static_cast<int>(i));
    EXPECT_FALSE(e.skeletons.empty()) << e.utf8;
    EXPECT_EQ(CodeToUtf8(e.code).value_or(""), e.utf8) << i;
    codes.insert(e.code);
    classes.insert(e.classIndex);
    for (const Skeleton& sk : e.skeletons)
      for (const auto& stroke : sk.strokes) {
        ASSERT_FALSE(stroke.empty()) << e.utf8;
        for (const auto& p : stroke) {
          EXPECT_TRUE(p[0] > -0.2 && p[0] < 1.2 && p[1] > -0.2 && p[1] < 1.2) << e.utf8;
        }
      }
  }
  EXPECT_EQ(codes.size(), rep_->entries.size());
  EXPECT_EQ(classes.size(), rep_->entries.size());
}

TEST_F(FullRepertoire, TellingSlots) {
  struct Case {
    int slot;
    const char* text;
    int classIndex;
  };
  const Case cases[] = {
      {0, "０", 2 * 94 + 15},   {10, "Ａ", 2 * 94 + 32}, {61, "ｚ", 2 * 94 + 89},
      {62, "，", 199},          {97, "啊", 1410},        {3851, "座", 5164},
      {3852, "亍", 5170},       {6859, "齄", 8177},
  };
  for (const Case& c : cases) {
    const RepertoireEntry& e = rep_->entries[c.slot];
    EXPECT_EQ(e.utf8, c.text) << c.slot;
    EXPECT_EQ(e.classIndex, c.classIndex) << c.slot;
  }
  for (int slot = 6860; slot < kSlotCount; ++slot) EXPECT_GE(rep_->entries[slot].classIndex, 8178);
  // Latin letters and digits have one skeleton per font.
  EXPECT_GE(rep_->entries[0].skeletons.size(), 3u);
  EXPECT_GE(rep_->FindText("ｇ")->skeletons.size(), 3u);
}

TEST_F(FullRepertoire, HeldOutSourcesNeverTrain) {
  int withHeldOut[kGroupCount] = {};
  for (const RepertoireEntry& e : rep_->entries) {
    for (const Skeleton& sk : e.skeletons) EXPECT_FALSE(IsHeldOutSource(sk.source)) << e.utf8 << " " << sk.source;
    for (const Skeleton& sk : e.heldOutSkeletons) EXPECT_TRUE(IsHeldOutSource(sk.source)) << e.utf8;
    withHeldOut[static_cast<int>(e.group)] += !e.heldOutSkeletons.empty();
  }
  // Every digit and letter has a written form kept for testing.
  for (Group g : {Group::kDigits, Group::kUpper, Group::kLower})
    EXPECT_EQ(withHeldOut[static_cast<int>(g)], GroupSize(g)) << GroupName(g);
}

TEST(SourceSplit, HeldOutSkeletonsMoveApartUnlessNoneWouldTrain) {
  auto make = [](std::initializer_list<const char*> sources) {
    RepertoireEntry e;
    for (const char* source : sources) {
      Skeleton sk;
      sk.source = source;
      e.skeletons.push_back(sk);
    }
    return e;
  };
  auto sourcesOf = [](const std::vector<Skeleton>& list) {
    std::string out;
    for (const Skeleton& sk : list) out += (out.empty() ? "" : ",") + sk.source;
    return out;
  };
  const struct {
    std::initializer_list<const char*> sources;
    const char* training;
    const char* heldOut;
  } cases[] = {
      {{"hanzi"}, "hanzi", ""},
      {{"futural", "held-out forms", "forms", "held-out forms"}, "futural,forms", "held-out forms,held-out forms"},
      {{"hanzi", "derived:uming", "derived:ukai"}, "hanzi,derived:ukai", "derived:uming"},
      {{"held-out forms"}, "held-out forms", ""},  // the class must stay learnable
  };
  for (const auto& c : cases) {
    RepertoireEntry e = make(c.sources);
    SplitBySource(e);
    EXPECT_EQ(sourcesOf(e.skeletons), c.training);
    EXPECT_EQ(sourcesOf(e.heldOutSkeletons), c.heldOut);
  }
}

TEST_F(FullRepertoire, SubsetsKeepSlots) {
  const Repertoire small = SubsetRepertoire(*rep_, 2);
  ASSERT_EQ(small.entries.size(), 12u);
  EXPECT_EQ(small.entries[2].slot, 10);
  EXPECT_EQ(small.entries[11].slot, 3853);
  const Repertoire some = SubsetRepertoire(*rep_, {rep_->entries[500].code, rep_->entries[3].code, 0});
  ASSERT_EQ(some.entries.size(), 2u);
  EXPECT_EQ(some.entries[0].slot, 3);
  EXPECT_EQ(some.entries[1].slot, 500);
}

TEST(Repertoire, MissingStrokeDataNamesTheFetchScript) {
  DataPaths paths = DataPaths::Default();
  paths.hanziDir = "/nonexistent/stroke-data";
  EXPECT_FALSE(DataAvailable(paths));
  try {
    LoadRepertoire(paths);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("scripts/fetch-data"), std::string::npos) << e.what();
  }
}

TEST(HersheyFont, ParsesRecordsPenUpsAndWrappedLines) {
  // Space, then 'A'-like glyph with a pen-up, then a record wrapped onto a
  // second line.
  const std::string text =
      "12345  1JZ\n"
      "12345  6I[RFJ[ RNTVT\n"
      "12345  4JZ\nRRRSRT\n";
  const HersheyFont font = ParseHersheyFont("t", text);
  ASSERT_EQ(font.glyphs.size(), 3u);
  EXPECT_TRUE(font.Glyph(' ')->strokes.empty());
  const HersheyGlyph* a = font.Glyph('!');
  EXPECT_EQ(a->left, -9);
  EXPECT_EQ(a->right, 9);
  ASSERT_EQ(a->strokes.size(), 2u);
  EXPECT_EQ(a->strokes[0], (std::vector<std::array<int, 2>>{{0, -12}, {-8, 9}}));
  EXPECT_EQ(font.Glyph('"')->strokes[0].size(), 3u);
  EXPECT_EQ(font.Glyph('#'), nullptr);
  const Skeleton sk = HersheySkeleton(*a, "t");
  EXPECT_DOUBLE_EQ(sk.strokes[0][0][0], 0.5);
  EXPECT_DOUBLE_EQ(sk.strokes[0][0][1], 4.0 / 32);
}

TEST(HersheyFont, RejectsBrokenRecords) {
  for (const char* text : {"123\n", "12345abcJZ\n", "12345  0JZ\n", "12345  5JZRR\n", ""}) {
    EXPECT_THROW(ParseHersheyFont("bad", text), std::runtime_error) << text;
  }
}

TEST(HanziStrokes, MapsTheUpwardBoxToTheUnitBox) {
  const Skeleton sk = ParseHanziStrokes(R"({"medians": [[[0, 900], [1024, -124]], [[512, 388], [512, 388], [600, 388]]]})", "t");
  ASSERT_EQ(sk.strokes.size(), 2u);
  EXPECT_EQ(sk.strokes[0][0], (std::array<double, 2>{0, 0}));
  EXPECT_EQ(sk.strokes[0][1], (std::array<double, 2>{1, 1}));
  EXPECT_EQ(sk.strokes[1].size(), 2u);  // the repeated point is dropped
  EXPECT_DOUBLE_EQ(sk.strokes[1][0][1], 0.5);
  for (const char* bad : {"not json", R"({"strokes": []})", R"({"medians": []})",
                          R"({"medians": [[]]})", R"({"medians": [[[1, 2, 3]]]})"}) {
    EXPECT_THROW(ParseHanziStrokes(bad, "t"), std::runtime_error) << bad;
  }
}

TEST(SymbolSkeletons, ReadsAlternativesAndRejectsBadShapes) {
  const SymbolSkeletons sk = ParseSymbolSkeletons(
      R"({"about": "notes", "。": [[[[0.1, 0.1], [0.2, 0.2]]], [[[0.3, 0.3], [0.4, 0.4]], [[0, 0], [1, 1]]]]})", "t");
  ASSERT_EQ(sk.size(), 1u);
  ASSERT_EQ(sk.at("。").size(), 2u);
  EXPECT_EQ(sk.at("。")[1].strokes.size(), 2u);
  for (const char* bad : {R"([])", R"({"。": []})", R"({"。": [[[[0.1, 0.1]]]]})",
                          R"({"。": [[[[0.1, 0.1], [1.5, 0.2]]]]})", R"({"。": [[[[0.1], [0.2, 0.2]]]]})"}) {
    EXPECT_THROW(ParseSymbolSkeletons(bad, "t"), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace orvo::tools
