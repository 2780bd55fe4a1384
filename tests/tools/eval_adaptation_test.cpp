// The adaptation measurement: writers keep their style for every character
// and sample, and the protocol over the tiny composed model (十 and 口 are
// every ink's coarse candidates, 十 alone has a fine prototype, 人 has no
// template at all) teaches what is misread and measures it afresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_harness.h"
#include "common/gbk.h"
#include "common/session.h"
#include "core/class_code_table.h"
#include "eval/adaptation_eval.h"

namespace orvo::tools {
namespace {

using ::testing::HasSubstr;
using test::ScratchDir;

RepertoireEntry Entry(const std::string& text, int slot, Group group,
                      std::vector<std::vector<std::array<double, 2>>> strokes) {
  RepertoireEntry e;
  e.slot = slot;
  e.group = group;
  e.utf8 = text;
  e.code = *Utf8ToCode(text);
  e.classIndex = LookupClassIndex(e.code);
  e.skeletons.push_back({std::move(strokes), "test"});
  return e;
}

Repertoire TinyRepertoire() {
  Repertoire rep;
  rep.entries.push_back(Entry("十", 97, Group::kGb1, {{{0.1, 0.5}, {0.9, 0.5}}, {{0.5, 0.1}, {0.5, 0.9}}}));
  rep.entries.push_back(Entry("口", 98, Group::kGb1,
                              {{{0.2, 0.2}, {0.2, 0.8}}, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}}, {{0.2, 0.8}, {0.8, 0.8}}}));
  rep.entries.push_back(Entry("人", 99, Group::kGb1, {{{0.5, 0.1}, {0.45, 0.5}, {0.1, 0.9}}, {{0.48, 0.45}, {0.9, 0.9}}}));
  return rep;
}

bool SameInk(const Ink& a, const Ink& b) {
  if (a.strokes.size() != b.strokes.size()) return false;
  for (size_t s = 0; s < a.strokes.size(); ++s) {
    if (a.strokes[s].size() != b.strokes[s].size()) return false;
    for (size_t k = 0; k < a.strokes[s].size(); ++k)
      if (a.strokes[s][k].x != b.strokes[s][k].x || a.strokes[s][k].y != b.strokes[s][k].y) return false;
  }
  return true;
}

TEST(Writers, KeepTheirStyleAndHabitsAcrossSamples) {
  const Repertoire rep = TinyRepertoire();
  const RepertoireEntry& cross = rep.entries[0];
  const WriterStyle a = MakeWriter(Style::kNormal, 5, 0), b = MakeWriter(Style::kNormal, 5, 1);
  EXPECT_EQ(MakeWriter(Style::kNormal, 5, 0).seed, a.seed);
  EXPECT_NE(a.rotation, b.rotation);
  EXPECT_EQ(a.params.swapProbability, 0) << "swaps are habits, not chance";
  EXPECT_EQ(a.params.joinProbability, 0);

  // One writer's skeleton of a character is the same every time; samples
  // differ, and repeat for the same sample number.
  const Skeleton s = WriterSkeleton(a, cross);
  EXPECT_EQ(WriterSkeleton(a, cross).strokes, s.strokes);
  EXPECT_NE(WriterSkeleton(b, cross).strokes, s.strokes);
  EXPECT_TRUE(SameInk(WriteSample(a, cross, 3), WriteSample(a, cross, 3)));
  EXPECT_FALSE(SameInk(WriteSample(a, cross, 3), WriteSample(a, cross, 4)));
  EXPECT_EQ(WriteSample(a, cross, 0).label, "十");

  // Habits at their extremes: a swapped pair keeps both strokes, a join
  // leaves one stroke fewer; without slant the points stay where they were.
  struct Case {
    double swapRate, joinRate;
    size_t strokes;
    bool firstIsVertical;
  };
  for (const Case& c : {Case{0, 0, 2, false}, Case{1, 0, 2, true}, Case{0, 1, 1, false}}) {
    WriterStyle w = a;
    w.rotation = w.shear = w.aspect = 0;
    w.swapRate = c.swapRate;
    w.joinRate = c.joinRate;
    const Skeleton k = WriterSkeleton(w, cross);
    ASSERT_EQ(k.strokes.size(), c.strokes);
    const auto& first = k.strokes[0];
    EXPECT_EQ(first.front()[0] == first.back()[0], c.firstIsVertical);
    if (c.joinRate > 0) {
      EXPECT_EQ(first.size(), 4u);
      EXPECT_DOUBLE_EQ(first[2][1], 0.1);
    }
  }
}

TEST(AdaptationEval, TeachesTheMisreadCharactersAndMeasuresThemAfresh) {
  ScratchDir dir;
  test::WriteTestModel(dir.File("tiny.orvo"));
  Session session;
  std::string error;
  ASSERT_TRUE(session.LoadModel(dir.File("tiny.orvo"), &error)) << error;
  const Repertoire rep = TinyRepertoire();
  AdaptOptions o;
  o.writers = 3;
  o.charsPerGroup = 5;    // only 十 has a prototype
  o.unknownPerGroup = 5;  // 口 and 人
  o.folder = dir.File("");
  const AdaptResult r = EvaluateAdaptation(rep, {Group::kGb1}, {LookupClassIndex(*Utf8ToCode("十"))}, o);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.writers, 3);
  const AdaptTally& t = r.total;
  EXPECT_EQ(t.characters, 9);
  // 口 loses to 十's prototype and 人 is not even a coarse candidate: both
  // are taught by every writer, 十 never.
  EXPECT_EQ(t.taught, 6);
  EXPECT_EQ(t.unknown, 6);
  EXPECT_EQ(t.taughtNotCoarse, 3);
  EXPECT_GE(t.stored, 6);
  EXPECT_LE(t.taughtSamples, 6 * o.teachLimit);
  EXPECT_EQ(t.taughtFresh, 6 * o.freshSamples);
  EXPECT_EQ(t.taughtBefore, 0);
  EXPECT_EQ(t.taughtAfter, t.taughtFresh);
  EXPECT_EQ(t.notCoarseAfter, t.notCoarseFresh);
  EXPECT_EQ(t.untaughtFresh, 3 * o.freshSamples);
  size_t files = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "the writers' stores are removed";

  const std::string table = AdaptTextTable(r, o);
  EXPECT_THAT(table, HasSubstr("adaptation: 3 writers (normal)"));
  EXPECT_THAT(table, HasSubstr("taught characters the model does not know: 100.00 % first after"));
  const nlohmann::json j = AdaptJson(r, o);
  EXPECT_EQ(j["all"]["taught"], 6);
  EXPECT_EQ(j["groups"]["gb1"]["taught_top1_after"], 100.0);
}

}  // namespace
}  // namespace orvo::tools
