// How much teaching helps: simulated writers, each with a persistent
// personal style, write a set of characters; the misread ones are taught
// (up to a few samples each, stopping once a fresh sample comes out first);
// then every character is written afresh and recognized without and with the
// writer's stored samples.
//
// A writer's style stays the same for all of that writer's characters:
//   - a fixed slant, rotation and aspect applied to every skeleton;
//   - habits per character, drawn once from the writer's seed and the
//     character: an adjacent pair of strokes written in swapped order, a
//     stroke run into the next without lifting the pen, and (for characters
//     with several written forms) always the same form, taken from the
//     held-out skeleton sources where the character has them;
//   - the sample-to-sample variation of the held-out distortion setting
//     (which training never uses) with half its global rotation, shear and
//     aspect spread; the random swaps and joins are replaced by the habits.
#ifndef ORVO_TOOLS_EVAL_ADAPTATION_EVAL_H
#define ORVO_TOOLS_EVAL_ADAPTATION_EVAL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/repertoire.h"
#include "eval/evaluator.h"
#include "synth/synth.h"

namespace orvo::tools {

struct WriterStyle {
  int index = 0;
  Style base = Style::kNormal;
  uint64_t seed = 0;
  double rotation = 0;  // degrees, about the box centre
  double shear = 0;     // x += shear * (y - 0.5)
  double aspect = 0;    // x scale exp(+aspect), y scale exp(-aspect)
  double swapRate = 0;  // chance that a character has a swapped stroke pair
  double joinRate = 0;  // chance that a character has a joined stroke pair
  SynthParams params;   // sample-to-sample variation
};

// Writer `index` of a run: base style `base`, everything else drawn from
// the run's seed and the index.
WriterStyle MakeWriter(Style base, uint64_t runSeed, int index);

// The writer's skeleton of `entry`: the writer's form, habits and slant.
Skeleton WriterSkeleton(const WriterStyle& writer, const RepertoireEntry& entry);

// Sample `sample` (0, 1, ...) of `entry` written by the writer, labelled.
Ink WriteSample(const WriterStyle& writer, const RepertoireEntry& entry, int sample);

struct AdaptOptions {
  int writers = 6;
  std::vector<Style> styles = {Style::kNormal};  // writer w writes in styles[w % size]
  int charsPerGroup = 20;     // per writer, among the classes the model knows
  int unknownPerGroup = 0;    // per writer, among classes the model has no prototype of
  int teachLimit = 3;         // taught samples per misread character at most
  int freshSamples = 2;       // fresh samples per character for the measurement
  RangeChoice range = RangeChoice::kGroup;
  uint64_t seed = 1;
  std::string folder;         // where the writers' stores are kept (removed afterwards)
};

// Counts of one group (or of all groups).
struct AdaptTally {
  int64_t characters = 0;       // characters written
  int64_t taught = 0;           // misread at first and taught
  int64_t taughtNotCoarse = 0;  // of those, not even a coarse candidate at first
  int64_t unknown = 0;          // of the taught, classes the model has no prototype of
  int64_t taughtSamples = 0;    // teaching calls made
  int64_t stored = 0;           // samples the library stored
  double teachMicros = 0;       // summed time of the teaching calls
  // Fresh samples recognized before (without the stored samples) and after.
  int64_t taughtFresh = 0, taughtBefore = 0, taughtAfter = 0;
  int64_t notCoarseFresh = 0, notCoarseAfter = 0;
  int64_t unknownFresh = 0, unknownAfter = 0;
  int64_t untaughtFresh = 0, untaughtBefore = 0, untaughtAfter = 0;
  void Add(const AdaptTally& other);
};

struct AdaptResult {
  std::map<Group, AdaptTally> groups;
  AdaptTally total;
  int writers = 0;
  std::string error;  // set when the stores could not be opened
};

// Runs the protocol with the loaded model over `rep`'s entries of `groups`;
// `knownClasses` are the class indices the model has prototypes for.
AdaptResult EvaluateAdaptation(const Repertoire& rep, const std::vector<Group>& groups,
                               const std::vector<int16_t>& knownClasses, const AdaptOptions& options);

std::string AdaptTextTable(const AdaptResult& result, const AdaptOptions& options);
nlohmann::json AdaptJson(const AdaptResult& result, const AdaptOptions& options);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_EVAL_ADAPTATION_EVAL_H
