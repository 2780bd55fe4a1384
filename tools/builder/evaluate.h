// Measures a model on labelled inks (the measuring core of
// common/measurement.h) in forked worker processes, and synthesizes those
// inks the same way.
#ifndef ORVO_TOOLS_BUILDER_EVALUATE_H
#define ORVO_TOOLS_BUILDER_EVALUATE_H

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "builder/sample_features.h"
#include "common/measurement.h"
#include "data/repertoire.h"

namespace orvo::tools {

// Synthesizes the inks of a recipe (as MakeSamples would) in `workers`
// processes.
std::vector<LabelledInk> MakeInks(const std::vector<const RepertoireEntry*>& entries,
                                  const SampleRecipe& recipe, int workers);

struct ModelAccuracy {
  Tally all;
  std::array<Tally, kGroupCount> groups{};
  // Inks whose first answer was wrong: the ink's code and the code answered
  // first (0 for no answer).
  std::vector<std::pair<uint16_t, uint16_t>> misses;
};

// A model in memory (`image`, kept until the call returns) or, when `image`
// is null, the file at `path`. Every ink is recognized with all six groups.
// Throws std::runtime_error when the model does not load.
ModelAccuracy EvaluateModel(const uint8_t* image, const std::string& path,
                            const std::vector<LabelledInk>& inks, int workers,
                            const std::string& progressLabel, bool quiet);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_EVALUATE_H
