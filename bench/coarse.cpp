// Speed of the coarse stage over a full-size model image: feature
// computation from a normalized character, the projection, and matching
// against all 6870 templates.
//
// The image is random but shaped like a real one: projection weights that
// spread the projected values over most of their range, and templates
// scattered around the test character's projection at varied distances, so
// that a realistic share survives each early-abandon block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "coarse/coarse_match.h"
#include "coarse/peripheral_features.h"
#include "coarse/projection.h"
#include "core/arith_tables.h"
#include "core/model_layout.h"
#include "core/template_db.h"
#include "support/model_image_builder.h"

namespace {

using orvo::InkPoint;

// A normalized character of eight strokes in the 64 x 64 grid, sampled every
// two or three cells the way the thinned, normalized ink arrives.
std::vector<InkPoint> CharacterInk() {
  const std::vector<std::vector<std::pair<int, int>>> strokes = {
      {{8, 6}, {56, 6}},                                 // top bar
      {{31, 2}, {32, 60}, {28, 57}},                     // hooked vertical
      {{6, 22}, {58, 20}},                               // second bar
      {{30, 24}, {22, 36}, {12, 46}, {3, 52}},           // left-falling
      {{34, 26}, {42, 36}, {52, 46}, {62, 52}},          // right-falling
      {{14, 30}, {17, 38}},                              // dot
      {{46, 30}, {43, 38}},                              // dot
      {{10, 62}, {54, 61}},                              // base
  };
  std::vector<InkPoint> ink;
  for (const auto& stroke : strokes) {
    for (size_t k = 0; k + 1 < stroke.size(); ++k) {
      const auto [x0, y0] = stroke[k];
      const auto [x1, y1] = stroke[k + 1];
      const int steps = (std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 2) / 3;
      for (int s = 0; s < steps; ++s)
        ink.push_back({static_cast<int16_t>(x0 + (x1 - x0) * s / steps),
                       static_cast<int16_t>(y0 + (y1 - y0) * s / steps)});
    }
    ink.push_back({static_cast<int16_t>(stroke.back().first), static_cast<int16_t>(stroke.back().second)});
    ink.push_back(orvo::kPenUp);
  }
  ink.push_back(orvo::kInkEnd);
  return ink;
}

struct Model {
  orvo::test::AlignedImage image;
  orvo::TemplateDb bank{};
  std::vector<InkPoint> ink;
  orvo::PeripheralFeatures features{};
};

Model& TheModel() {
  static Model* model = [] {
    std::mt19937 rng(20261218);
    orvo::test::ModelImageBuilder builder;
    std::uniform_int_distribution<int> weight(-12000, 12000);
    for (int o = 0; o < orvo::kProjectedCount; ++o)
      for (int i = 0; i < orvo::kFeatureCount; ++i)
        builder.SetProjectionWeight(o, i, static_cast<int16_t>(weight(rng)));

    std::vector<InkPoint> ink = CharacterInk();
    orvo::PeripheralFeatures features;
    orvo::ComputePeripheralFeatures(ink.data(), &features);
    // Project with the matrix just made: build once to read it back.
    orvo::test::AlignedImage draft = builder.Build();
    orvo::ProjectedFeatures projected;
    orvo::ProjectFeatures(draft.data() + orvo::kProjectionMatrixOffset, &features, &projected);

    // Each template lies around the character at its own spread: per
    // dimension a uniform offset within +-spread, spread 16..110.
    std::uniform_int_distribution<int> spread(16, 110);
    for (int slot = 0; slot < orvo::kCoarseTemplateCount; ++slot) {
      const int s = spread(rng);
      std::uniform_int_distribution<int> offset(-s, s);
      uint8_t bytes[64];
      for (int d = 0; d < 64; ++d) {
        int b = orvo::CoarseFeatureByte(projected.value[d]) + offset(rng);
        bytes[d] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
      }
      builder.SetCoarseTemplate(slot, orvo::test::DefaultSlotClass(slot), bytes);
    }
    Model* m = new Model{builder.Build(), {}, std::move(ink), features};
    m->bank.data = m->image.data() + orvo::kCoarseRecordsOffset;
    m->bank.table = m->image.data() + orvo::kProjectionMatrixOffset;
    return m;
  }();
  return *model;
}

void BM_ComputePeripheralFeatures(benchmark::State& state) {
  const Model& m = TheModel();
  orvo::PeripheralFeatures features;
  for (auto _ : state) {
    orvo::ComputePeripheralFeatures(m.ink.data(), &features);
    benchmark::DoNotOptimize(features);
  }
  int nonZero = 0;
  for (int16_t c : features.count) nonZero += c != 0;
  state.counters["points"] = static_cast<double>(m.ink.size());
  state.counters["nonzero_features"] = nonZero;
}
BENCHMARK(BM_ComputePeripheralFeatures);

void BM_ProjectFeatures(benchmark::State& state) {
  const Model& m = TheModel();
  orvo::ProjectedFeatures projected;
  for (auto _ : state) {
    orvo::ProjectFeatures(m.bank.table, &m.features, &projected);
    benchmark::DoNotOptimize(projected);
  }
}
BENCHMARK(BM_ProjectFeatures);

// Share of templates that pass each early-abandon block.
void ReportPassRates(benchmark::State& state, const Model& m) {
  orvo::ProjectedFeatures projected;
  orvo::ProjectFeatures(m.bank.table, &m.features, &projected);
  int accepted = 0, pastFirstBlock = 0;
  for (int slot = 0; slot < orvo::kCoarseTemplateCount; ++slot) {
    const uint8_t* bytes = m.bank.data + slot * orvo::kCoarseRecordSize + orvo::kCoarseFeatureOffset;
    int32_t first = 0;
    for (int d = 0; d < 8; ++d) first += orvo::SquareTable[projected.value[d] - bytes[d]];
    pastFirstBlock += first <= orvo::kCoarseBlockLimit[0];
    accepted += orvo::CoarseDistance(bytes, &projected) < orvo::kCoarseReject;
  }
  state.counters["past_block0_pct"] = 100.0 * pastFirstBlock / orvo::kCoarseTemplateCount;
  state.counters["accepted_pct"] = 100.0 * accepted / orvo::kCoarseTemplateCount;
}

void BM_MatchCoarse(benchmark::State& state) {
  const Model& m = TheModel();
  const uint32_t mask = static_cast<uint32_t>(state.range(0));
  orvo::ClassIndex classes[orvo::kCandidateCapacity + 1];
  int32_t distances[orvo::kCandidateCapacity + 1];
  int count = 0;
  for (auto _ : state) {
    count = orvo::MatchCoarse(&m.bank, m.ink.data(), classes, distances, orvo::kCandidateCapacity, mask);
    benchmark::DoNotOptimize(classes);
    benchmark::DoNotOptimize(distances);
  }
  state.counters["candidates"] = count;
  ReportPassRates(state, m);
}
BENCHMARK(BM_MatchCoarse)->Arg(0x6F)->Arg(0x20)->Arg(0x01);

// Matching with the user's coarse records taking part (mask 0x106F, a linked
// store of N records): the templates as above, then the records, each a copy
// of a template's bytes, a third of them under classes without a template.
void BM_MatchCoarseWithUserRecords(benchmark::State& state) {
  const Model& m = TheModel();
  const int records = static_cast<int>(state.range(0));
  std::vector<uint8_t> data;
  for (int r = 0; r < records; ++r) {
    const int slot = (r * 13) % orvo::kCoarseTemplateCount;
    const uint8_t* from = m.bank.data + slot * orvo::kCoarseRecordSize;
    const int cls = r % 3 == 0 ? 9000 + r : orvo::test::DefaultSlotClass(slot);
    data.push_back(static_cast<uint8_t>(cls & 0xFF));
    data.push_back(static_cast<uint8_t>(cls >> 8));
    data.insert(data.end(), from + 2, from + orvo::kCoarseRecordSize);
  }
  orvo::TemplateDb store{};
  store.count = records;
  store.dataSize = static_cast<int32_t>(data.size());
  store.data = data.data();
  orvo::TemplateDb bank = m.bank;
  bank.linkedStore = &store;
  orvo::ClassIndex classes[orvo::kCandidateCapacity + 1];
  int32_t distances[orvo::kCandidateCapacity + 1];
  int count = 0;
  for (auto _ : state) {
    count = orvo::MatchCoarse(&bank, m.ink.data(), classes, distances, orvo::kCandidateCapacity, 0x106F);
    benchmark::DoNotOptimize(classes);
    benchmark::DoNotOptimize(distances);
  }
  state.counters["candidates"] = count;
}
BENCHMARK(BM_MatchCoarseWithUserRecords)->Arg(0)->Arg(100)->Arg(500);

}  // namespace
