// Characters that are the same written shape once the recognizer has
// normalized their size away: the case pairs Ｃｃ, Ｏｏ, Ｓｓ, Ｖｖ, Ｗｗ, Ｘｘ,
// Ｚｚ, with the ring ０ and 。 beside Ｏｏ, and the upright bar ｌ, Ｉ, １.
// No recognizer can tell them apart from the ink alone, so the evaluation
// reports digit and letter accuracy also with them counted as one.
#ifndef ORVO_TOOLS_EVAL_CASE_PAIRS_H
#define ORVO_TOOLS_EVAL_CASE_PAIRS_H

#include <cstdint>

namespace orvo::tools {

// True when the two codes are equal or of the same shape group above.
bool SameWrittenShape(uint16_t a, uint16_t b);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_EVAL_CASE_PAIRS_H
