// Time of one recognition of the slowest inks the interface accepts: a
// single stroke (or many short ones) of up to 32767 entries cycling corners,
// wandering at random, circling or spiralling. Per shape: the whole
// OrvoCharacterRecognize over a composed full-size model, and its two ink
// stages alone (thinning plus normalization; segment building).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "core/types.h"
#include "fine/segment_record.h"
#include "orvo.h"
#include "support/hostile_inks.h"
#include "support/model_image_builder.h"

namespace {

using orvo::InkPoint;
using orvo::test::HostileShape;
using orvo::test::kHostileShapes;

std::vector<InkPoint> InkOf(const benchmark::State& state) {
  return orvo::test::HostileInk(kHostileShapes[state.range(0)], static_cast<int>(state.range(1)), 1);
}

void Label(benchmark::State& state) {
  state.SetLabel(orvo::test::ShapeName(kHostileShapes[state.range(0)]));
}

void BM_HostileRecognize(benchmark::State& state) {
  static const std::unique_ptr<orvo::test::AlignedImage> image = [] {
    auto built = std::make_unique<orvo::test::AlignedImage>(orvo::test::ModelImageBuilder().Build());
    OrvoInitCharacterRecognition(built->data(), kModelInMemory);
    return built;
  }();
  const std::vector<InkPoint> ink = InkOf(state);
  uint16_t codes[11];
  for (auto _ : state) benchmark::DoNotOptimize(OrvoCharacterRecognize(ink.data(), codes, kRangeAll));
  Label(state);
}

void BM_HostilePrepare(benchmark::State& state) {
  const std::vector<InkPoint> ink = InkOf(state);
  for (auto _ : state) {
    InkPoint* working = nullptr;
    orvo::PrepareInk(ink.data(), &working);
    benchmark::DoNotOptimize(working);
    orvo::Release(working);
  }
  Label(state);
}

void BM_HostileSegments(benchmark::State& state) {
  std::vector<InkPoint> ink = InkOf(state);
  InkPoint* working = nullptr;
  orvo::PrepareInk(ink.data(), &working);
  size_t n = 0;
  while (!orvo::IsInkEnd(working[n])) ++n;
  const std::vector<InkPoint> grid(working, working + n + 1);
  orvo::Release(working);
  std::vector<InkPoint> scratch;
  orvo::SegmentSet set;
  for (auto _ : state) {
    state.PauseTiming();
    scratch = grid;
    state.ResumeTiming();
    benchmark::DoNotOptimize(orvo::BuildSegmentSet(&set, 0, scratch.data()));
  }
  Label(state);
}

// Every shape at the longest accepted ink, and a quarter of it to show how
// time grows with length.
void Shapes(benchmark::internal::Benchmark* b) {
  for (int shape = 0; shape < static_cast<int>(sizeof(kHostileShapes) / sizeof(kHostileShapes[0])); ++shape) {
    for (int entries : {8192, 32767}) b->Args({shape, entries});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_HostileRecognize)->Apply(Shapes);
BENCHMARK(BM_HostilePrepare)->Apply(Shapes);
BENCHMARK(BM_HostileSegments)->Apply(Shapes);

}  // namespace
