// The repertoire: its slot structure over the real stroke data (skipped when
// the data is not installed), and the four skeleton readers on small texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>

#include "common/gbk.h"
#include "data/font_skeletons.h"
#include "data/hanzi_strokes.h"
#include "data/hershey.h"
#include "data/repertoire.h"
#include "data/source_split.h"
#include "data/symbol_skeletons.h"

namespace orvo::tools {
namespace {

// Checks the invariants of the loaded character set and pins the exact text formats and error
// messages of the parsers that feed it. Tests on this fixture share a single repertoire, loaded
// once before the first of them and freed after the last, so they must treat it as read-only. The
// plain TEST cases build their own input in strings or temporary directories and mostly run
// without installed data. Parser cases first read a small valid sample and compare exact
// coordinates, then feed malformed variants and expect std::runtime_error.
class FullRepertoire : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (DataAvailable(DataPaths::Default())) rep_ = new Repertoire(LoadRepertoire(DataPaths::Default()));
  }
  static void TearDownTestSuite() {
    delete rep_;
    // Back to null so that a repeated run in the same process, as with --gtest_repeat, starts from
    // the unloaded state and the skip check in SetUp stays valid.
    rep_ = nullptr;
  }
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the bodies can dereference rep_
    // without a check of their own.
    if (!rep_) GTEST_SKIP() << "stroke data not installed (scripts/fetch-data)";
  }
  static Repertoire* rep_;
};
Repertoire* FullRepertoire::rep_ = nullptr;

TEST_F(FullRepertoire, SlotsFollowTheGroupLayout) {
  ASSERT_EQ(rep_->entries.size(), static_cast<size_t>(kSlotCount));
  // Group sizes in slot order. Their running sums give the first slots 0, 10, 36, 62, 97 and 3852,
  // and they add up to 6870 slots.
  const int sizes[kGroupCount] = {10, 26, 26, 35, 3755, 3018};
  int first = 0;
  for (int g = 0; g < kGroupCount; ++g) {
    const Group group = kAllGroups[g];
    const auto entries = rep_->GroupEntries(group);
    // A fatal check, since an empty group would make the front() call below invalid.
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
    // Converting the code back must give the stored text, so the two fields can't drift apart.
    EXPECT_EQ(CodeToUtf8(e.code).value_or(""), e.utf8) << i;
    codes.insert(e.code);
    classes.insert(e.classIndex);
    for (const Skeleton& sk : e.skeletons)
      for (const auto& stroke : sk.strokes) {
        // Stops at the first empty stroke; the coordinate loop below would pass over it without
        // checking anything.
        ASSERT_FALSE(stroke.empty()) << e.utf8;
        for (const auto& p : stroke) {
          // Coordinates are nominally in the unit box, but a stroke may overshoot it by up to 0.2
          // on each side.
          EXPECT_TRUE(p[0] > -0.2 && p[0] < 1.2 && p[1] > -0.2 && p[1] < 1.2) << e.utf8;
        }
      }
  }
  // A set drops duplicates, so equal sizes mean that no two slots share a code, and likewise no
  // two share a class index below.
  EXPECT_EQ(codes.size(), rep_->entries.size());
  EXPECT_EQ(classes.size(), rep_->entries.size());
}

// Spot checks at the group borders. A class index is row * 94 + column, both from zero, in the GB
// 2312 table: ０ is at row 2, column 15, which gives 203, and 啊 opens row 15, which gives 15 * 94 =
// 1410.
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
  // The last ten slots, 6860 to 6869, lie beyond the 94-column table: its row 86 ends with 齄 at 86
  // * 94 + 93 = 8177, so their class indices start no lower than 8178.
  for (int slot = 6860; slot < kSlotCount; ++slot) EXPECT_GE(rep_->entries[slot].classIndex, 8178);
  // Latin letters and digits have the fonts' glyphs and written forms.
  EXPECT_GE(rep_->entries[0].skeletons.size(), 3u);
  EXPECT_GE(rep_->FindText("ｇ")->skeletons.size(), 3u);
}

// Over the whole data, the training and held-out lists must be strictly apart. This also means
// that no entry may fall back to training on a held-out source, which SplitBySource allows when
// nothing else is left.
TEST_F(FullRepertoire, HeldOutSourcesNeverTrain) {
  int withHeldOut[kGroupCount] = {};
  int withForms[kGroupCount] = {};
  for (const RepertoireEntry& e : rep_->entries) {
    for (const Skeleton& sk : e.skeletons) EXPECT_FALSE(IsHeldOutSource(sk.source)) << e.utf8 << " " << sk.source;
    for (const Skeleton& sk : e.heldOutSkeletons) EXPECT_TRUE(IsHeldOutSource(sk.source)) << e.utf8;
    // Adds 0 or 1 per entry, so the totals count characters, not skeletons, and can be compared
    // with GroupSize below.
    withHeldOut[static_cast<int>(e.group)] += !e.heldOutSkeletons.empty();
    withForms[static_cast<int>(e.group)] +=
        std::any_of(e.skeletons.begin(), e.skeletons.end(), [](const Skeleton& sk) { return sk.source == "forms"; });
  }
  // Every digit, letter and symbol trains on written forms and has others
  // kept for testing.
  for (Group g : {Group::kDigits, Group::kUpper, Group::kLower, Group::kSymbols}) {
    EXPECT_EQ(withHeldOut[static_cast<int>(g)], GroupSize(g)) << GroupName(g);
    EXPECT_EQ(withForms[static_cast<int>(g)], GroupSize(g)) << GroupName(g);
  }
}

TEST_F(FullRepertoire, NoSkeletonTrainsTwice) {
  // Fonts that share a glyph (the sans and roman letters, the two script
  // hands) give it once, so that it weighs no more than another form.
  for (const RepertoireEntry& e : rep_->entries) {
    if (e.group == Group::kGb1 || e.group == Group::kGb2) continue;
    // Compares each pair of training skeletons once. The comparison is exact, so only
    // point-for-point copies fail; forms that differ slightly pass.
    for (size_t i = 0; i < e.skeletons.size(); ++i)
      for (size_t j = i + 1; j < e.skeletons.size(); ++j)
        EXPECT_NE(e.skeletons[i].strokes, e.skeletons[j].strokes)
            << e.utf8 << ": " << e.skeletons[i].source << " and " << e.skeletons[j].source;
  }
}

TEST(SourceSplit, HeldOutSkeletonsMoveApartUnlessNoneWouldTrain) {
  // Builds an entry whose skeletons carry a source name and no strokes, which shows that the split
  // depends on the names alone.
  auto make = [](std::initializer_list<const char*> sources) {
    RepertoireEntry e;
    for (const char* source : sources) {
      Skeleton sk;
      sk.source = source;
      e.skeletons.push_back(sk);
    }
    return e;
  };
  // Joins the source names in list order, so the expectations check order and repeats as well as
  // membership.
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
    // Changes the entry in place: held-out skeletons move to heldOutSkeletons, and both lists keep
    // their relative order. Two skeletons of the same source both move; they are not merged.
    SplitBySource(e);
    EXPECT_EQ(sourcesOf(e.skeletons), c.training);
    EXPECT_EQ(sourcesOf(e.heldOutSkeletons), c.heldOut);
  }
}

TEST_F(FullRepertoire, DerivedSkeletonsFollowTheMediansStrokeForStroke) {
  std::vector<std::string> order;
  for (const char* font : kDerivedFonts) order.push_back(DerivedSource(font));
  std::map<std::string, size_t> derived;
  for (const RepertoireEntry& e : rep_->entries) {
    if (e.group != Group::kGb1 && e.group != Group::kGb2) continue;
    // The medians come first in the training list. The stroke count check below relies on this, as
    // it takes skeletons[0] as its reference for both lists.
    ASSERT_EQ(e.skeletons[0].source, "hanzi") << e.utf8;
    // Training and held-out lists each keep the fonts' order, once each.
    for (const auto* list : {&e.skeletons, &e.heldOutSkeletons}) {
      // Position in the font order from which the next source may be found. It moves past each
      // match, so a font that is repeated or out of order is not found and fails the assertion.
      size_t at = 0;
      for (const Skeleton& sk : *list) {
        if (sk.source == "hanzi") continue;
        const auto it = std::find(order.begin() + at, order.end(), sk.source);
        ASSERT_NE(it, order.end()) << e.utf8 << " " << sk.source;
        at = static_cast<size_t>(it - order.begin()) + 1;
        EXPECT_EQ(sk.strokes.size(), e.skeletons[0].strokes.size()) << e.utf8;
        ++derived[sk.source];
      }
    }
    // The fill-in font only where the held-out font has no fit.
    EXPECT_LE(e.heldOutSkeletons.size(), 1u) << e.utf8;
  }
  // Every committed font gives a good share of the characters a fit (the
  // fill-in font a good share of those the held-out font lacks).
  for (const char* font : kDerivedFonts)
    if (std::filesystem::exists(DataPaths::Default().derivedDir + "/" + font + ".skel.gz"))
      EXPECT_GT(derived[DerivedSource(font)], 
                std::string(font) == "gbsn" || std::string(font) == "gkai" ? 100u : 2500u)
          << font;
}

TEST_F(FullRepertoire, SubsetsKeepSlots) {
  // Takes the first two entries of each of the six groups, hence 12. Entry 2 is the first
  // upper-case letter, slot 10, and entry 11 is the second of the last group, slot 3852 + 1.
  const Repertoire small = SubsetRepertoire(*rep_, 2);
  ASSERT_EQ(small.entries.size(), 12u);
  EXPECT_EQ(small.entries[2].slot, 10);
  EXPECT_EQ(small.entries[11].slot, 3853);
  // Picks by code. The result follows slot order, not the order of the request, and the code 0,
  // which matches no entry, is dropped without an error.
  const Repertoire some = SubsetRepertoire(*rep_, {rep_->entries[500].code, rep_->entries[3].code, 0});
  ASSERT_EQ(some.entries.size(), 2u);
  EXPECT_EQ(some.entries[0].slot, 3);
  EXPECT_EQ(some.entries[1].slot, 500);
}

TEST(Repertoire, MissingStrokeDataNamesTheFetchScript) {
  DataPaths paths = DataPaths::Default();
  // Only the stroke directory is wrong, so the failure can't come from another path. This test
  // needs no installed data.
  paths.hanziDir = "/nonexistent/stroke-data";
  EXPECT_FALSE(DataAvailable(paths));
  try {
    LoadRepertoire(paths);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("scripts/fetch-data"), std::string::npos) << e.what();
  }
}

TEST(Repertoire, DerivedSkeletonWithOtherStrokeCountIsAnError) {
  DataPaths paths = DataPaths::Default();
  if (!DataAvailable(paths)) GTEST_SKIP() << "stroke data not installed (scripts/fetch-data)";
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("orvo_derived_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Plain text under a .gz name, which zlib's gz functions pass through unchanged. The temporary
  // stream closes at the end of the statement, so the file is complete before loading. The record
  // is well formed, one stroke of two points, so only its stroke count conflicts with the five
  // medians of 永.
  std::ofstream(dir / "uming.skel.gz") << "# orvo font skeletons 1: uming test\n永\t00001010\n";
  paths.derivedDir = dir.string();
  try {
    LoadRepertoire(paths);
    // Non-fatal, unlike FAIL, so that the directory is still removed at the end.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("uming.skel.gz: 永 has 1 strokes, its medians 5"), std::string::npos) << what;
  }
  std::filesystem::remove_all(dir);
}

TEST(FontSkeletons, ReadsStrokesAndRejectsBrokenLines) {
  const std::string head = "# orvo font skeletons 1: ukai from somewhere\n# comment\n";
  // Strokes are separated by tabs and each point is four hex digits, two for x and two for y, as
  // fractions of 256. 2080e080 is (32/256, 128/256) to (224/256, 128/256), that is (0.125, 0.5) to
  // (0.875, 0.5). Comment lines and blank lines are skipped.
  const FontSkeletons sk = ParseFontSkeletons(head + "一\t2080e080\n\n二\t0010ff10\t00f0fff0204080c0\n", "ukai", "t");
  ASSERT_EQ(sk.size(), 2u);
  const Skeleton& one = sk.at("一");
  EXPECT_EQ(one.source, "derived:ukai");
  ASSERT_EQ(one.strokes.size(), 1u);
  EXPECT_EQ(one.strokes[0], (std::vector<std::array<double, 2>>{{0.125, 0.5}, {0.875, 0.5}}));
  ASSERT_EQ(sk.at("二").strokes.size(), 2u);
  EXPECT_EQ(sk.at("二").strokes[1].size(), 4u);
  // The second point of that stroke is fff0. The largest byte gives 255/256, so a stored
  // coordinate never reaches 1.
  EXPECT_DOUBLE_EQ(sk.at("二").strokes[1][1][0], 255.0 / 256);
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"一\t2080e080\n", "line 1: not a skeleton file of ukai"},
      {"# orvo font skeletons 1: uming x\n", "not a skeleton file of ukai"},
      {head + "一 2080e080\n", "line 3: expected a character, a tab"},
      {head + "\t2080e080\n", "line 3: expected a character, a tab"},
      {head + "一\t2080\n", "at least two points"},
      {head + "一\t2080e08\n", "at least two points"},
      {head + "一\t2080e080\t\n", "at least two points"},
      {head + "一\t2080E080\n", "\"E080\" is not lower-case hex"},
      {head + "一\t2080e080\n一\t2080e080\n", "line 4: 一 is listed twice"},
  };
  for (const Case& c : cases) {
    try {
      ParseFontSkeletons(c.text, "ukai", "f");
      ADD_FAILURE() << "no error: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FontSkeletons, ReadsGzipFilesAndSkipsAbsentOnes) {
  const auto dir = std::filesystem::temp_directory_path() / ("orvo_fontsk_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The directory exists but holds no file yet: an absent font gives an empty set and not an
  // error.
  EXPECT_TRUE(LoadFontSkeletons(dir.string(), "ukai").empty());
  const std::string text = "# orvo font skeletons 1: ukai x\n一\t2080e080\n";
  gzFile gz = gzopen((dir / "ukai.skel.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  // Closing flushes the compressed data and writes the gzip trailer; before that the file is not
  // complete enough to read.
  gzclose(gz);
  EXPECT_EQ(LoadFontSkeletons(dir.string(), "ukai").at("一").strokes[0].size(), 2u);
  // A truncated file is an error naming it, not a shorter set.
  const auto size = std::filesystem::file_size(dir / "ukai.skel.gz");
  // A gzip file ends with an eight-byte trailer of checksum and length, so cutting six bytes
  // leaves the compressed text whole but its end unverifiable. The loader must report this even
  // though all the text could be decoded.
  std::filesystem::resize_file(dir / "ukai.skel.gz", size - 6);
  try {
    LoadFontSkeletons(dir.string(), "ukai");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("ukai.skel.gz: cannot read"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

TEST(HersheyFont, ParsesRecordsPenUpsAndWrappedLines) {
  // Space, then 'A'-like glyph with a pen-up, then a record wrapped onto a
  // second line.
  const std::string text =
      "12345  1JZ\n"
      "12345  6I[RFJ[ RNTVT\n"
      "12345  4JZ\nRRRSRT\n";
  // A record is a five-character number, a three-character count, then that many character pairs,
  // the first of which holds the left and right bounds. Values are offsets from 'R': in I[ they
  // are 73 - 82 = -9 and 91 - 82 = 9. The pair " R" lifts the pen and starts a new stroke. The
  // count, not the line end, closes a record, so the third one continues on the next line.
  const HersheyFont font = ParseHersheyFont("t", text);
  ASSERT_EQ(font.glyphs.size(), 3u);
  // Glyphs are assigned to characters by position, starting at the space: the second record is '!'
  // and the third '"'. A count of 1 covers the bounds alone, so the space has no strokes.
  EXPECT_TRUE(font.Glyph(' ')->strokes.empty());
  const HersheyGlyph* a = font.Glyph('!');
  EXPECT_EQ(a->left, -9);
  EXPECT_EQ(a->right, 9);
  ASSERT_EQ(a->strokes.size(), 2u);
  EXPECT_EQ(a->strokes[0], (std::vector<std::array<int, 2>>{{0, -12}, {-8, 9}}));
  EXPECT_EQ(font.Glyph('"')->strokes[0].size(), 3u);
  // Null marks a character past the last record, so callers must check before they dereference.
  EXPECT_EQ(font.Glyph('#'), nullptr);
  const Skeleton sk = HersheySkeleton(*a, "t");
  // The point (0, -12) lies midway between the bounds -9 and 9, so x is 0.5. Its y comes out as
  // 4/32, which fits (-12 + 16) / 32.
  EXPECT_DOUBLE_EQ(sk.strokes[0][0][0], 0.5);
  EXPECT_DOUBLE_EQ(sk.strokes[0][0][1], 4.0 / 32);
}

TEST(HersheyFont, RejectsBrokenRecords) {
  // In order: a line too short for the number and count, a count that is not a number, a count of
  // zero that leaves no room for the bounds, a count of five with only two pairs present, and no
  // records at all.
  for (const char* text : {"123\n", "12345abcJZ\n", "12345  0JZ\n", "12345  5JZRR\n", ""}) {
    EXPECT_THROW(ParseHersheyFont("bad", text), std::runtime_error) << text;
  }
}

TEST(HanziStrokes, MapsTheUpwardBoxToTheUnitBox) {
  // The source box has y pointing up, from -124 to 900, so x becomes x / 1024 and y becomes (900 -
  // y) / 1024. The top left (0, 900) maps to (0, 0), and y = 388 gives 512 / 1024 = 0.5.
  const Skeleton sk = ParseHanziStrokes(R"({"medians": [[[0, 900], [1024, -124]], [[512, 388], [512, 388], [600, 388]]]})", "t");
  ASSERT_EQ(sk.strokes.size(), 2u);
  EXPECT_EQ(sk.strokes[0][0], (std::array<double, 2>{0, 0}));
  EXPECT_EQ(sk.strokes[0][1], (std::array<double, 2>{1, 1}));
  EXPECT_EQ(sk.strokes[1].size(), 2u);  // the repeated point is dropped
  EXPECT_DOUBLE_EQ(sk.strokes[1][0][1], 0.5);
  // Besides invalid JSON, a missing or empty medians list, a stroke without points and a point
  // with three coordinates are all errors; none yields an empty skeleton.
  for (const char* bad : {"not json", R"({"strokes": []})", R"({"medians": []})",
                          R"({"medians": [[]]})", R"({"medians": [[[1, 2, 3]]]})"}) {
    EXPECT_THROW(ParseHanziStrokes(bad, "t"), std::runtime_error) << bad;
  }
}

TEST(SymbolSkeletons, ReadsAlternativesAndRejectsBadShapes) {
  // The nesting is alternatives, strokes, points, coordinates. Here 。 has one alternative of a
  // single stroke and another of two. The "about" text is not taken as a symbol, so the result has
  // one key.
  const SymbolSkeletons sk = ParseSymbolSkeletons(
      R"({"about": "notes", "。": [[[[0.1, 0.1], [0.2, 0.2]]], [[[0.3, 0.3], [0.4, 0.4]], [[0, 0], [1, 1]]]]})", "t");
  ASSERT_EQ(sk.size(), 1u);
  ASSERT_EQ(sk.at("。").size(), 2u);
  EXPECT_EQ(sk.at("。")[1].strokes.size(), 2u);
  // The root must be an object, a symbol needs at least one alternative, a stroke at least two
  // points, and a point two coordinates. The value 1.5 is rejected, while 0 and 1 in the sample
  // above are accepted.
  for (const char* bad : {R"([])", R"({"。": []})", R"({"。": [[[[0.1, 0.1]]]]})",
                          R"({"。": [[[[0.1, 0.1], [1.5, 0.2]]]]})", R"({"。": [[[[0.1], [0.2, 0.2]]]]})"}) {
    EXPECT_THROW(ParseSymbolSkeletons(bad, "t"), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace orvo::tools
