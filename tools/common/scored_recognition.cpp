/*
 * Runs one recognition with the loaded model and pairs each returned code with its score, in the
 * order received.
 */
#include "common/scored_recognition.h"

#include "core/fusion.h"
#include "core/recognition.h"

namespace orvo::tools {

ScoredAnswer RecognizeWithScores(const std::vector<OrvoInkPoint>& ink, int rangeMask) {
  ScoredAnswer answer;
  Ranking ranking;
  CharCode codes[kMaxAnswers + 1];
  int32_t scores[kMaxAnswers];
  const int count =
      RecognizeWithModel(ink.data(), static_cast<uint32_t>(rangeMask), &ranking, codes, scores);
  // Only a negative count leaves `scored` false; a count of 0 is a completed recognition without
  // candidates.
  if (count < 0) return answer;
  for (int i = 0; i < count; ++i) answer.candidates.push_back({codes[i], scores[i]});
  answer.scored = true;
  return answer;
}

}  // namespace orvo::tools
