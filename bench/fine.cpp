// Speed of the fine stage: building the segment set of typical grid inks, and
// the fine search over 100 coarse candidates of a full-size model.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/model_layout.h"
#include "core/types.h"
#include "fine/elastic.h"
#include "fine/fine_match.h"
#include "fine/segment_record.h"
#include "support/model_image_builder.h"

namespace {

using orvo::InkPoint;
using Polyline = std::vector<std::array<int, 2>>;

// A character as strokes of corner points in the 64 x 64 grid.
using Character = std::vector<Polyline>;

// Deterministic small wobble, as a hand gives it.
int Wobble(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  return static_cast<int>((*state >> 16) % 3) - 1;
}

// Ink as the driver hands it over after thinning and normalisation: points
// about 2.5 grid units apart along each stroke.
std::vector<InkPoint> Ink(const Character& character) {
  std::vector<InkPoint> ink;
  uint32_t state = 7;
  for (const Polyline& stroke : character) {
    for (size_t k = 0; k + 1 < stroke.size(); ++k) {
      const int x0 = stroke[k][0], y0 = stroke[k][1], x1 = stroke[k + 1][0], y1 = stroke[k + 1][1];
      const int dx = x1 - x0, dy = y1 - y0;
      const int span = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy) ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
      const int steps = span / 2 + 1;
      for (int s = 0; s < steps; ++s) {
        int x = x0 + dx * s / steps + (s > 0 ? Wobble(&state) : 0);
        int y = y0 + dy * s / steps + (s > 0 ? Wobble(&state) : 0);
        x = x < 0 ? 0 : x > 63 ? 63 : x;
        y = y < 0 ? 0 : y > 63 ? 63 : y;
        ink.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
      }
    }
    ink.push_back({static_cast<int16_t>(stroke.back()[0]), static_cast<int16_t>(stroke.back()[1])});
    ink.push_back(orvo::kPenUp);
  }
  ink.push_back(orvo::kInkEnd);
  return ink;
}

// A cross (2 strokes), a box (3), a box with a cross inside and a base (6),
// and a dense character of 10 strokes with hooks and falling strokes.
const Character kCharacters[] = {
    {{{6, 30}, {58, 28}}, {{32, 4}, {31, 60}}},
    {{{10, 8}, {10, 56}}, {{10, 8}, {54, 8}, {54, 56}}, {{10, 56}, {54, 56}}},
    {{{8, 6}, {8, 58}},
     {{8, 6}, {56, 6}, {56, 58}, {52, 54}},
     {{18, 22}, {46, 22}},
     {{32, 12}, {32, 46}},
     {{16, 40}, {48, 40}},
     {{8, 58}, {56, 58}}},
    {{{20, 2}, {24, 10}},
     {{6, 14}, {58, 14}},
     {{14, 22}, {14, 40}, {50, 40}, {50, 22}, {14, 22}},
     {{32, 14}, {32, 62}, {26, 58}},
     {{14, 31}, {50, 31}},
     {{28, 44}, {10, 60}},
     {{36, 44}, {56, 60}},
     {{4, 50}, {20, 48}},
     {{44, 48}, {60, 52}},
     {{40, 4}, {46, 10}}},
};

void BM_BuildSegmentSet(benchmark::State& state) {
  const std::vector<InkPoint> ink = Ink(kCharacters[state.range(0)]);
  std::vector<InkPoint> scratch = ink;
  orvo::SegmentSet set;
  for (auto _ : state) {
    scratch = ink;  // the build reduces the strokes in place
    benchmark::DoNotOptimize(orvo::BuildSegmentSet(&set, 0, scratch.data()));
  }
  state.counters["segments"] = set.endCount / 2;
  state.counters["points"] = static_cast<double>(ink.size());
}
BENCHMARK(BM_BuildSegmentSet)->DenseRange(0, 3);

// One alignment of two 11-segment sets (22 x 22 points, about 200 cells).
void BM_ElasticDistance(benchmark::State& state) {
  std::vector<InkPoint> ink = Ink(kCharacters[3]);
  orvo::SegmentSet sample;
  orvo::BuildSegmentSet(&sample, 0, ink.data());
  orvo::SegmentSet prototype = sample;
  for (int k = 0; k < prototype.endCount / 2; ++k) {
    prototype.ends[k].x1 = (prototype.ends[k].x1 + 3) % 64;
    prototype.ends[k].y2 = (prototype.ends[k].y2 + 60) % 64;
  }
  for (auto _ : state) benchmark::DoNotOptimize(orvo::ElasticDistance(&prototype, &sample));
  state.counters["points"] = sample.endCount;
}
BENCHMARK(BM_ElasticDistance);

// A full-size model: 100 classes with four prototypes each, every prototype a
// shifted and partly reshaped copy of the sample's segments, with segment
// counts around the sample's (some outside the length rule).
struct FineModel {
  orvo::test::AlignedImage image;
  std::vector<orvo::ClassIndex> coarse;
};

FineModel MakeModel(const orvo::SegmentSet& sample) {
  orvo::test::ModelImageBuilder builder;
  // Fill the area ahead of the candidates with other classes' prototypes, as
  // in a full model, so that the candidates' runs lie spread over it.
  std::vector<orvo::ClassIndex> coarse;
  uint32_t rng = 99;
  const int segments = sample.endCount / 2;
  for (int cls = 0; cls < 3000; ++cls) {
    const bool candidate = cls % 30 == 0;
    for (int p = 0; p < 4; ++p) {
      const int count = segments + static_cast<int>((rng >> 12) % 7) - 3;
      rng = rng * 1664525u + 1013904223u;
      std::vector<std::array<int, 4>> ends;
      for (int k = 0; k < (count < 1 ? 1 : count); ++k) {
        const orvo::SegmentEnds& e = sample.ends[k % segments];
        auto jitter = [&](int v) {
          rng = rng * 1664525u + 1013904223u;
          const int w = v + static_cast<int>((rng >> 16) % 9) - 4;
          return w < 0 ? 0 : w > 63 ? 63 : w;
        };
        ends.push_back({jitter(e.x1), jitter(e.y1), jitter(e.x2), jitter(e.y2)});
      }
      builder.AddFineRecord(builder.PackRecord(static_cast<orvo::ClassIndex>(1410 + cls), ends));
    }
    if (candidate) coarse.push_back(static_cast<orvo::ClassIndex>(1410 + cls));
  }
  coarse.push_back(orvo::kNoClass);
  return FineModel{builder.Build(), coarse};
}

void BM_FineMatch(benchmark::State& state) {
  const std::vector<InkPoint> ink = Ink(kCharacters[state.range(0)]);
  std::vector<InkPoint> scratch = ink;
  orvo::SegmentSet sample;
  orvo::BuildSegmentSet(&sample, 0, scratch.data());
  const FineModel model = MakeModel(sample);
  orvo::TemplateDb bank{};
  bank.data = const_cast<uint8_t*>(model.image.data() + orvo::kFineRecordsOffset);
  bank.table = model.image.data() + orvo::kClassOffsetTableOffset;
  orvo::ClassIndex classes[orvo::kCandidateCapacity + 1];
  int32_t distances[orvo::kCandidateCapacity + 1];
  int found = 0;
  for (auto _ : state) {
    scratch = ink;
    found = orvo::FineMatch(&bank, scratch.data(), classes, distances, orvo::kCandidateCapacity,
                            model.coarse.data(), 0);
    benchmark::DoNotOptimize(found);
  }
  state.counters["segments"] = sample.endCount / 2;
  state.counters["classes"] = found;
}
BENCHMARK(BM_FineMatch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
