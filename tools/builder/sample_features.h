// The training features of synthetic inks, computed by the library's own
// stages (ink preparation, peripheral features, segment set), so that the
// model sees exactly the numbers recognition will compute.
#ifndef ORVO_TOOLS_BUILDER_SAMPLE_FEATURES_H
#define ORVO_TOOLS_BUILDER_SAMPLE_FEATURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/ink.h"
#include "core/model_layout.h"
#include "data/repertoire.h"
#include "synth/synth.h"

namespace orvo::tools {

// Features of many samples, stored flat: sample i has the peripheral counts
// features[i * 1024 .. i * 1024 + 1023] (each 0..16) and the packed
// SegmentRecord records[recordStart[i] .. recordStart[i + 1]).
struct SampleBank {
  std::vector<int32_t> slot;  // the coarse slot of each sample
  std::vector<uint8_t> features;
  std::vector<uint8_t> records;
  std::vector<int64_t> recordStart{0};

  int64_t size() const { return static_cast<int64_t>(slot.size()); }
  const uint8_t* Features(int64_t i) const { return &features[static_cast<size_t>(i) * kFeatureCount]; }
  const uint8_t* Record(int64_t i) const { return &records[static_cast<size_t>(recordStart[static_cast<size_t>(i)])]; }
  int EndCount(int64_t i) const { return Record(i)[2]; }

  // Appends one sample; `record` is a packed SegmentRecord.
  void Add(int32_t sampleSlot, const uint8_t* sampleFeatures, const std::vector<uint8_t>& record);
  // Appends all of `other`.
  void Append(const SampleBank& other);
  // A compact byte form, to pass a bank between processes.
  std::string Serialize() const;
  static SampleBank Deserialize(const std::string& bytes);
};

// Features of one ink, in the host's coordinates, as recognition would see
// it. Returns false when the library refuses the ink (too long).
bool ExtractSample(const Ink& ink, int16_t classIndex, uint8_t features[kFeatureCount],
                   std::vector<uint8_t>* record);

// A real labelled ink to train on, with the repertoire slot of its class.
struct TrainingInk {
  Ink ink;
  int32_t slot = 0;
};

// The features of the inks whose slots are in `slots`, in the order given,
// computed in `workers` processes; `left` counts the inks of other slots and
// those the library refuses.
SampleBank ExtractInkSamples(const std::vector<TrainingInk>& inks, const Repertoire& full,
                             const std::vector<bool>& slots, int workers, int64_t* left);

// How the samples of a run are written: sample i of a slot uses
// params[i mod params.size()] (chineseParams for Chinese classes; see spreadOverSlots) and seed SampleSeed(seed, slot, firstIndex + i).
// Indices of the small groups are spread by smallGroupFactor, so that runs
// with disjoint index ranges stay disjoint.
struct SampleRecipe {
  std::vector<SynthParams> params;
  // The settings of the Chinese classes' samples, in the same way; empty:
  // `params` for them too.
  std::vector<SynthParams> chineseParams;
  uint64_t seed = 1;
  int firstIndex = 0;
  int perClass = 1;
  // Digits, Latin letters and symbols are few and easily confused, and cheap
  // to learn: they get this many times the samples.
  int smallGroupFactor = 1;
  // Which skeletons to write from; model building reads the training ones.
  SkeletonSet skeletons = SkeletonSet::kTraining;
  // Sample i of a slot uses params[(i + slot) mod params.size()] instead, so
  // that a recipe of one sample per class still covers every setting.
  bool spreadOverSlots = false;

  const SynthParams& ParamsOf(const RepertoireEntry& entry, int i) const;

  int SamplesOf(const RepertoireEntry& entry) const;
};

// Synthesizes and extracts the samples of the given entries, in entry order,
// in `workers` processes.
SampleBank MakeSamples(const std::vector<const RepertoireEntry*>& entries, const SampleRecipe& recipe,
                       int workers, const std::string& progressLabel, bool quiet);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_SAMPLE_FEATURES_H
