// Recognition with scores. OrvoCharacterRecognize answers with codes only;
// this runs the library's own recognition with the loaded model and keeps the
// fused score of every candidate as well.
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
  // False when no model is loaded or the ink was refused (too long, no
  // memory); there are then no candidates.
  bool scored = false;
};

// Recognizes `ink` (terminated library ink words) with the loaded model.
ScoredAnswer RecognizeWithScores(const std::vector<OrvoInkPoint>& ink, int rangeMask);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_SCORED_RECOGNITION_H
