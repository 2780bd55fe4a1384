// Measures a model on labelled inks through the library's exported
// recognition (top-1, top-10) and its coarse stage (is the true class among
// the coarse candidates), in forked worker processes.
#ifndef ORVO_TOOLS_BUILDER_EVALUATE_H
#define ORVO_TOOLS_BUILDER_EVALUATE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/sample_features.h"
#include "data/repertoire.h"
#include "orvo.h"

namespace orvo::tools {

struct LabelledInk {
  const RepertoireEntry* entry;
  std::vector<OrvoInkPoint> words;
};

// Synthesizes the inks of a recipe (as MakeSamples would) in `workers`
// processes.
std::vector<LabelledInk> MakeInks(const std::vector<const RepertoireEntry*>& entries,
                                  const SampleRecipe& recipe, int workers);

struct StageTally {
  int64_t samples = 0;
  int64_t top1 = 0;
  int64_t top10 = 0;
  int64_t coarse = 0;      // true class among the coarse candidates
  int64_t coarseTop1 = 0;  // true class first among the coarse candidates
  int64_t fineTop1 = 0;    // true class first in the fine stage's ranking
};

struct ModelAccuracy {
  StageTally all;
  std::array<StageTally, kGroupCount> groups{};
  // Inks whose first answer was wrong: the ink's entry and the code answered
  // first (0 for no answer).
  std::vector<std::pair<const RepertoireEntry*, uint16_t>> misses;
};

// A model in memory (`image`, kept until the call returns) or, when `image`
// is null, the file at `path`. Every ink is recognized with all six groups.
// Throws std::runtime_error when the model does not load.
ModelAccuracy EvaluateModel(const uint8_t* image, const std::string& path,
                       const std::vector<LabelledInk>& inks, int workers,
                       const std::string& progressLabel, bool quiet);

double Rate(int64_t part, int64_t whole);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_EVALUATE_H
