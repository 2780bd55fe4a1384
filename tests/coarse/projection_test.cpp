// Projection: the shift rounds toward minus infinity, the clamps hold at the
// exact accumulator bounds, zero features contribute nothing, the matrix is
// read little-endian from any alignment, and the portable kernel gives the
// plain sum for counts of any value.
#include "coarse/projection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "coarse/coarse_record.h"
#include "core/bytes.h"

namespace orvo {
namespace {

constexpr int kRowBytes = 2 * kFeatureCount;

// A matrix (with `misalign` leading bytes) whose row `row` sums to exactly
// `target` over features built alongside it; every other row is zero.
struct MatrixCase {
  std::vector<uint8_t> storage;
  PeripheralFeatures features = {};
  const uint8_t* matrix() const { return storage.data() + misalign; }
  size_t misalign;
};

MatrixCase MakeAccumulator(int row, int32_t target, size_t misalign = 0) {
  MatrixCase s;
  s.misalign = misalign;
  s.storage.assign(misalign + static_cast<size_t>(kProjectedCount) * kRowBytes, 0);
  uint8_t* matrix = s.storage.data() + misalign;
  int64_t rest = target;
  // Spread over odd features, leaving even ones non-zero with zero weight.
  for (int i = 1; rest != 0; i += 2) {
    if (i >= kFeatureCount) ADD_FAILURE() << "target out of reach";
    int16_t count = 16;
    int64_t weight = rest / 16;
    if (weight > 32767) weight = 32767;
    if (weight < -32768) weight = -32768;
    if (weight == 0) {
      count = static_cast<int16_t>(std::abs(rest));
      weight = rest < 0 ? -1 : 1;
    }
    s.features.count[i] = count;
    WriteLe16(matrix + row * kRowBytes + 2 * i, static_cast<int32_t>(weight));
    rest -= weight * count;
  }
  for (int i = 0; i < kFeatureCount; i += 2) s.features.count[i] = 16;
  return s;
}

struct ClampCase {
  int32_t accumulator;
  int32_t projected;
};

TEST(ProjectFeatures, ShiftRoundsDownAndClamps) {
  const ClampCase cases[] = {
      {0, 383},          {1, 383},          {16383, 383},      {16384, 384},
      {-1, 382},         {-16384, 382},     {-16385, 381},     {2080767, 509},
      {2080768, 510},    {2097151, 510},    {2097152, 510},    {1 << 27, 510},
      {-2097152, 255},   {-2097153, 255},   {-2080769, 255},   {-2080768, 256},
      {-(1 << 27), 255},
  };
  for (const ClampCase& c : cases) {
    for (int row : {0, 22, 37, 63}) {
      SCOPED_TRACE(::testing::Message() << "accumulator " << c.accumulator << " row " << row);
      const MatrixCase s = MakeAccumulator(row, c.accumulator);
      ProjectedFeatures projected;
      ProjectFeatures(s.matrix(), &s.features, &projected);
      for (int o = 0; o < kProjectedCount; ++o) ASSERT_EQ(projected.value[o], o == row ? c.projected : 383);
    }
  }
}

// Weights of zero features never count, whatever they are, and the result
// does not depend on the alignment of the matrix.
TEST(ProjectFeatures, ZeroFeaturesAndUnalignedMatrix) {
  for (size_t misalign : {0, 1, 3}) {
    MatrixCase s = MakeAccumulator(5, -300000, misalign);
    uint8_t* matrix = s.storage.data() + misalign;
    for (int o = 0; o < kProjectedCount; ++o)
      for (int i = 0; i < kFeatureCount; ++i)
        if (s.features.count[i] == 0) WriteLe16(matrix + o * kRowBytes + 2 * i, -32768);
    ProjectedFeatures projected;
    ProjectFeatures(s.matrix(), &s.features, &projected);
    EXPECT_EQ(projected.value[5], -19 + 383);  // floor(-300000 / 16384) = -19
    EXPECT_EQ(projected.value[4], 383);
  }
}

TEST(CoarseRecord, FeatureBytesCarryTheProjectedValues) {
  for (int32_t p = 255; p <= 510; ++p) EXPECT_EQ(CoarseFeatureByte(p), p - 383 + 128);
  ProjectedFeatures projected;
  for (int d = 0; d < kProjectedCount; ++d) projected.value[d] = 255 + 4 * d + 1;
  uint8_t record[kCoarseRecordSize + 1];
  record[kCoarseRecordSize] = 0xEE;
  WriteCoarseRecord(record, 10835, &projected);
  EXPECT_EQ(record[0], 10835 & 0xFF);
  EXPECT_EQ(record[1], 10835 >> 8);
  EXPECT_EQ(CoarseRecordClass(record), 10835);
  EXPECT_EQ(record[2], 1);
  for (int d = 0; d < kProjectedCount; ++d) EXPECT_EQ(record[3 + d], 4 * d + 1);
  EXPECT_EQ(record[kCoarseRecordSize], 0xEE);
}

// The portable kernel against the plain sum of weight x count per row, for
// random weights and counts drawn from each set below: every count the
// extraction makes (grouped by value inside the kernel), and values it never
// makes, which must still give the plain sum.
TEST(ProjectFeatures, PortableKernelGivesThePlainSum) {
  const std::vector<std::vector<int16_t>> countSets = {
      {1}, {16}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {0, 0, 0, 0, 0, 0, 0, 3, 16},
      {0, 17}, {0, 1, -1}, {0, 300, -300, 5}};
  std::mt19937 rng(7);
  std::vector<uint8_t> matrix(static_cast<size_t>(kProjectedCount) * kRowBytes);
  for (size_t set = 0; set < countSets.size(); ++set) {
    for (size_t k = 0; k < matrix.size(); k += 2) {
      const int32_t w = static_cast<int32_t>(rng() % 2001) - 1000;
      WriteLe16(matrix.data() + k, w);
    }
    PeripheralFeatures features{};
    for (int16_t& c : features.count) c = countSets[set][rng() % countSets[set].size()];
    ProjectedFeatures got;
    ProjectFeaturesPortable(matrix.data(), &features, &got);
    for (int o = 0; o < kProjectedCount; ++o) {
      int32_t sum = 0;
      for (int i = 0; i < kFeatureCount; ++i) sum += ReadLe16(matrix.data() + o * kRowBytes + 2 * i) * features.count[i];
      ASSERT_EQ(got.value[o], ProjectedValue(sum)) << "count set " << set << " value " << o;
    }
  }
}

}  // namespace
}  // namespace orvo
