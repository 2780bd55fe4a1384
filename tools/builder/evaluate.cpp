#include "builder/evaluate.h"

#include <cstring>
#include <stdexcept>

#include "builder/process_pool.h"
#include "builder/progress.h"
#include "core/fusion.h"
#include "core/recognition.h"
#include "synth/synth.h"

namespace orvo::tools {

namespace {

constexpr int kInksPerJob = 64;
constexpr uint32_t kAllGroupsMask = 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40;

int GroupIndex(Group g) { return static_cast<int>(g); }

}  // namespace

double Rate(int64_t part, int64_t whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

std::vector<LabelledInk> MakeInks(const std::vector<const RepertoireEntry*>& entries,
                                  const SampleRecipe& recipe, int workers) {
  constexpr int kClassesPerJob = 16;
  const int jobs = static_cast<int>((entries.size() + kClassesPerJob - 1) / kClassesPerJob);
  std::vector<std::string> parts = RunJobs(jobs, workers, [&](int job) {
    std::string out;
    const size_t first = static_cast<size_t>(job) * kClassesPerJob;
    const size_t last = std::min(entries.size(), first + kClassesPerJob);
    for (size_t e = first; e < last; ++e) {
      const int count = recipe.SamplesOf(*entries[e]);
      for (int i = 0; i < count; ++i) {
        const SynthParams& params = recipe.params[static_cast<size_t>(i) % recipe.params.size()];
        const int index = recipe.firstIndex * (count / recipe.perClass) + i;
        const Ink ink =
            SynthesizeEntry(*entries[e], params, SampleSeed(recipe.seed, entries[e]->slot, index), recipe.skeletons);
        const std::vector<OrvoInkPoint> words = ToInkWords(ink);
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
    while (pos + 8 <= part.size()) {
      uint32_t header[2];
      std::memcpy(header, part.data() + pos, sizeof header);
      pos += sizeof header;
      LabelledInk ink{entries[header[0]], std::vector<OrvoInkPoint>(header[1])};
      std::memcpy(ink.words.data(), part.data() + pos, header[1] * sizeof(OrvoInkPoint));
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
  if (loaded != 1) throw std::runtime_error("the model did not load");
  const int jobs = static_cast<int>((inks.size() + kInksPerJob - 1) / kInksPerJob);
  Progress progress(progressLabel, jobs, quiet);
  std::vector<std::string> parts;
  try {
    parts = RunJobs(
        jobs, workers,
        [&](int job) {
          // Three bytes per ink: flags (bit 0 top-1, bit 1 top-10, bit 2
          // coarse, bit 3 coarse first, bit 4 fine first) and the first
          // answer's code.
          std::string out;
          const size_t first = static_cast<size_t>(job) * kInksPerJob;
          const size_t last = std::min(inks.size(), first + kInksPerJob);
          for (size_t k = first; k < last; ++k) {
            const LabelledInk& ink = inks[k];
            Ranking ranking;
            CharCode codes[kMaxAnswers + 1] = {0};
            int32_t scores[kMaxAnswers];
            const int count = RecognizeWithModel(ink.words.data(), kAllGroupsMask, &ranking, codes, scores);
            uint8_t flags = 0;
            for (int i = 0; i < count; ++i)
              if (codes[i] == ink.entry->code) flags |= static_cast<uint8_t>(i == 0 ? 3 : 2);
            for (int i = 0; i < ranking.coarseCount; ++i)
              if (ranking.coarseClasses[i] == ink.entry->classIndex) flags |= static_cast<uint8_t>(i == 0 ? 12 : 4);
            if (ranking.fineCount > 0 && ranking.fineClasses[0] == ink.entry->classIndex) flags |= 16;
            out.push_back(static_cast<char>(flags));
            out.push_back(static_cast<char>(codes[0] & 0xFF));
            out.push_back(static_cast<char>(codes[0] >> 8));
          }
          return out;
        },
        &progress);
  } catch (...) {
    OrvoExitCharacterRecognition();
    throw;
  }
  OrvoExitCharacterRecognition();
  progress.Finish();
  ModelAccuracy acc;
  size_t k = 0;
  for (const std::string& part : parts)
    for (size_t pos = 0; pos + 3 <= part.size(); pos += 3) {
      const uint8_t flags = static_cast<uint8_t>(part[pos]);
      const uint16_t first = static_cast<uint16_t>(static_cast<uint8_t>(part[pos + 1]) |
                                                   (static_cast<uint8_t>(part[pos + 2]) << 8));
      if ((flags & 1) == 0) acc.misses.emplace_back(inks[k].entry, first);
      StageTally& g = acc.groups[static_cast<size_t>(GroupIndex(inks[k].entry->group))];
      for (StageTally* t : {&acc.all, &g}) {
        ++t->samples;
        t->top1 += flags & 1;
        t->top10 += (flags >> 1) & 1;
        t->coarse += (flags >> 2) & 1;
        t->coarseTop1 += (flags >> 3) & 1;
        t->fineTop1 += (flags >> 4) & 1;
      }
      ++k;
    }
  return acc;
}

}  // namespace orvo::tools
