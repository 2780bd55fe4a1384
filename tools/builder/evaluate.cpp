/*
 * Spreads the synthesis and the recognition of inks over worker processes and rebuilds their
 * results in the calling process. Each job takes a contiguous run of the input and returns its
 * results as one byte string of raw structs, which the parent copies back out in the same layout.
 * The inks MakeInks returns have the form EvaluateModel takes. EvaluateModel loads the model
 * before the workers start, so that the forks inherit it, and unloads it whether the jobs succeed
 * or throw.
 */
#include "builder/evaluate.h"

#include <cstring>
#include <stdexcept>

#include "builder/process_pool.h"
#include "builder/progress.h"
#include "synth/synth.h"

namespace orvo::tools {

namespace {

constexpr int kInksPerJob = 64;
// The bits add up to 0x6F; 0x10 is not among them.
constexpr uint32_t kAllGroupsMask = 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40;

int GroupIndex(Group g) { return static_cast<int>(g); }

}  // namespace

std::vector<LabelledInk> MakeInks(const std::vector<const RepertoireEntry*>& entries,
                                  const SampleRecipe& recipe, int workers) {
  constexpr int kClassesPerJob = 16;
  // Rounded up, so 33 entries make 3 jobs, the last with a single entry.
  const int jobs = static_cast<int>((entries.size() + kClassesPerJob - 1) / kClassesPerJob);
  std::vector<std::string> parts = RunJobs(jobs, workers, [&](int job) {
    std::string out;
    const size_t first = static_cast<size_t>(job) * kClassesPerJob;
    const size_t last = std::min(entries.size(), first + kClassesPerJob);
    for (size_t e = first; e < last; ++e) {
      const int count = recipe.SamplesOf(*entries[e]);
      for (int i = 0; i < count; ++i) {
        const SynthParams& params = recipe.ParamsOf(*entries[e], i);
        // Scales the recipe's starting index to this entry's own sample count, so that recipes
        // with adjoining ranges stay apart when count is a multiple of perClass. With perClass
        // 100, firstIndex 100 and a count of 300, indices run from 300 to 599, just after the 0 to
        // 299 of a recipe starting at 0. The job number plays no part in the seed.
        const int index = recipe.firstIndex * (count / recipe.perClass) + i;
        const Ink ink =
            SynthesizeEntry(*entries[e], params, SampleSeed(recipe.seed, entries[e]->slot, index), recipe.skeletons);
        const std::vector<OrvoInkPoint> words = ToInkWords(ink);
        // Each record is this header, the position in entries and the number of points, followed
        // by the points themselves.
        const uint32_t header[2] = {static_cast<uint32_t>(e), static_cast<uint32_t>(words.size())};
        out.append(reinterpret_cast<const char*>(header), sizeof header);
        out.append(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(OrvoInkPoint));
      }
    }
    return out;
  });
  std::vector<LabelledInk> inks;
  for (const std::string& part : parts) {
    size_t pos = 0;
    // 8 is the size of the header. The header's point count gives the distance to the next record,
    // so reader and writer must change together.
    while (pos + 8 <= part.size()) {
      uint32_t header[2];
      std::memcpy(header, part.data() + pos, sizeof header);
      pos += sizeof header;
      const RepertoireEntry& entry = *entries[header[0]];
      LabelledInk ink;
      ink.words.resize(header[1]);
      std::memcpy(ink.words.data(), part.data() + pos, header[1] * sizeof(OrvoInkPoint));
      // The labels come from the parent's own entries, so the workers need to send only the
      // position and the points.
      ink.label = entry.utf8;
      ink.code = entry.code;
      ink.classIndex = entry.classIndex;
      ink.group = entry.group;
      pos += header[1] * sizeof(OrvoInkPoint);
      inks.push_back(std::move(ink));
    }
  }
  return inks;
}

ModelAccuracy EvaluateModel(const uint8_t* image, const std::string& path,
                       const std::vector<LabelledInk>& inks, int workers,
                       const std::string& progressLabel, bool quiet) {
  const int loaded = image != nullptr
                         ? OrvoInitCharacterRecognition(image, kModelInMemory)
                         : OrvoInitCharacterRecognition(path.c_str(), kModelFile);
  // Thrown before any job starts.
  if (loaded != 1) throw std::runtime_error("the model did not load");
  const int jobs = static_cast<int>((inks.size() + kInksPerJob - 1) / kInksPerJob);
  Progress progress(progressLabel, jobs, quiet);
  std::vector<std::string> parts;
  try {
    parts = RunJobs(
        jobs, workers,
        [&](int job) {
          // The measurements, byte for byte (the workers are forks of this
          // process).
          std::string out;
          const size_t first = static_cast<size_t>(job) * kInksPerJob;
          const size_t last = std::min(inks.size(), first + kInksPerJob);
          for (size_t k = first; k < last; ++k) {
            const InkMeasurement m = MeasureInk(inks[k], kAllGroupsMask);
            out.append(reinterpret_cast<const char*>(&m), sizeof m);
          }
          return out;
        },
        &progress);
  } catch (...) {
    // The model is unloaded here as well, before the exception goes on to the caller.
    OrvoExitCharacterRecognition();
    throw;
  }
  OrvoExitCharacterRecognition();
  progress.Finish();
  ModelAccuracy acc;
  // Runs on across the parts, so that record k belongs to inks[k]. This needs the parts in job
  // order and exactly one record per ink: record 2 of job 3 is ink 3 * 64 + 2 = 194.
  size_t k = 0;
  for (const std::string& part : parts)
    for (size_t pos = 0; pos + sizeof(InkMeasurement) <= part.size(); pos += sizeof(InkMeasurement), ++k) {
      InkMeasurement m;
      std::memcpy(&m, part.data() + pos, sizeof m);
      if (!m.top1) acc.misses.emplace_back(inks[k].code, m.First());
      acc.all.Add(m);
      acc.groups[static_cast<size_t>(GroupIndex(inks[k].group))].Add(m);
    }
  return acc;
}

}  // namespace orvo::tools
