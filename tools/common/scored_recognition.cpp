#include "common/scored_recognition.h"

#include "coarse/coarse_match.h"
#include "core/alloc.h"
#include "core/fusion.h"
#include "core/model_image.h"
#include "core/recognize.h"
#include "core/types.h"
#include "fine/fine_match.h"

namespace orvo::tools {

ScoredAnswer RecognizeWithScores(const std::vector<OrvoInkPoint>& ink, int rangeMask) {
  ScoredAnswer answer;
  uint16_t codes[11] = {};
  const int count = OrvoCharacterRecognize(ink.data(), codes, rangeMask);
  for (int i = 0; i < count; ++i) answer.candidates.push_back({codes[i], 0});
  if (!ModelLoaded()) return answer;

  InkPoint* working = nullptr;
  if (!PrepareInk(ink.data(), &working)) return answer;
  ClassIndex coarseClasses[kCandidateCapacity + 1];
  int32_t coarseDistances[kCandidateCapacity + 1];
  const int coarseCount = MatchCoarse(g_coarseBank, working, coarseClasses, coarseDistances,
                                      kCandidateCapacity, static_cast<uint32_t>(rangeMask));
  coarseClasses[coarseCount] = kNoClass;
  ClassIndex fineClasses[kCandidateCapacity + 1];
  int32_t fineDistances[kCandidateCapacity + 1];
  const int fineCount = FineMatch(g_fineBank, working, fineClasses, fineDistances,
                                  kCandidateCapacity, coarseClasses,
                                  static_cast<uint32_t>(rangeMask));
  Release(working);
  CharCode fusedCodes[10];
  int32_t fusedScores[10];
  const int fused = FuseCandidates(fusedCodes, fusedScores, coarseCount, coarseClasses,
                                   coarseDistances, fineCount, fineClasses, fineDistances);
  if (fused != count) return answer;
  for (int i = 0; i < count; ++i)
    if (fusedCodes[i] != codes[i]) return answer;
  for (int i = 0; i < count; ++i) answer.candidates[i].score = fusedScores[i];
  answer.scored = true;
  return answer;
}

}  // namespace orvo::tools
