// The lane kernel of the elastic distance against the portable one: for
// every even prototype point count and sample counts across the length rule
// (and beyond it), eight random prototypes at once, each lane equal to
// ElasticPointDistance of its own prototype.
#include "fine/elastic_lanes.h"

#include <gtest/gtest.h>

#include <random>

#include "core/cpu_features.h"
#include "fine/elastic.h"

namespace orvo {
namespace {

TEST(ElasticLanes, EveryLaneEqualsThePortableDistance) {
#if !defined(ORVO_HAVE_LANE_KERNELS)
  GTEST_SKIP() << "built without vector kernels";
#else
  if (!UseAvx2Kernels() && !UseNeonKernels()) GTEST_SKIP() << "no vector kernels on this processor";
  std::mt19937 rng(5);
  ElasticRows rows;
  LanePoints lanes;
  int32_t sx[kMaxEndCount], sy[kMaxEndCount];
  int checked = 0;
  for (int32_t m = 2; m <= kMaxEndCount; m += 2) {
    for (int32_t n : {1, 2, m / 2 + 1, m - 10, m - 1, m, m + 1, m + 10, m + 40, 150}) {
      if (n < 1 || n > kMaxEndCount || !LanesFit(m, n)) continue;
      // Small coordinate ranges in some rounds give many equal costs.
      const uint32_t range = (m + n) % 3 == 0 ? 4 : 64;
      for (int32_t k = 0; k < n; ++k) {
        sx[k] = static_cast<int32_t>(rng() % range);
        sy[k] = static_cast<int32_t>(rng() % range);
      }
      for (int32_t k = 0; k < m; ++k) {
        for (int l = 0; l < kElasticLanes; ++l) {
          lanes.x[k][l] = static_cast<int32_t>(rng() % range);
          lanes.y[k][l] = static_cast<int32_t>(rng() % range);
        }
      }
      int32_t got[kElasticLanes];
      ElasticLaneDistances(&lanes, m, sx, sy, n, got);
      for (int l = 0; l < kElasticLanes; ++l) {
        int32_t px[kMaxEndCount], py[kMaxEndCount];
        for (int32_t k = 0; k < m; ++k) {
          px[k] = lanes.x[k][l];
          py[k] = lanes.y[k][l];
        }
        ASSERT_EQ(got[l], ElasticPointDistance(px, py, m, sx, sy, n, &rows))
            << "m " << m << " n " << n << " lane " << l;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 3000);
#endif
}

}  // namespace
}  // namespace orvo
