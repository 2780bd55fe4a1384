// End-to-end speed of OrvoCharacterRecognize with a full-size model: a fixed
// set of synthetic inks (normal style, test distortion setting, seed 20261218)
// of the GB1 characters and of the digits, letters and symbols, recognized
// one after the other under the range masks hosts use most.
//
// The model is $ORVO_MODEL, else models/default.orvo of the source tree
// (scripts/build-default-model builds it); the stroke data come from
// $ORVO_DATA_DIR or the source tree's .cache (scripts/fetch-data). Without
// either the benchmarks report an error and measure nothing.
//
// Reported per benchmark: the time per character (the benchmark's own
// iteration is one character) and the kernel set the library chose.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "coarse/coarse_match.h"
#include "common/ink.h"
#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "core/model_image.h"
#include "core/recognition.h"
#include "fine/fine_match.h"
#include "fine/segment_record.h"
#include "core/cpu_features.h"
#include "data/repertoire.h"
#include "orvo.h"
#include "synth/synth.h"

namespace {

constexpr uint64_t kSeed = 20261218;

struct Fixture {
  bool ok = false;
  std::string error;
  std::vector<std::vector<OrvoInkPoint>> chinese;  // GB1, 2 inks per 5th character
  std::vector<std::vector<OrvoInkPoint>> latin;    // digits, letters, symbols, 4 inks each
};

std::string ModelPath() {
  if (const char* env = std::getenv("ORVO_MODEL"); env != nullptr && *env != '\0') return env;
  return std::string(ORVO_SOURCE_DIR) + "/models/default.orvo";
}

Fixture Load() {
  Fixture f;
  using namespace orvo::tools;
  try {
    const DataPaths paths = DataPaths::Default();
    if (!DataAvailable(paths)) {
      f.error = "stroke data missing (run scripts/fetch-data)";
      return f;
    }
    const Repertoire rep = LoadRepertoire(paths);
    const SynthParams params = TestParamsFor(Style::kNormal);
    for (const RepertoireEntry& e : rep.entries) {
      const bool chinese = e.group == Group::kGb1;
      const bool latin = e.group == Group::kDigits || e.group == Group::kUpper ||
                         e.group == Group::kLower || e.group == Group::kSymbols;
      if (chinese && e.slot % 5 == 0) {
        for (int k = 0; k < 2; ++k)
          f.chinese.push_back(ToInkWords(SynthesizeEntry(e, params, SampleSeed(kSeed, e.slot, k))));
      } else if (latin) {
        for (int k = 0; k < 4; ++k)
          f.latin.push_back(ToInkWords(SynthesizeEntry(e, params, SampleSeed(kSeed, e.slot, k))));
      }
    }
  } catch (const std::exception& e) {
    f.error = e.what();
    return f;
  }
  const std::string model = ModelPath();
  if (OrvoInitCharacterRecognition(model.c_str(), kModelFile) == 0) {
    f.error = "model did not load: " + model + " (run scripts/build-default-model)";
    return f;
  }
  f.ok = true;
  return f;
}

const Fixture& Inks() {
  static const Fixture fixture = Load();
  return fixture;
}

// Which kernels a run uses: those the processor offers, the portable ones
// alone, or those of an x86-64 processor without AVX2 (SSE2 where a stage
// has them, else portable).
enum class Kernels { kFastest, kPortable, kWithoutAvx2 };

void UseKernels(Kernels kernels) {
  orvo::g_portableKernelsOnly = kernels == Kernels::kPortable;
  orvo::g_avx2KernelsOff = kernels == Kernels::kWithoutAvx2;
}

void Recognize(benchmark::State& state, bool chinese, int mask, Kernels kernels) {
  const Fixture& f = Inks();
  if (!f.ok) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  UseKernels(kernels);
  state.SetLabel(orvo::ActiveKernelName());
  const auto& inks = chinese ? f.chinese : f.latin;
  size_t next = 0;
  uint16_t codes[11];
  int64_t answers = 0;
  for (auto _ : state) {
    answers += OrvoCharacterRecognize(inks[next].data(), codes, mask);
    benchmark::DoNotOptimize(codes);
    if (++next == inks.size()) next = 0;
  }
  UseKernels(Kernels::kFastest);
  state.counters["inks"] = static_cast<double>(inks.size());
  state.counters["answers"] = benchmark::Counter(static_cast<double>(answers), benchmark::Counter::kAvgIterations);
}

void BM_RecognizeGb1_Chinese(benchmark::State& state) {
  Recognize(state, true, kRangeGb1 | kRangeGb2, Kernels::kFastest);
}
void BM_RecognizeGb1_All(benchmark::State& state) { Recognize(state, true, kRangeAll, Kernels::kFastest); }
void BM_RecognizeLatin_All(benchmark::State& state) { Recognize(state, false, kRangeAll, Kernels::kFastest); }
void BM_RecognizeGb1_All_Portable(benchmark::State& state) { Recognize(state, true, kRangeAll, Kernels::kPortable); }
void BM_RecognizeLatin_All_Portable(benchmark::State& state) {
  Recognize(state, false, kRangeAll, Kernels::kPortable);
}
void BM_RecognizeGb1_All_WithoutAvx2(benchmark::State& state) {
  Recognize(state, true, kRangeAll, Kernels::kWithoutAvx2);
}
void BM_RecognizeLatin_All_WithoutAvx2(benchmark::State& state) {
  Recognize(state, false, kRangeAll, Kernels::kWithoutAvx2);
}

// One pass over the first kPassInks Chinese inks per iteration: the unit that
// scripts/bench-instructions counts under callgrind.
constexpr size_t kPassInks = 300;
void BM_RecognizePass(benchmark::State& state) {
  const Fixture& f = Inks();
  if (!f.ok) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  UseKernels(std::getenv("ORVO_PORTABLE_KERNELS") != nullptr ? Kernels::kPortable
             : std::getenv("ORVO_WITHOUT_AVX2") != nullptr    ? Kernels::kWithoutAvx2
                                                               : Kernels::kFastest);
  state.SetLabel(orvo::ActiveKernelName());
  uint16_t codes[11];
  for (auto _ : state) {
    for (size_t k = 0; k < kPassInks && k < f.chinese.size(); ++k) {
      OrvoCharacterRecognize(f.chinese[k].data(), codes, kRangeAll);
      benchmark::DoNotOptimize(codes);
    }
  }
  UseKernels(Kernels::kFastest);
  state.counters["inks"] = static_cast<double>(kPassInks);
}

// The two stages apart, over the same GB1 inks prepared once: the coarse
// stage alone, and the fine stage alone over each ink's coarse candidates
// (so its tables and records stay in the caches from one ink to the next;
// the end-to-end time less both tells what the stages cost each other).
struct PreparedInks {
  std::vector<std::vector<OrvoInkPoint>> prepared;
  std::vector<orvo::Ranking> rankings;
};

const PreparedInks& Prepared() {
  static const PreparedInks p = [] {
    PreparedInks q;
    const Fixture& f = Inks();
    if (!f.ok) return q;
    for (const auto& ink : f.chinese) {
      orvo::InkPoint* working = nullptr;
      if (!orvo::PrepareInk(ink.data(), &working)) continue;
      size_t size = 0;
      while (!(working[size].x == -1 && working[size].y == -1)) ++size;
      q.prepared.emplace_back(working, working + size + 1);
      orvo::Release(working);
      orvo::Ranking ranking;
      std::vector<OrvoInkPoint> copy = q.prepared.back();
      orvo::RankPreparedInk(orvo::g_coarseBank, orvo::g_fineBank, copy.data(), kRangeAll,
                            orvo::kCandidateCapacity, &ranking);
      q.rankings.push_back(ranking);
    }
    return q;
  }();
  return p;
}

enum class StagePart { kCoarse, kFine, kSegments };

void Stage(benchmark::State& state, StagePart part) {
  const Fixture& f = Inks();
  if (!f.ok) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  const PreparedInks& p = Prepared();
  state.SetLabel(orvo::ActiveKernelName());
  std::vector<OrvoInkPoint> working;
  orvo::Ranking ranking;
  size_t next = 0;
  for (auto _ : state) {
    working = p.prepared[next];
    if (part == StagePart::kSegments) {
      orvo::SegmentSet set;
      benchmark::DoNotOptimize(orvo::BuildSegmentSet(&set, 0, working.data()));
    } else if (part == StagePart::kFine) {
      ranking.fineCount = orvo::FineMatch(orvo::g_fineBank, working.data(), ranking.fineClasses,
                                          ranking.fineDistances, orvo::kCandidateCapacity,
                                          p.rankings[next].coarseClasses, kRangeAll);
    } else {
      ranking.coarseCount = orvo::MatchCoarse(orvo::g_coarseBank, working.data(), ranking.coarseClasses,
                                              ranking.coarseDistances, orvo::kCandidateCapacity, kRangeAll);
    }
    benchmark::DoNotOptimize(ranking);
    if (++next == p.prepared.size()) next = 0;
  }
}
void BM_StageGb1_Coarse(benchmark::State& state) { Stage(state, StagePart::kCoarse); }
void BM_StageGb1_Fine(benchmark::State& state) { Stage(state, StagePart::kFine); }
// The fine stage's first step alone: the sample's segments.
void BM_StageGb1_FineSegments(benchmark::State& state) { Stage(state, StagePart::kSegments); }
BENCHMARK(BM_StageGb1_Coarse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageGb1_Fine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageGb1_FineSegments)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_RecognizeGb1_Chinese)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecognizeGb1_All)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecognizeLatin_All)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecognizeGb1_All_Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecognizeLatin_All_Portable)->Unit(benchmark::kMicrosecond);
#if defined(__x86_64__)
BENCHMARK(BM_RecognizeGb1_All_WithoutAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecognizeLatin_All_WithoutAvx2)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_RecognizePass)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
