// Candidate fusion: scores of single distances, the worked ranking, the cut
// at ten answers, fine-only classes, distances that could divide by zero or
// overflow, and the answer against a sort of the whole working set.
#include "core/fusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/class_code_table.h"

namespace orvo {
namespace {

struct List {
  std::vector<ClassIndex> classes;
  std::vector<int32_t> distances;
};

struct Fused {
  std::vector<CharCode> codes;
  std::vector<int32_t> scores;
};

Fused Fuse(const List& coarse, const List& fine) {
  CharCode codes[kMaxAnswers + 1];
  int32_t scores[kMaxAnswers + 1];
  codes[kMaxAnswers] = 0xBEEF;
  scores[kMaxAnswers] = -7;
  const int count = FuseCandidates(codes, scores, static_cast<int>(coarse.classes.size()),
                                   coarse.classes.data(), coarse.distances.data(),
                                   static_cast<int>(fine.classes.size()), fine.classes.data(),
                                   fine.distances.data());
  EXPECT_EQ(codes[kMaxAnswers], 0xBEEF) << "wrote past ten codes";
  EXPECT_EQ(scores[kMaxAnswers], -7) << "wrote past ten scores";
  return {std::vector<CharCode>(codes, codes + count), std::vector<int32_t>(scores, scores + count)};
}

std::vector<CharCode> Codes(const std::vector<ClassIndex>& classes) {
  std::vector<CharCode> codes;
  for (ClassIndex c : classes) codes.push_back(LookupCharCode(c));
  return codes;
}

TEST(FusionScores, SampleValues) {
  struct Case {
    int32_t distance, coarse, fine;
  };
  const Case cases[] = {
      {1, 53687091, -1},   {100, 536870, -1},    {1000, 53687, 1342175},
      {3000, 17895, 149125}, {5000, 10737, -1},  {89101, 602, 168},
      {0, 53687091, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(CoarseScore(c.distance), c.coarse);
    if (c.fine >= 0) {
      EXPECT_EQ(FineScore(c.distance), c.fine);
    }
  }
  // Costs below any valid matching saturate instead of overflowing.
  EXPECT_EQ(FineScore(0), 0x7FFFFFFF);
  EXPECT_EQ(FineScore(1), 0x7FFFFFFF);
}

TEST(Fusion, WorkedExample) {
  const Fused f = Fuse({{9, 5, 7}, {50, 100, 100}}, {{7}, {1000}});
  EXPECT_EQ(f.codes, Codes({7, 9, 5}));
  EXPECT_EQ(f.scores, (std::vector<int32_t>{1879045, 1073741, 536870}));
}

TEST(Fusion, CoarseOnlyKeepsCoarseOrderAndTiesShareAScore) {
  const Fused f = Fuse({{3, 1, 4, 2}, {10, 20, 40, 41}}, {});
  ASSERT_EQ(f.codes.size(), 4u);
  EXPECT_EQ(f.codes[0], LookupCharCode(3));
  EXPECT_EQ(f.codes[1], LookupCharCode(1));
  // 53687091 / 20000 and 53687091 / 20001 both truncate to 2684.
  const Fused tie = Fuse({{6, 8}, {20000, 20001}}, {});
  EXPECT_EQ(tie.scores[0], tie.scores[1]);
  EXPECT_EQ(f.scores, (std::vector<int32_t>{5368709, 2684354, 1342177, 1309441}));
}

TEST(Fusion, FineLeaderOvertakesCoarseLeaders) {
  // Fine 1000 alone beats any coarse distance above 40.
  const Fused f = Fuse({{1, 2, 3}, {41, 50, 3000}}, {{3}, {1000}});
  EXPECT_EQ(f.codes, Codes({3, 1, 2}));
}

TEST(Fusion, AnswerIsCutAtTen) {
  for (int n : {3, 10, 37, 100}) {
    SCOPED_TRACE(n);
    List coarse;
    for (int k = 0; k < n; ++k) {
      coarse.classes.push_back(static_cast<ClassIndex>(100 + k));
      coarse.distances.push_back(10 + k);
    }
    const Fused f = Fuse(coarse, {});
    const size_t expected = n < 10 ? static_cast<size_t>(n) : 10u;
    ASSERT_EQ(f.codes.size(), expected);
    for (size_t k = 0; k < expected; ++k) EXPECT_EQ(f.codes[k], LookupCharCode(static_cast<ClassIndex>(100 + k)));
  }
  EXPECT_TRUE(Fuse({}, {}).codes.empty());
}

TEST(Fusion, FineClassesTheCoarseListLacksAreAppended) {
  const Fused f = Fuse({{1}, {5000}}, {{2, 1}, {1000, 3000}});
  EXPECT_EQ(f.codes, Codes({2, 1}));
  EXPECT_EQ(f.scores, (std::vector<int32_t>{1342175, 10737 + 149125}));
}

TEST(Fusion, ZeroCoarseDistanceScoresTheScale) {
  const Fused f = Fuse({{4}, {0}}, {{4}, {1000}});
  EXPECT_EQ(f.scores, (std::vector<int32_t>{53687091 + 1342175}));
}

TEST(Fusion, DuplicateCoarseClassGetsTheFineScoreTwice) {
  const Fused f = Fuse({{5, 5}, {100, 100}}, {{5}, {1000}});
  EXPECT_EQ(f.codes, Codes({5, 5}));
  EXPECT_EQ(f.scores[0], 536870 + 1342175);
  EXPECT_EQ(f.scores[1], 536870 + 1342175);
}

// The answer against its definition: the whole working set (coarse entries
// in list order, then the fine classes the coarse list lacks) sorted by
// std::sort on the score alone, so that even the order among tied scores is
// the same. Random lists of the driver's kind (fine classes drawn from the
// coarse list) and of any kind, with distances far apart, large enough that
// truncated scores coincide often, and tied only from the tenth place on.
TEST(Fusion, EqualsSortingTheWholeWorkingSet) {
  std::mt19937 rng(11);
  struct Scored {
    uint16_t cls;
    int32_t score;
  };
  for (int round = 0; round < 400; ++round) {
    const bool crowded = round % 3 == 0;
    const int coarseCount = static_cast<int>(rng() % 101);
    const int fineCount = round % 5 == 1 ? 0 : static_cast<int>(rng() % 101);
    List coarse, fine;
    // Some rounds tie only from the tenth place on: nine leaders apart, the
    // rest on three distances.
    const bool tiedCut = round % 5 == 1;
    for (int k = 0; k < coarseCount; ++k) {
      coarse.classes.push_back(static_cast<ClassIndex>(rng() % (crowded ? 150 : 10836)));
      const int32_t d = crowded ? 30000 + static_cast<int32_t>(rng() % 400)
                        : tiedCut ? (k % 11 == 5 ? 10 + k / 11 : 50 + static_cast<int32_t>(rng() % 3))
                                  : static_cast<int32_t>(rng() % 12023);
      coarse.distances.push_back(d);
    }
    for (int j = 0; j < fineCount; ++j) {
      const bool fromCoarse = coarseCount > 0 && round % 2 == 0;
      fine.classes.push_back(fromCoarse ? coarse.classes[rng() % coarseCount] : static_cast<ClassIndex>(rng() % 150));
      fine.distances.push_back(crowded ? 60000 + static_cast<int32_t>(rng() % 400) : 1000 + static_cast<int32_t>(rng() % 9000));
    }
    std::vector<Scored> working;
    for (int k = 0; k < coarseCount; ++k) {
      int64_t score = CoarseScore(coarse.distances[k]);
      for (int j = 0; j < fineCount; ++j) {
        if (fine.classes[j] == coarse.classes[k]) {
          score += FineScore(fine.distances[j]);
          break;
        }
      }
      working.push_back({static_cast<uint16_t>(coarse.classes[k]), static_cast<int32_t>(score)});
    }
    for (int j = 0; j < fineCount; ++j) {
      bool inCoarse = false;
      for (ClassIndex c : coarse.classes) inCoarse = inCoarse || c == fine.classes[j];
      if (!inCoarse) working.push_back({static_cast<uint16_t>(fine.classes[j]), FineScore(fine.distances[j])});
    }
    std::sort(working.begin(), working.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    Fused want;
    for (size_t i = 0; i < working.size() && i < static_cast<size_t>(kMaxAnswers); ++i) {
      want.codes.push_back(LookupCharCode(static_cast<ClassIndex>(working[i].cls)));
      want.scores.push_back(working[i].score);
    }
    const Fused got = Fuse(coarse, fine);
    ASSERT_EQ(got.codes, want.codes) << "round " << round;
    ASSERT_EQ(got.scores, want.scores) << "round " << round;
  }
}

}  // namespace
}  // namespace orvo
