// Choosing the fine prototypes: per class, a greedy ranking of its training
// samples as prototypes (each next one the sample that most lowers the
// class's capped elastic distances, so the chosen ones cover the segment
// counts that occur), and one budget for all classes, spent where the next
// prototype gains the most per byte.
#ifndef ORVO_TOOLS_BUILDER_FINE_PROTOTYPES_H
#define ORVO_TOOLS_BUILDER_FINE_PROTOTYPES_H

#include <cstdint>
#include <vector>

namespace orvo::tools {

inline constexpr int32_t kNoMatch = INT32_MAX;

// True when the fine matcher compares a prototype of m points with a sample
// of n points: it skips the prototype when |m - n| > min(m, n, 10).
bool LengthRuleMatches(int m, int n);

// distances[p * count + s]: the elastic distance of sample s to sample p used
// as prototype, kNoMatch when the pair is never compared. A sample costs
// min(best distance to a chosen prototype, cap), and cap while none matches.
struct PrototypeStep {
  int sample;   // the prototype chosen at this step
  double gain;  // how much it lowered the summed cost
};
// Up to maxSteps steps, gains non-increasing; stops when nothing gains.
std::vector<PrototypeStep> RankPrototypes(const std::vector<int32_t>& distances, int count,
                                          int32_t cap, int maxSteps);

// The pairwise matrix above for packed SegmentRecords, with the library's
// ElasticDistance (uses the library's module scratch: one caller at a time).
std::vector<int32_t> PairwiseElastic(const std::vector<const uint8_t*>& records);

// One possible prototype of a class and what it would buy.
struct PrototypeOffer {
  double gain;
  int bytes;
};
// offers[c] are class c's prototypes in ranked order (each usable only after
// the ones before it). Returns how many of each class to take so that their
// bytes stay within `budget`: first one for every class, then the rest; in
// each round the best gain per byte first (ties: the lower class first).
std::vector<int> AllocateBudget(const std::vector<std::vector<PrototypeOffer>>& offers, int64_t budget);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_FINE_PROTOTYPES_H
