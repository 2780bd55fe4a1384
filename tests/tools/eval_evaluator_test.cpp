// The evaluator over a tiny composed model (十 and 口 are every ink's coarse
// candidates, 十 alone has a fine prototype), its test sets, its reports and
// the orvo eval command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "common/gbk.h"
#include "common/session.h"
#include "core/class_code_table.h"
#include "eval/case_pairs.h"
#include "eval/eval_report.h"
#include "eval/evaluator.h"
#include "eval/test_set.h"
#include "eval/zinnia_peer.h"

namespace orvo::tools {
namespace {

using ::testing::HasSubstr;
using test::CliResult;
using test::RunCli;
using test::ScratchDir;

// Code, class index and group are all derived from the ink's label, so they always agree with each
// other. The label must have a code: the result of Utf8ToCode is dereferenced unchecked.
LabelledInk Labelled(const Ink& ink, const std::string& style) {
  LabelledInk t;
  t.words = ToInkWords(ink);
  t.label = ink.label;
  t.code = *Utf8ToCode(ink.label);
  t.classIndex = LookupClassIndex(t.code);
  t.group = GroupOfClass(t.classIndex);
  t.style = style;
  return t;
}

// The strokes and label of a labelled ink.
Ink InkOf(const LabelledInk& t) {
  // The words are decoded into strokes, and the label is put back by hand so that a ToJsonLine
  // comparison of two results covers both.
  Ink ink = FromInkWords(t.words.data(), t.words.size());
  ink.label = t.label;
  return ink;
}

// The model is written once for the whole suite and then only read. Each test loads it into its
// own Session or hands its path to the command, so no test depends on another's order.
class TinyModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory has to exist first, because Model() builds its path from dir_.
    dir_ = new ScratchDir;
    test::WriteTestModel(Model());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Model() { return dir_->File("tiny.orvo"); }
  static ScratchDir* dir_;
};
ScratchDir* TinyModel::dir_ = nullptr;

TEST_F(TinyModel, TalliesTopOneTopTenCoarseRecallAndConfusions) {
  Session session;
  std::string error;
  ASSERT_TRUE(session.LoadModel(Model(), &error)) << error;
  // With only 十 and 口 as candidates, 人 can never be found. 十 is answered first and 口 only further
  // down, which gives 1 of 3 for top-1 and 2 of 3 for top-10 in the normal style.
  const std::vector<LabelledInk> inks = {Labelled(test::CrossInk(), "normal"),
                                     Labelled(test::SquareInk(), "normal"),
                                     Labelled(test::PersonInk(), "normal"),
                                     Labelled(test::CrossInk(), "neat")};
  // All four inks belong to kGb1, as do both candidates, so narrowing the range to the ink's own
  // group must not change a single count.
  for (RangeChoice range : {RangeChoice::kGroup, RangeChoice::kAll}) {
    // Evaluate takes no session, so a model must have been loaded before the call. The null peer
    // is why peerRan stays false below.
    const EvalResult r = Evaluate(inks, range, nullptr, 10);
    // Styles keep the order in which the inks first show them; sorted by name, "neat" would come
    // first.
    EXPECT_EQ(r.styles, (std::vector<std::string>{"normal", "neat"}));
    const Tally& normal = r.cells.at({"normal", Group::kGb1});
    EXPECT_EQ(normal.samples, 3);
    EXPECT_EQ(normal.top1, 1);   // 十
    EXPECT_EQ(normal.top10, 2);  // 十 and 口
    EXPECT_EQ(normal.coarse, 2);
    EXPECT_EQ(normal.fineTop1, 1);  // 十, the only class with a prototype
    EXPECT_GT(normal.micros, 0);
    EXPECT_EQ(r.cells.at({"neat", Group::kGb1}).top1, 1);
    // 口 and 人 are each missed once. 十 is right in both styles and so leaves no confusion.
    ASSERT_EQ(r.confusions.size(), 2u);
    for (const Confusion& c : r.confusions) {
      EXPECT_NE(c.truth, *Utf8ToCode("十"));
      EXPECT_EQ(c.count, 1);
    }
    EXPECT_FALSE(r.peerRan);
  }
  // Ranges without the ink's group find nothing at all.
  LabelledInk digit = Labelled(test::CrossInk(), "normal");
  // Only the group is changed; strokes and code are still those of 十. Both candidates lie in kGb1,
  // so a search limited to digits has nothing to offer. Counts cannot be negative, so a zero sum
  // means both are zero.
  digit.group = Group::kDigits;
  const Tally t = Evaluate({digit}, RangeChoice::kGroup, nullptr, 10).cells.at({"normal", Group::kDigits});
  EXPECT_EQ(t.coarse + t.top10, 0);
}

TEST_F(TinyModel, ZinniaRecognizesTheSameInksWhenInstalled) {
  std::string why;
  // This half needs no installed zinnia: a path that does not exist must give null and a reason,
  // not a crash.
  auto missing = ZinniaPeer::Open(&why, "/nonexistent/model");
  EXPECT_EQ(missing, nullptr);
  EXPECT_FALSE(why.empty());
  auto peer = ZinniaPeer::Open(&why);
  if (!peer) GTEST_SKIP() << why;
  EXPECT_TRUE(peer->Knows("十"));
  Session session;
  ASSERT_TRUE(session.LoadModel(Model(), &why)) << why;
  // Orvo's own count is exact, 十 right and 人 out of its reach. Zinnia's answers depend on the
  // installed model, so its count gets only a lower bound.
  const EvalResult r = Evaluate({Labelled(test::CrossInk(), "normal"), Labelled(test::PersonInk(), "normal")},
                                RangeChoice::kGroup, peer.get(), 10);
  ASSERT_TRUE(r.peerRan);
  const PeerTally& p = r.peerCells.at({"normal", Group::kGb1});
  EXPECT_EQ(p.samples, 2);
  EXPECT_EQ(p.orvoTop1, 1);
  EXPECT_GE(p.top10, 1);
  EXPECT_GT(p.micros, 0);
}

TEST(TestSet, SyntheticInksAreSeededAndLabelled) {
  Repertoire rep;
  for (int i = 0; i < 3; ++i) {
    RepertoireEntry e;
    e.slot = 97 + i;
    e.group = Group::kGb1;
    // The first byte of the GBK pair sits in the low half of the code and the second in the high
    // half: i = 0 gives 0xA1B0, the bytes B0 A1, which is 啊. The next two entries are B0 A2 and B0
    // A3.
    e.code = static_cast<uint16_t>(0xB0 | ((0xA1 + i) << 8));
    e.classIndex = static_cast<int16_t>(1410 + i);
    e.utf8 = *CodeToUtf8(e.code);
    Skeleton sk;
    // The vertical ends at 0.9, 0.8 and 0.7 in turn, so the three classes have different
    // skeletons, each of two strokes.
    sk.strokes = {{{0.1, 0.5}, {0.9, 0.5}}, {{0.5, 0.1}, {0.5, 0.9 - 0.1 * i}}};
    e.skeletons = {sk};
    rep.entries.push_back(e);
  }
  // The first class has a held-out skeleton of three strokes.
  Skeleton held;
  held.strokes = {{{0.1, 0.2}, {0.9, 0.2}}, {{0.1, 0.5}, {0.9, 0.5}}, {{0.1, 0.8}, {0.9, 0.8}}};
  rep.entries[0].heldOutSkeletons = {held};
  const std::vector<TestSource> both = {TestSource::kHeldOut, TestSource::kSameSource};
  // 2 sources x 2 styles x 3 classes x 2 inks make 24. The source changes slowest, then the style,
  // then the class: index 13 is the second ink of 啊 and index 14 the first of 阿, and each style
  // block is 6 long.
  const auto a = MakeTestSet(rep, {Group::kGb1}, both, {Style::kNormal, Style::kCursive}, 2, 9);
  ASSERT_EQ(a.size(), 24u);
  EXPECT_EQ(a[0].style, "held-out normal");
  EXPECT_EQ(a[6].style, "held-out cursive");
  EXPECT_EQ(a[12].style, "same-source normal");
  EXPECT_EQ(a[18].style, "same-source cursive");
  EXPECT_EQ(a[13].label, "啊");
  EXPECT_EQ(a[14].label, "阿");
  EXPECT_EQ(a[14].classIndex, 1411);
  // Held-out inks of the first class come from its held-out skeleton, the
  // others from the training one; same-source inks always from training's.
  for (int i : {0, 1}) EXPECT_EQ(InkOf(a[i]).strokes.size(), 3u) << i;
  // This is an upper bound because normal and cursive writing may join the two strokes into one.
  for (int i : {2, 5, 12, 13, 18}) EXPECT_LE(InkOf(a[i]).strokes.size(), 2u) << i;
  // Both are the first normal ink of 阿, which has no held-out skeleton, so both are drawn from the
  // same one. They must still differ between the two sources.
  EXPECT_NE(ToJsonLine(InkOf(a[2])), ToJsonLine(InkOf(a[14])));
  // An ink depends on its own source, style, class and index, not on what else was asked for: the
  // same-source set made alone starts with the ink found at index 12 of the larger set.
  EXPECT_EQ(ToJsonLine(InkOf(a[12])),
            ToJsonLine(InkOf(MakeTestSet(rep, {Group::kGb1}, {TestSource::kSameSource}, {Style::kNormal}, 2, 9)[0])));
  // Not the inks that model building draws from the same seed and setting.
  EXPECT_NE(ToJsonLine(InkOf(a[12])),
            ToJsonLine(SynthesizeEntry(rep.entries[0], TestParamsFor(Style::kNormal), SampleSeed(9, 97, 0))));
  // A group with no entries in the repertoire gives an empty set, not an error.
  EXPECT_TRUE(MakeTestSet(rep, {Group::kDigits}, both, {Style::kNormal}, 2, 9).empty());
  // The harsh set writes the held-out skeletons under its own stream and
  // setting.
  const auto harsh = MakeTestSet(rep, {Group::kGb1}, {TestSource::kHeldOutHarsh}, {Style::kNormal}, 2, 9);
  ASSERT_EQ(harsh.size(), 6u);
  EXPECT_EQ(harsh[0].style, "held-out-harsh normal");
  EXPECT_EQ(InkOf(harsh[0]).strokes.size(), 3u);
  // Class, skeleton, style, index and seed are the same here; only the source differs.
  EXPECT_NE(ToJsonLine(InkOf(harsh[0])), ToJsonLine(InkOf(a[0])));
  EXPECT_EQ(TestSourceFromName("held-out"), TestSource::kHeldOut);
  EXPECT_EQ(TestSourceFromName("same-source"), TestSource::kSameSource);
  EXPECT_EQ(TestSourceFromName("held-out-harsh"), TestSource::kHeldOutHarsh);
  EXPECT_FALSE(TestSourceFromName("same").has_value());
}

TEST(TestSet, GroupsOfClasses) {
  // Digits, letters and both levels of Chinese characters are given by their first and last
  // members, such as 啊 and 座 for kGb1, so a boundary that is off by one shows up.
  const std::pair<const char*, Group> cases[] = {
      {"０", Group::kDigits}, {"９", Group::kDigits}, {"Ａ", Group::kUpper}, {"Ｚ", Group::kUpper},
      {"ａ", Group::kLower},  {"ｚ", Group::kLower},  {"，", Group::kSymbols}, {"。", Group::kSymbols},
      {"啊", Group::kGb1},    {"座", Group::kGb1},    {"亍", Group::kGb2},   {"齄", Group::kGb2},
  };
  for (const auto& [text, group] : cases)
    EXPECT_EQ(GroupOfClass(LookupClassIndex(*Utf8ToCode(text))), group) << text;
  EXPECT_EQ(GroupOfClass(8200), Group::kGb2);
}

TEST(TestSet, ReadInksNeedLabelsWithClasses) {
  ScratchDir dir;
  Ink unlabelled = test::CrossInk();
  unlabelled.label.clear();
  Ink unknown = test::CrossInk();
  unknown.label = "\xF0\x9F\x98\x80";  // no GBK code
  Ink ascii = test::CrossInk();
  ascii.label = "A";  // as typed: the full-width Ａ, as the data sets write letters and digits
  test::WriteFile(dir.File("inks.jsonl"), ToJsonLine(test::CrossInk()) + "\n" + ToJsonLine(unlabelled) +
                                              "\n" + ToJsonLine(unknown) + "\n" + ToJsonLine(test::PersonInk()) +
                                              "\n" + ToJsonLine(ascii) + "\n");
  std::vector<InkProblem> problems;
  const auto inks = ReadTestInks({dir.File("inks.jsonl")}, nullptr, &problems);
  ASSERT_EQ(inks.size(), 3u);
  EXPECT_EQ(inks[1].label, "人");
  EXPECT_EQ(inks[1].group, Group::kGb1);
  EXPECT_EQ(inks[1].style, "file");
  EXPECT_EQ(inks[2].code, *CharacterToCode("Ａ"));
  EXPECT_EQ(inks[2].group, Group::kUpper);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_EQ(problems[1].line, 3);
  // With a repertoire, characters outside it are refused.
  Repertoire rep;
  RepertoireEntry e;
  e.utf8 = "人";
  e.code = *Utf8ToCode("人");
  e.group = Group::kGb1;
  rep.entries.push_back(e);
  problems.clear();
  EXPECT_EQ(ReadTestInks({dir.File("inks.jsonl")}, &rep, &problems).size(), 1u);
  // The two earlier problems stay, and 十 and Ａ join them because the repertoire holds 人 alone.
  EXPECT_EQ(problems.size(), 4u);
}

TEST(EvalReport, SameWrittenShapes) {
  // A pair may cross groups, letter against digit or symbol, since only the written form counts. Ａ
  // and ａ are the same letter but are drawn differently, so they do not match.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Ｗ", "ｗ", true},  {"ｏ", "０", true},  {"。", "Ｏ", true},  {"ｌ", "１", true}, {"Ｉ", "ｌ", true},
      {"ａ", "ａ", true},  {"Ａ", "ａ", false}, {"ｏ", "ｃ", false}, {"０", "８", false}, {"口", "０", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameWrittenShape(*Utf8ToCode(c.a), *Utf8ToCode(c.b)), c.same) << c.a << " " << c.b;
}

TEST(EvalReport, TargetsJsonAndChart) {
  // The held-out row is the headline, whatever the order the rows came in;
  // the same-source row (all right here) only stands in without it.
  EvalResult r;
  r.styles = {"same-source normal", "held-out normal"};
  r.cells[{"same-source normal", Group::kGb1}] = {1000, 1000, 1000, 1000, 9000};
  r.cells[{"held-out normal", Group::kDigits}] = {100, 95, 100, 100, 1000};
  r.cells[{"held-out normal", Group::kGb1}] = {900, 860, 899, 890, 9000};
  // Three inks more than the 95 counted as right: their answer was another character of the same
  // written shape.
  r.shapeTop1[{"held-out normal", Group::kDigits}] = 98;
  r.peerRan = true;
  r.peerCells[{"held-out normal", Group::kGb1}] = {800, 760, 799, 300, 500, 8000, 4000000};
  // A code of 0 as the answer means that nothing was recognized; the JSON shows it as "(none)".
  r.confusions = {{*Utf8ToCode("口"), *Utf8ToCode("日"), 3}, {*Utf8ToCode("人"), 0, 1}};
  const auto targets = CheckTargets(r);
  // Three overall targets, two for digits (strict and by shape) and two against the peer. The
  // same-source row adds none.
  ASSERT_EQ(targets.size(), 7u);
  EXPECT_DOUBLE_EQ(targets[0].value, 95.5);  // 955 of 1000
  EXPECT_THAT(targets[0].name, HasSubstr("held-out normal"));
  EXPECT_TRUE(targets[0].met);
  // The digits and gb1 cells are pooled by inks, not averaged as percentages: 100 + 899 of 1000 is
  // 99.9, and for the next target 100 + 890 is 99.0.
  EXPECT_DOUBLE_EQ(targets[1].value, 99.9);
  EXPECT_TRUE(targets[1].met);
  EXPECT_DOUBLE_EQ(targets[2].value, 99.0);
  EXPECT_FALSE(targets[2].met);
  EXPECT_DOUBLE_EQ(targets[3].value, 95.0);
  EXPECT_DOUBLE_EQ(targets[4].value, 98.0);  // case pairs as one
  EXPECT_TRUE(targets[4].met);
  // Orvo has 760 of 800 right, 95.0, and zinnia 300 of 800, 37.5. The target is the difference in
  // points, 57.5.
  EXPECT_DOUBLE_EQ(targets[5].value, 95.0 - 37.5);
  EXPECT_TRUE(targets[5].met);
  // Zinnia's 4000000 microseconds divided by orvo's 8000.
  EXPECT_DOUBLE_EQ(targets[6].value, 500.0);
  EXPECT_TRUE(targets[6].met);

  const EvalRunInfo info{"m.orvo", "synthetic", "group", 5, 1, ""};
  const nlohmann::json j = SummaryJson(r, info);
  EXPECT_EQ(j["totals"]["held-out normal"]["inks"], 1000);
  // Index 1 is the held-out gb1 row, the only one with a peer tally, even though the same-source
  // style comes first in r.styles.
  EXPECT_DOUBLE_EQ(j["groups"][1]["zinnia"]["zinniaTop1"].get<double>(), 37.5);
  EXPECT_EQ(j["confusions"][1]["answer"], "(none)");
  EXPECT_EQ(j["targets"].size(), 7u);
  const std::string table = TextTable(r, info);
  EXPECT_THAT(table, HasSubstr("口 -> 日 3"));
  EXPECT_THAT(table, HasSubstr("NOT MET"));
  const std::string svg = ChartSvg(r, info);
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_THAT(svg, HasSubstr("zinnia top-1"));
  EXPECT_THAT(svg, HasSubstr("held-out normal gb1"));
  // The held-out cells are still in r. Leaving the style out of the list is enough to make the
  // same-source row, 1000 of 1000, the headline.
  r.styles = {"same-source normal"};
  EXPECT_DOUBLE_EQ(CheckTargets(r)[0].value, 100.0);
  EvalResult marks;
  marks.styles = {"held-out normal"};
  marks.cells[{"held-out normal", Group::kSymbols}] = {20, 17, 20, 20};
  const auto symbolTargets = CheckTargets(marks);
  // The three overall targets and one for symbols, 17 of 20. There are no digits and no peer, so
  // their targets are left out rather than reported as zero.
  ASSERT_EQ(symbolTargets.size(), 4u);
  EXPECT_THAT(symbolTargets[3].name, HasSubstr("symbols"));
  EXPECT_DOUBLE_EQ(symbolTargets[3].value, 85.0);
  EXPECT_FALSE(symbolTargets[3].met);
  // No targets without a normal style (nor for read inks).
  r.styles = {"held-out cursive", "file"};
  EXPECT_TRUE(CheckTargets(r).empty());
}

TEST_F(TinyModel, EvalCommandReportsAndWritesItsFiles) {
  ScratchDir dir;
  test::WriteFile(dir.File("inks.jsonl"), ToJsonLine(test::CrossInk()) + "\n" + ToJsonLine(test::SquareInk()) + "\n");
  const CliResult ok = RunCli({"eval", "--model", Model(), "--inks", dir.File("inks.jsonl"), "--json",
                               dir.File("out.json"), "--chart", dir.File("out.svg")});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_THAT(ok.out, HasSubstr("file                gb1"));
  const nlohmann::json j = nlohmann::json::parse(test::ReadFile(dir.File("out.json")));
  // 十 is right and 口 is not, so one of two. Inks read from a file are all reported under the style
  // "file".
  EXPECT_DOUBLE_EQ(j["totals"]["file"]["top1"].get<double>(), 50.0);
  EXPECT_EQ(test::ReadFile(dir.File("out.svg")).rfind("<svg", 0), 0u);

  // Exit code 2 stands for an option value that is not known, 3 for a file that cannot be opened.
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } errors[] = {
      {{"eval", "--model", "/nonexistent.orvo", "--inks", dir.File("inks.jsonl")}, 3},
      {{"eval", "--model", Model(), "--styles", "messy"}, 2},
      {{"eval", "--model", Model(), "--groups", "kanji"}, 2},
      {{"eval", "--model", Model(), "--sets", "training"}, 2},
      {{"eval", "--model", Model(), "--inks", dir.File("missing.jsonl")}, 3},
  };
  for (const auto& e : errors) {
    const CliResult r = RunCli(e.args);
    // args[3] is the option that tells the cases apart, so every row needs at least four
    // arguments.
    EXPECT_EQ(r.exitCode, e.exitCode) << e.args[3] << ": " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
}  // namespace orvo::tools
