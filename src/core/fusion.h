// Candidate fusion: the coarse and the fine ranking turned into scores,
// added per class, sorted, and the best ten classes written as codes.
#ifndef ORVO_CORE_FUSION_H
#define ORVO_CORE_FUSION_H

#include <cstdint>

#include "core/types.h"

namespace orvo {

// 0x03333333, the whole part of 2^28 / 5. The coarse score of a squared
// feature distance d is kScoreScale / d.
inline constexpr int32_t kScoreScale = 53687091;
// The fine score of an average matching cost f is
// ((kScoreScale / f) * kFineWeight) / f: it falls with the square of f.
inline constexpr int32_t kFineWeight = 25000;

// The most codes the fusion writes.
inline constexpr int kMaxAnswers = 10;

// Coarse score of a squared feature distance; a distance below 1 counts as 1.
int32_t CoarseScore(int32_t distance);
// Fine score of an average matching cost; a cost below 1 counts as 1. For
// costs of at least 1000 (every valid matching) the product stays below
// 1,342,175,000; smaller costs saturate at INT32_MAX instead of overflowing.
int32_t FineScore(int32_t distance);

// Writes the codes of the best min(entries, 10) classes to `codes` and their
// scores to `scores` (room for 10 each), best first, and returns how many.
// Every coarse entry scores its coarse score plus the fine score of its class
// when the fine list holds it; fine classes the coarse list lacks follow with
// their fine score alone. Equal scores come out in no defined order. Counts
// above kCandidateCapacity are taken as kCandidateCapacity; sums saturate at
// INT32_MAX. Neither list is changed.
int FuseCandidates(CharCode* codes, int32_t* scores, int coarseCount,
                   const ClassIndex* coarseClasses, const int32_t* coarseDistances,
                   int fineCount, const ClassIndex* fineClasses, const int32_t* fineDistances);

}  // namespace orvo

#endif  // ORVO_CORE_FUSION_H
