/*
 * Turns discriminant directions into a model's coarse stage and measures how well that stage fits
 * the training samples. Directions become int16 matrix bytes, the matrix turns each sample into 64
 * signed values, their class means become templates, and the fit compares every sample with its
 * own class's template. A second, floating-point route computes the direction values once and
 * rescales them for each scale tried, giving values in the same layout. Samples keep their order
 * throughout, so row s of the projected values belongs to labels[s].
 */
#include "builder/coarse_design.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "builder/sample_features.h"
#include "coarse/coarse_match.h"
#include "coarse/projection.h"
#include "core/bytes.h"

namespace orvo::tools {

namespace {

// Runs body(first, last) over [0, count) split into `threads` contiguous
// parts. Each part writes only its own outputs.
template <typename Body>
void ParallelFor(int64_t count, int threads, Body body) {
  // A count of 0 still leaves one part, so body runs once, inline, over an empty range.
  threads = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(threads, count)));
  if (threads <= 1) {
    body(int64_t{0}, count);
    return;
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    // Multiplying before dividing spreads the remainder: 10 items over 4 threads give 0-2, 2-5,
    // 5-7 and 7-10, with no gap or overlap.
    const int64_t first = count * t / threads;
    const int64_t last = count * (t + 1) / threads;
    // The bounds are captured by value because they end with this loop pass. The bodies passed in
    // hold references to their caller's locals, which stay valid because every thread is joined
    // before the return.
    pool.emplace_back([=] { body(first, last); });
  }
  for (std::thread& t : pool) t.join();
}

// Floor, not truncation, matches the matrix route's right shift for negative sums: -0.3 becomes
// -1, not 0. Limiting comes before the cast, since converting an out-of-range double to int8_t is
// undefined.
int8_t ClampValue(double v) {
  const double f = std::floor(v);
  return static_cast<int8_t>(f > 127 ? 127 : (f < -128 ? -128 : f));
}

}  // namespace

std::vector<uint8_t> QuantizeProjection(const Eigen::MatrixXd& directions, double scale,
                                        int64_t* clamped) {
  // Zero-filled, so outputs beyond the rows of `directions` keep zero weights.
  std::vector<uint8_t> bytes(static_cast<size_t>(kProjectedCount * kFeatureCount * 2), 0);
  int64_t beyond = 0;
  for (int o = 0; o < kProjectedCount && o < directions.rows(); ++o)
    for (int i = 0; i < kFeatureCount; ++i) {
      // A direction value of 0.5 at scale 1 gives 8192; one of 2.5 at scale 0.8 gives 32768, which
      // is limited to 32767 and counted.
      double w = std::nearbyint(16384.0 * scale * directions(o, i));
      if (w > 32767 || w < -32767) {
        ++beyond;
        w = w > 0 ? 32767 : -32767;
      }
      WriteLe16(&bytes[static_cast<size_t>((o * kFeatureCount + i) * 2)], static_cast<int32_t>(w));
    }
  if (clamped != nullptr) *clamped = beyond;
  return bytes;
}

std::vector<int8_t> ProjectSamples(const std::vector<uint8_t>& matrix, const SampleBank& samples,
                                   int threads) {
  std::vector<int8_t> out(static_cast<size_t>(samples.size()) * kProjectedCount);
  ParallelFor(samples.size(), threads, [&](int64_t first, int64_t last) {
    // Scratch for one part, declared inside the body so that no two threads write to the same
    // buffers.
    PeripheralFeatures features;
    ProjectedFeatures projected;
    for (int64_t s = first; s < last; ++s) {
      const uint8_t* f = samples.Features(s);
      for (int i = 0; i < kFeatureCount; ++i) features.count[i] = f[i];
      ProjectFeatures(matrix.data(), &features, &projected);
      // The library's values carry kProjectionBias; taking it off gives the signed form that the
      // templates are averaged from.
      for (int d = 0; d < kProjectedCount; ++d)
        out[static_cast<size_t>(s * kProjectedCount + d)] =
            static_cast<int8_t>(projected.value[d] - kProjectionBias);
    }
  });
  return out;
}

Eigen::MatrixXf DirectionValues(const Eigen::MatrixXd& directions, const SampleBank& samples,
                                int threads) {
  const int64_t n = samples.size();
  Eigen::MatrixXf values(n, directions.rows());
  const Eigen::MatrixXf w = directions.cast<float>().transpose();  // 1024 x 64
  // Working in blocks bounds the float copy of the features each thread holds. With 10000 samples
  // there are 3 blocks, the last of 1808 rows.
  constexpr int64_t kBlock = 4096;
  const int64_t blocks = (n + kBlock - 1) / kBlock;
  ParallelFor(blocks, threads, [&](int64_t first, int64_t last) {
    Eigen::MatrixXf x;
    for (int64_t b = first; b < last; ++b) {
      const int64_t start = b * kBlock;
      const int64_t rows = std::min(kBlock, n - start);
      x.resize(rows, kFeatureCount);
      for (int64_t r = 0; r < rows; ++r) {
        const uint8_t* f = samples.Features(start + r);
        for (int i = 0; i < kFeatureCount; ++i) x(r, i) = f[i];
      }
      // noalias writes the product straight into its rows without a temporary, which is valid
      // because neither x nor w overlaps values. Each block has its own rows, so threads need no
      // lock.
      values.middleRows(start, rows).noalias() = x * w;
    }
  });
  return values;
}

// Unlike the matrix route, this neither rounds nor limits the weights, so its values can differ
// slightly from those of ProjectSamples. The row stride is values.cols(), which must be 64 for the
// template and fit functions.
std::vector<int8_t> ApproximateProjection(const Eigen::MatrixXf& values, double scale) {
  std::vector<int8_t> out(static_cast<size_t>(values.rows() * values.cols()));
  for (Eigen::Index s = 0; s < values.rows(); ++s)
    for (Eigen::Index d = 0; d < values.cols(); ++d)
      out[static_cast<size_t>(s * values.cols() + d)] = ClampValue(scale * values(s, d));
  return out;
}

std::vector<TemplateBytes> ClassMeanTemplates(const std::vector<int8_t>& projected,
                                              const std::vector<int>& labels, int classCount) {
  std::vector<std::array<int64_t, 64>> sums(static_cast<size_t>(classCount));
  std::vector<int64_t> counts(static_cast<size_t>(classCount), 0);
  for (auto& s : sums) s.fill(0);
  for (size_t i = 0; i < labels.size(); ++i) {
    const size_t c = static_cast<size_t>(labels[i]);
    ++counts[c];
    for (int d = 0; d < 64; ++d) sums[c][static_cast<size_t>(d)] += projected[i * 64 + static_cast<size_t>(d)];
  }
  std::vector<TemplateBytes> templates(static_cast<size_t>(classCount));
  for (size_t c = 0; c < templates.size(); ++c)
    for (int d = 0; d < 64; ++d) {
      // Stays 0 for a class without samples, which also avoids dividing by zero.
      int64_t v = 0;
      if (counts[c] > 0) {
        // Rounded to nearest, halves away from zero, in integers.
        const int64_t s = sums[c][static_cast<size_t>(d)];
        // A sum of 7 over 2 samples gives (14 + 2) / 4 = 4, and -7 gives (-14 - 2) / 4 = -4; the
        // signed half offsets the truncation of integer division.
        v = (2 * s + (s >= 0 ? counts[c] : -counts[c])) / (2 * counts[c]);
      }
      v = std::clamp<int64_t>(v, -128, 127);
      templates[c][static_cast<size_t>(d)] = static_cast<uint8_t>(v + 128);
    }
  return templates;
}

CoarseFit MeasureCoarseFit(const std::vector<int8_t>& projected, const std::vector<int>& labels,
                           const std::vector<TemplateBytes>& templates, int threads,
                           const std::vector<double>& classWeights) {
  const int64_t n = static_cast<int64_t>(labels.size());
  // Threads only fill per-sample slots; the totals are added afterwards in sample order, so the
  // result does not depend on the thread count.
  std::vector<int32_t> distance(static_cast<size_t>(n));
  std::vector<int32_t> clipped(static_cast<size_t>(n));
  ParallelFor(n, threads, [&](int64_t first, int64_t last) {
    ProjectedFeatures p;
    for (int64_t s = first; s < last; ++s) {
      int32_t clips = 0;
      for (int d = 0; d < 64; ++d) {
        const int v = projected[static_cast<size_t>(s * 64 + d)];
        // A value that lands exactly on a limit counts as clipped too, since the two cases look
        // alike here.
        clips += (v == 127 || v == -128) ? 1 : 0;
        p.value[d] = v + kProjectionBias;
      }
      clipped[static_cast<size_t>(s)] = clips;
      distance[static_cast<size_t>(s)] =
          CoarseDistance(templates[static_cast<size_t>(labels[static_cast<size_t>(s)])].data(), &p);
    }
  });
  CoarseFit fit;
  std::vector<int64_t> classCount(templates.size(), 0), classPass(templates.size(), 0);
  int64_t pass = 0, clips = 0;
  double sum = 0;
  for (int64_t s = 0; s < n; ++s) {
    const size_t c = static_cast<size_t>(labels[static_cast<size_t>(s)]);
    ++classCount[c];
    clips += clipped[static_cast<size_t>(s)];
    // A distance at or above kCoarseReject is a failure and is kept out of the mean.
    if (distance[static_cast<size_t>(s)] < kCoarseReject) {
      ++pass;
      ++classPass[c];
      sum += distance[static_cast<size_t>(s)];
    }
  }
  fit.passRate = n > 0 ? static_cast<double>(pass) / static_cast<double>(n) : 0;
  // Replaces only the overall pass rate; the other figures stay unweighted. With 90 of 100 passing
  // at weight 1 and 1600 of 1600 at weight 0.5, the rate is 890 / 900, about 0.989, instead of
  // 1690 / 1700.
  if (!classWeights.empty()) {
    double weightedPass = 0, weightedAll = 0;
    for (size_t c = 0; c < templates.size(); ++c) {
      weightedPass += classWeights[c] * static_cast<double>(classPass[c]);
      weightedAll += classWeights[c] * static_cast<double>(classCount[c]);
    }
    fit.passRate = weightedAll > 0 ? weightedPass / weightedAll : 0;
  }
  fit.clipRate = n > 0 ? static_cast<double>(clips) / static_cast<double>(n * 64) : 0;
  fit.meanOwnDistance = pass > 0 ? sum / static_cast<double>(pass) : 0;
  // Starts at the highest possible rate and is only lowered, so it remains 1 when there are no
  // samples.
  fit.worstClassPass = 1;
  for (size_t c = 0; c < templates.size(); ++c) {
    // An empty class has no rate, and its equal zero counts would otherwise add it to
    // classesAllPass.
    if (classCount[c] == 0) continue;
    const double rate = static_cast<double>(classPass[c]) / static_cast<double>(classCount[c]);
    fit.worstClassPass = std::min(fit.worstClassPass, rate);
    if (classPass[c] == classCount[c]) ++fit.classesAllPass;
  }
  return fit;
}

}  // namespace orvo::tools
