// Recognition with scores. OrvoCharacterRecognize answers with codes only;
// this runs the same stages as the driver (ink preparation, coarse and fine
// matching, fusion) to obtain the fused score of every candidate, and checks
// that its codes agree with the library's answer, in the same order.
#ifndef ORVO_TOOLS_COMMON_SCORED_RECOGNITION_H
#define ORVO_TOOLS_COMMON_SCORED_RECOGNITION_H

#include <cstdint>
#include <vector>

#include "orvo.h"

namespace orvo::tools {

struct ScoredCandidate {
  uint16_t code;  // lead + 256 * trail
  int32_t score;  // fused score, larger is better
};

struct ScoredAnswer {
  // The library's candidates, best first.
  std::vector<ScoredCandidate> candidates;
  // False when the stages could not be rerun or disagreed with the library's
  // answer; the scores are then 0 and only the codes count.
  bool scored = false;
};

// Recognizes `ink` (terminated library ink words) with the loaded model.
ScoredAnswer RecognizeWithScores(const std::vector<OrvoInkPoint>& ink, int rangeMask);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_SCORED_RECOGNITION_H
