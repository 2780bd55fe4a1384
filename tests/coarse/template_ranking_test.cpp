// Template ranking against its definition: every template of the selected
// groups streamed in record order through the block rule and the sorted
// insertion. Run with the portable scan and, where the processor has them,
// the vector kernels, over crowded random template sets with many equal
// distances, every group mask and several capacities; and the projection's
// vector kernel against the portable one.
#include "coarse/template_ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "coarse/coarse_match.h"
#include "coarse/projection.h"
#include "core/cpu_features.h"
#include "core/model_layout.h"

namespace orvo {
namespace {

struct Templates {
  std::vector<uint8_t> records;  // 6870 one-block records
  ProjectedFeatures ink;
};

// Templates scattered around the ink so that anywhere from none to all of
// them pass the block limits, with runs of exact copies (equal distances
// in record order), some far outliers, and front-heavy ones whose first
// blocks hold most of their distance (given up early though their totals
// are under a later limit).
Templates Crowded(uint32_t seed) {
  std::mt19937 rng(seed);
  Templates t;
  for (int32_t& v : t.ink.value) v = 255 + static_cast<int32_t>(rng() % 256);
  const int spread = 1 + static_cast<int>(rng() % 24);
  t.records.resize(6870 * kCoarseRecordSize);
  for (int k = 0; k < 6870; ++k) {
    uint8_t* r = t.records.data() + k * kCoarseRecordSize;
    r[0] = static_cast<uint8_t>(k & 0xFF);
    r[1] = static_cast<uint8_t>(k >> 8);
    r[2] = 1;
    if (k > 0 && rng() % 5 == 0) {
      std::copy(r - kCoarseRecordSize + 3, r, r + 3);  // same features as the record before
      continue;
    }
    const bool far = rng() % 50 == 0;
    const bool frontHeavy = rng() % 8 == 0;
    for (int d = 0; d < 64; ++d) {
      const int reach = frontHeavy ? (d < 8 ? 3 * spread : 0) : spread;
      const int noise = static_cast<int>(rng() % (2 * reach + 1)) - reach;
      const int w = (t.ink.value[d] - 255) + (far ? 120 : noise);
      r[3 + d] = static_cast<uint8_t>(w < 0 ? 0 : w > 255 ? 255 : w);
    }
  }
  return t;
}

// The definition: stream every selected template through the block rule.
int Streamed(const Templates& t, uint32_t mask, int capacity, std::vector<ClassIndex>* classes,
             std::vector<int32_t>* distances) {
  classes->assign(capacity + 1, kNoClass);
  distances->assign(capacity + 1, -1);
  int count = 0;
  const uint8_t* record = t.records.data();
  for (const CoarseGroup& group : kCoarseGroups) {
    for (int32_t k = 0; k < group.records; ++k, record += kCoarseRecordSize) {
      if ((mask & group.rangeBit) == 0) continue;
      const int32_t d = CoarseDistance(record + kCoarseFeatureOffset, &t.ink);
      if (d < kCoarseReject)
        count = InsertCandidate(CoarseRecordClass(record), d, classes->data(), distances->data(), count, capacity);
    }
  }
  classes->resize(count);
  distances->resize(count);
  return count;
}

// The portable scan, the fastest vector kernels this processor runs, and
// on x86-64 those of a processor without AVX2 (SSE2).
enum class KernelChoice { kPortable, kFastest, kWithoutAvx2 };

class TemplateRanking : public ::testing::TestWithParam<KernelChoice> {
 protected:
  void SetUp() override {
    g_portableKernelsOnly = GetParam() == KernelChoice::kPortable;
    g_avx2KernelsOff = GetParam() == KernelChoice::kWithoutAvx2;
    if (GetParam() == KernelChoice::kFastest && !UseAvx2Kernels() && !UseSse2Kernels() && !UseNeonKernels())
      GTEST_SKIP() << "no vector kernels here";
    if (GetParam() == KernelChoice::kWithoutAvx2 && !UseSse2Kernels()) GTEST_SKIP() << "no SSE2 kernels here";
  }
  void TearDown() override {
    g_portableKernelsOnly = false;
    g_avx2KernelsOff = false;
  }
};

TEST_P(TemplateRanking, EqualsStreamingEveryTemplateThroughTheBlockRule) {
  const uint32_t masks[] = {0x6F, 0x20, 0x40, 0x60, 0x0F, 0x01, 0x08, 0x2A, 0x45, 0x00};
  const int capacities[] = {100, 37, 1};
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    const Templates t = Crowded(seed);
    InkValueBytes ink;
    MakeInkValueBytes(&t.ink, &ink);
    for (uint32_t mask : masks) {
      for (int capacity : capacities) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " mask " << mask << " capacity " << capacity);
        std::vector<ClassIndex> wantClasses;
        std::vector<int32_t> wantDistances;
        const int want = Streamed(t, mask, capacity, &wantClasses, &wantDistances);
        std::vector<ClassIndex> classes(capacity + 1, kNoClass);
        std::vector<int32_t> distances(capacity + 1, -1);
        const int count = RankTemplates(t.records.data(), &ink, mask, classes.data(), distances.data(), capacity);
        ASSERT_EQ(count, want);
        classes.resize(count);
        distances.resize(count);
        ASSERT_EQ(classes, wantClasses);
        ASSERT_EQ(distances, wantDistances);
      }
    }
  }
}

TEST_P(TemplateRanking, ProjectionEqualsThePortableKernel) {
  std::mt19937 rng(99);
  std::vector<uint8_t> matrix(2 * 64 * 1024);
  for (int round = 0; round < 40; ++round) {
    // Extreme weights in some rounds, so the clamp at both ends is reached.
    for (size_t k = 0; k < matrix.size(); k += 2) {
      const int16_t w = round % 4 == 0 ? static_cast<int16_t>(rng() % 2 ? 32767 : -32768)
                                       : static_cast<int16_t>(static_cast<int>(rng() % 4001) - 2000);
      matrix[k] = static_cast<uint8_t>(w & 0xFF);
      matrix[k + 1] = static_cast<uint8_t>((w >> 8) & 0xFF);
    }
    PeripheralFeatures features{};
    const int density = 1 + round % 8;
    for (int16_t& c : features.count) c = rng() % 16 < static_cast<uint32_t>(density) ? static_cast<int16_t>(rng() % 17) : 0;
    ProjectedFeatures want;
    ProjectedFeatures got;
    ProjectFeaturesPortable(matrix.data(), &features, &want);
    ProjectFeatures(matrix.data(), &features, &got);
    for (int o = 0; o < kProjectedCount; ++o) ASSERT_EQ(got.value[o], want.value[o]) << "round " << round << " value " << o;
  }
}

#if defined(ORVO_HAVE_AVX2_KERNELS) || defined(ORVO_HAVE_SSE2_KERNELS) || defined(ORVO_HAVE_NEON_KERNELS)
// The vector kernel sets this processor runs, by name.
struct KernelSet : VectorKernels {
  const char* name;
};

std::vector<KernelSet> RunnableKernelSets() {
  std::vector<KernelSet> sets;
#if defined(ORVO_HAVE_AVX2_KERNELS)
  if (DetectedCpu().avx2) sets.push_back({kAvx2Kernels, "avx2"});
#endif
#if defined(ORVO_HAVE_SSE2_KERNELS)
  if (DetectedCpu().sse2) sets.push_back({kSse2Kernels, "sse2"});
#endif
#if defined(ORVO_HAVE_NEON_KERNELS)
  if (DetectedCpu().neon) sets.push_back({kNeonKernels, "neon"});
#endif
  return sets;
}

// Template bytes whose sum of squares against `ink` over every dimension
// but `skip` is exactly `total` (greedy squares, each difference at most
// 127, signs alternating with the room the byte range leaves).
void RecordWithTotal(const InkValueBytes& ink, int32_t total, int skip, uint8_t* record) {
  int32_t left = total;
  for (int d = 0; d < kProjectedCount; ++d) {
    if (d == skip) continue;
    int step = 0;
    while (step < 127 && (step + 1) * (step + 1) <= left) ++step;
    left -= step * step;
    const int v = ink.byte[d];
    record[kCoarseFeatureOffset + d] = static_cast<uint8_t>(v + step <= 255 && (d % 2 == 0 || v < step) ? v + step : v - step);
  }
}

// The totals kernel keeps every total at most kTotalsExactAtMost exactly
// and every larger one above it: near the bound, with differences beyond
// 127 (capped inside the kernel), and for run lengths that leave a partial
// group of 16 or are shorter than one.
TEST(TemplateTotals, ExactUpToTheirBoundAndAboveItOtherwise) {
  const std::vector<KernelSet> sets = RunnableKernelSets();
  if (sets.empty()) GTEST_SKIP() << "no vector kernels here";
  for (const KernelSet& set : sets) {
    SCOPED_TRACE(set.name);
    const auto totals = set.totals;
    std::mt19937 rng(7);
    const int32_t nearBound[] = {0, kSurelyPassing, kSurelyPassing + 1, kTotalsExactAtMost - 1, kTotalsExactAtMost,
                                 kTotalsExactAtMost + 1, 32768, 200000};
    for (int round = 0; round < 30; ++round) {
      ProjectedFeatures projected;
      for (int32_t& v : projected.value) v = 255 + static_cast<int32_t>(rng() % 256);
      InkValueBytes ink;
      MakeInkValueBytes(&projected, &ink);
      const int32_t count = round % 10 == 0 ? 5 : 16 + static_cast<int32_t>(rng() % 40);
      std::vector<uint8_t> records(count * kCoarseRecordSize);
      for (int32_t k = 0; k < count; ++k) {
        uint8_t* r = records.data() + k * kCoarseRecordSize;
        const int kind = static_cast<int>(rng() % 5);
        if (kind == 0) {
          RecordWithTotal(ink, nearBound[rng() % 8], -1, r);
        } else if (kind == 1) {
          // One difference past 127 whose square, taken negatively, would
          // bring the rest's total down below the bound.
          const int big = 128 + static_cast<int>(rng() % 128);
          const int at = static_cast<int>(rng() % kProjectedCount);
          RecordWithTotal(ink, big * big + static_cast<int32_t>(rng() % kTotalsExactAtMost), at, r);
          const int v = ink.byte[at];
          const int w = v >= big ? v - big : v + big <= 255 ? v + big : 255 * (v < 128);
          r[kCoarseFeatureOffset + at] = static_cast<uint8_t>(w);
        } else {
          const int spread = kind == 2 ? 12 : kind == 3 ? 40 : 255;
          for (int d = 0; d < kProjectedCount; ++d) {
            const int w = ink.byte[d] + static_cast<int>(rng() % (2 * spread + 1)) - spread;
            r[kCoarseFeatureOffset + d] = static_cast<uint8_t>(w < 0 ? 0 : w > 255 ? 255 : w);
          }
        }
      }
      std::vector<uint16_t> out(count);
      totals(records.data(), count, &ink, out.data());
      for (int32_t k = 0; k < count; ++k) {
        const int32_t want = TemplateTotal(records.data() + k * kCoarseRecordSize, &ink);
        if (want <= kTotalsExactAtMost) {
          ASSERT_EQ(out[k], want) << "round " << round << " template " << k;
        } else {
          ASSERT_GT(out[k], kTotalsExactAtMost) << "round " << round << " template " << k << " total " << want;
        }
      }
    }
  }
}

// The counts under the levels and the index lists, which bound the lists
// the ranking draws (and the room they take), are exact: entries at, just
// under and just over each level, the rejected mark, and the longest
// padded run.
TEST(TemplateLevels, CountsAndIndicesAreExact) {
  const std::vector<KernelSet> sets = RunnableKernelSets();
  if (sets.empty()) GTEST_SKIP() << "no vector kernels here";
  std::mt19937 rng(5);
  for (int round = 0; round < 30; ++round) {
    const int32_t padded = round == 0 ? 6880 : 16 * (1 + static_cast<int32_t>(rng() % 430));
    uint16_t levels[kCountLevels];
    for (uint16_t& level : levels) level = static_cast<uint16_t>(1 + rng() % 16000);
    std::sort(levels, levels + kCountLevels);
    if (round % 3 == 0) levels[kCountLevels - 1] = 0xFFFE;
    std::vector<uint16_t> dist(padded);
    for (uint16_t& d : dist) {
      const uint32_t kind = rng() % 4;
      d = kind == 0   ? kTemplateRejected
          : kind == 1 ? static_cast<uint16_t>(levels[rng() % kCountLevels] + static_cast<int>(rng() % 3) - 1)
                      : static_cast<uint16_t>(rng() % 17000);
    }
    for (const KernelSet& set : sets) {
      SCOPED_TRACE(testing::Message() << set.name << " round " << round);
      int32_t counts[kCountLevels];
      set.countAtMostLevels(dist.data(), padded, levels, counts);
      for (int j = 0; j < kCountLevels; ++j) {
        const int32_t want =
            static_cast<int32_t>(std::count_if(dist.begin(), dist.end(), [&](uint16_t d) { return d <= levels[j]; }));
        ASSERT_EQ(counts[j], want) << "level " << levels[j];
        std::vector<int16_t> got(padded);
        const int32_t n = set.indicesAtMost(dist.data(), padded, levels[j], got.data());
        ASSERT_EQ(n, want) << "level " << levels[j];
        for (int32_t k = 0, t = 0; t < padded; ++t) {
          if (dist[t] > levels[j]) continue;
          ASSERT_EQ(got[k++], t) << "level " << levels[j];
        }
      }
    }
  }
}

// The block-rule kernels, over a run and over listed records (in any order,
// repeated), give TemplateDistance for every length, whole groups of lanes
// or not: templates near every block limit, given up in any block or not.
TEST(TemplateDistances, EqualTheBlockRule) {
  const std::vector<KernelSet> sets = RunnableKernelSets();
  if (sets.empty()) GTEST_SKIP() << "no vector kernels here";
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    ProjectedFeatures projected;
    for (int32_t& v : projected.value) v = 255 + static_cast<int32_t>(rng() % 256);
    InkValueBytes ink;
    MakeInkValueBytes(&projected, &ink);
    const int32_t count = 1 + static_cast<int32_t>(rng() % 45);
    std::vector<uint8_t> records(count * kCoarseRecordSize);
    for (int32_t k = 0; k < count; ++k) {
      uint8_t* r = records.data() + k * kCoarseRecordSize;
      if (rng() % 2 == 0) {
        // The whole distance in block b, one under, at or one over its
        // limit (greedy squares over its eight dimensions).
        const int b = static_cast<int>(rng() % kCoarseBlocks);
        int32_t left = kCoarseBlockLimit[b] - 1 + static_cast<int32_t>(rng() % 3);
        for (int d = 0; d < kProjectedCount; ++d) {
          int step = 0;
          if (d / 8 == b)
            while (step < 127 && (step + 1) * (step + 1) <= left) ++step;
          left -= step * step;
          const int v = ink.byte[d];
          r[kCoarseFeatureOffset + d] = static_cast<uint8_t>(v + step <= 255 ? v + step : v - step);
        }
      } else {
        const int spread = 4 + static_cast<int>(rng() % 40);
        for (int d = 0; d < kProjectedCount; ++d) {
          const int w = ink.byte[d] + static_cast<int>(rng() % (2 * spread + 1)) - spread;
          r[kCoarseFeatureOffset + d] = static_cast<uint8_t>(w < 0 ? 0 : w > 255 ? 255 : w);
        }
      }
    }
    std::vector<int16_t> index(count + 3);
    for (int16_t& i : index) i = static_cast<int16_t>(rng() % count);
    for (const KernelSet& set : sets) {
      SCOPED_TRACE(testing::Message() << set.name << " round " << round);
      std::vector<uint16_t> out(count + 3, 0x1234);
      set.distances(records.data(), count, &ink, out.data());
      for (int32_t k = 0; k < count; ++k)
        ASSERT_EQ(out[k], TemplateDistance(records.data() + k * kCoarseRecordSize, &ink, kCoarseBlockLimit[7])) << k;
      ASSERT_EQ(out[count], 0x1234) << "written past the count";
      std::fill(out.begin(), out.end(), 0x1234);
      set.recordDistances(records.data(), index.data(), count + 2, &ink, out.data());
      for (int32_t k = 0; k < count + 2; ++k)
        ASSERT_EQ(out[k], TemplateDistance(records.data() + index[k] * kCoarseRecordSize, &ink, kCoarseBlockLimit[7]))
            << k;
      ASSERT_EQ(out[count + 2], 0x1234) << "written past the count";
    }
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Kernels, TemplateRanking,
                         ::testing::Values(KernelChoice::kPortable, KernelChoice::kFastest, KernelChoice::kWithoutAvx2),
                         [](const ::testing::TestParamInfo<KernelChoice>& info) {
                           return std::string(info.param == KernelChoice::kPortable   ? "Portable"
                                              : info.param == KernelChoice::kFastest ? "Vector"
                                                                                     : "WithoutAvx2");
                         });

}  // namespace
}  // namespace orvo
