// Candidate fusion.
#include "core/fusion.h"

#include <algorithm>

#include "core/class_code_table.h"

namespace orvo {
namespace {

struct ScoredClass {
  uint16_t cls;
  int32_t score;
};

constexpr int64_t kScoreCeiling = 0x7FFFFFFF;

int32_t Saturate(int64_t score) {
  return static_cast<int32_t>(score > kScoreCeiling ? kScoreCeiling : score);
}

int ClampCount(int count) {
  if (count < 0) return 0;
  return count > kCandidateCapacity ? kCandidateCapacity : count;
}

}  // namespace

int32_t CoarseScore(int32_t distance) { return kScoreScale / (distance < 1 ? 1 : distance); }

int32_t FineScore(int32_t distance) {
  const int32_t f = distance < 1 ? 1 : distance;
  // (kScoreScale / f) * kFineWeight: below 2^31 for f >= 1000; formed in 64
  // bits so that an out-of-range cost saturates rather than wraps.
  return Saturate(static_cast<int64_t>(kScoreScale / f) * kFineWeight / f);
}

int FuseCandidates(CharCode* codes, int32_t* scores, int coarseCount,
                   const ClassIndex* coarseClasses, const int32_t* coarseDistances,
                   int fineCount, const ClassIndex* fineClasses, const int32_t* fineDistances) {
  coarseCount = ClampCount(coarseCount);
  fineCount = ClampCount(fineCount);
  ScoredClass working[2 * kCandidateCapacity];
  int entries = 0;

  for (int k = 0; k < coarseCount; ++k) {
    const uint16_t cls = static_cast<uint16_t>(coarseClasses[k]);
    int64_t score = CoarseScore(coarseDistances[k]);
    for (int j = 0; j < fineCount; ++j) {
      if (static_cast<uint16_t>(fineClasses[j]) == cls) {
        score += FineScore(fineDistances[j]);
        break;
      }
    }
    working[entries++] = {cls, Saturate(score)};
  }
  for (int j = 0; j < fineCount; ++j) {
    const uint16_t cls = static_cast<uint16_t>(fineClasses[j]);
    bool inCoarse = false;
    for (int k = 0; k < coarseCount && !inCoarse; ++k) {
      inCoarse = static_cast<uint16_t>(coarseClasses[k]) == cls;
    }
    if (!inCoarse) working[entries++] = {cls, FineScore(fineDistances[j])};
  }

  std::sort(working, working + entries,
            [](const ScoredClass& a, const ScoredClass& b) { return a.score > b.score; });

  const int answers = entries < kMaxAnswers ? entries : kMaxAnswers;
  for (int i = 0; i < answers; ++i) {
    codes[i] = LookupCharCode(static_cast<ClassIndex>(working[i].cls));
    scores[i] = working[i].score;
  }
  return answers;
}

}  // namespace orvo
