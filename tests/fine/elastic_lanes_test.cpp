// The lane kernel of the elastic distance against the portable one: for
// every even prototype point count and sample counts across the length rule
// (and beyond it), random prototypes in every number of lanes at once, each
// lane equal to ElasticPointDistance of its own prototype, and the lanes not
// in use holding random bits.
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
  LaneSegments lanes;
  int32_t sx[kMaxEndCount], sy[kMaxEndCount], sampleKey[kMaxEndCount];
  int32_t px[kMaxEndCount][kElasticLanes], py[kMaxEndCount][kElasticLanes];
  constexpr int32_t kUntouched = -7;
  int checked = 0;
  for (int32_t m = 2; m <= kMaxEndCount; m += 2) {
    for (int32_t n : {1, 2, m / 2 + 1, m - 10, m - 1, m, m + 1, m + 10, m + 40, 150}) {
      if (n < 1 || n > kMaxEndCount || !LanesFit(m, n)) continue;
      // Small coordinate ranges in some rounds give many equal costs.
      const uint32_t range = (m + n) % 3 == 0 ? 4 : 64;
      const int32_t used = 1 + static_cast<int32_t>((m / 2 + n) % kElasticLanes);
      for (int32_t k = 0; k < n; ++k) {
        sx[k] = static_cast<int32_t>(rng() % range);
        sy[k] = static_cast<int32_t>(rng() % range);
        sampleKey[k] = PointKey(sx[k], sy[k]);
      }
      for (int32_t k = 0; k < m; ++k) {
        for (int l = 0; l < kElasticLanes; ++l) {
          px[k][l] = static_cast<int32_t>(rng() % range);
          py[k][l] = static_cast<int32_t>(rng() % range);
        }
      }
      for (int32_t s = 0; s < m / 2; ++s) {
        for (int l = 0; l < kElasticLanes; ++l) {
          lanes.bits[s][l] = l >= used ? static_cast<int32_t>(rng())
                                       : px[2 * s][l] | py[2 * s][l] << 6 | px[2 * s + 1][l] << 12 |
                                             py[2 * s + 1][l] << 18;
        }
      }
      int32_t got[kElasticLanes];
      for (int32_t& d : got) d = kUntouched;
      ElasticLaneDistances(&lanes, used, m, sampleKey, n, got);
      for (int l = 0; l < kElasticLanes; ++l) {
        if (l >= used) {
          ASSERT_EQ(got[l], kUntouched) << "m " << m << " n " << n << " lane " << l << " of " << used;
          continue;
        }
        int32_t x[kMaxEndCount], y[kMaxEndCount];
        for (int32_t k = 0; k < m; ++k) {
          x[k] = px[k][l];
          y[k] = py[k][l];
        }
        ASSERT_EQ(got[l], ElasticPointDistance(x, y, m, sx, sy, n, &rows))
            << "m " << m << " n " << n << " lane " << l << " of " << used;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 2000);
#endif
}

}  // namespace
}  // namespace orvo
