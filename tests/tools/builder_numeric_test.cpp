// The builder's numeric parts: discriminant directions, the int16 projection,
// class-mean templates, their fit and their discriminative refinement,
// prototype ranking and the fine budget.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "builder/coarse_design.h"
#include "builder/coarse_refine.h"
#include "builder/fine_prototypes.h"
#include "builder/lda.h"
#include "coarse/projection.h"
#include "core/bytes.h"

namespace orvo::tools {
namespace {

// Three classes in 8 dimensions whose means differ along dimension 2 only;
// dimension 5 is noisy for all. 2000 samples a class (several scatter chunks).
struct GaussianClasses {
  std::vector<uint8_t> samples;
  std::vector<int> labels;
  static constexpr int kDim = 8;
  GaussianClasses() {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 1);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 2000; ++i) {
        for (int d = 0; d < kDim; ++d) {
          double v = 8 + noise(rng) * (d == 5 ? 3 : 1) + (d == 2 ? 3 * c : 0);
          samples.push_back(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 16L)));
        }
        labels.push_back(c);
      }
  }
};

TEST(Lda, FindsTheDiscriminatingDirection) {
  const GaussianClasses data;
  LdaOptions options;
  options.directions = 2;
  const LdaResult r = ComputeLda(data.samples.data(), static_cast<int64_t>(data.labels.size()),
                                 GaussianClasses::kDim, data.labels, 3, options);
  EXPECT_GT(r.ratios(0), 3.0);
  EXPECT_LT(r.ratios(1), 0.1);  // nothing else separates the classes
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(r.directions.row(k).dot(r.mean), 0.0, 1e-6);  // centred
  // Along the first direction the classes lie apart in order, each with
  // about unit spread, and the noisy dimension has little weight.
  const Eigen::VectorXd w = r.directions.row(0).transpose();
  EXPECT_LT(std::abs(w(5)), std::abs(w(2)) / 5);
  double mean[3] = {}, sq[3] = {};
  for (size_t i = 0; i < data.labels.size(); ++i) {
    Eigen::VectorXd x(GaussianClasses::kDim);
    for (int d = 0; d < GaussianClasses::kDim; ++d) x(d) = data.samples[i * GaussianClasses::kDim + d];
    const double v = w.dot(x);
    mean[data.labels[i]] += v / 2000;
    sq[data.labels[i]] += v * v / 2000;
  }
  const double sign = mean[2] > mean[0] ? 1 : -1;
  EXPECT_GT(sign * (mean[1] - mean[0]), 1.5);
  EXPECT_GT(sign * (mean[2] - mean[1]), 1.5);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(std::sqrt(sq[c] - mean[c] * mean[c]), 1.0, 0.15) << c;
}

TEST(Lda, SameResultForAnyThreadCount) {
  const GaussianClasses data;
  LdaOptions one, many;
  one.directions = many.directions = 3;
  many.threads = 5;
  const int64_t n = static_cast<int64_t>(data.labels.size());
  const LdaResult a = ComputeLda(data.samples.data(), n, GaussianClasses::kDim, data.labels, 3, one);
  const LdaResult b = ComputeLda(data.samples.data(), n, GaussianClasses::kDim, data.labels, 3, many);
  EXPECT_TRUE((a.directions.array() == b.directions.array()).all());
  EXPECT_THROW(ComputeLda(data.samples.data(), n, GaussianClasses::kDim, std::vector<int>(3, 0), 3, one),
               std::invalid_argument);
}

TEST(Lda, AClassWeightCountsAsItsSamplesRepeated) {
  // Classes weighed 1, 3 and 2 must give the analysis of the data with
  // each class's samples written that many times over: the scatters, and
  // the ridge that the sample count sets, are the same sums.
  const GaussianClasses data;
  std::vector<uint8_t> repeated;
  std::vector<int> repeatedLabels;
  for (int copy = 0; copy < 3; ++copy)
    for (size_t i = 0; i < data.labels.size(); ++i) {
      const int c = data.labels[i];
      if (copy >= (c == 0 ? 1 : c == 1 ? 3 : 2)) continue;
      repeated.insert(repeated.end(), data.samples.begin() + static_cast<std::ptrdiff_t>(i * GaussianClasses::kDim),
                      data.samples.begin() + static_cast<std::ptrdiff_t>((i + 1) * GaussianClasses::kDim));
      repeatedLabels.push_back(c);
    }
  LdaOptions plain, weighted;
  plain.directions = weighted.directions = 2;
  weighted.classWeights = {1.0, 3.0, 2.0};
  const LdaResult a = ComputeLda(repeated.data(), static_cast<int64_t>(repeatedLabels.size()), GaussianClasses::kDim,
                                 repeatedLabels, 3, plain);
  const LdaResult b = ComputeLda(data.samples.data(), static_cast<int64_t>(data.labels.size()), GaussianClasses::kDim,
                                 data.labels, 3, weighted);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(a.ratios(k), b.ratios(k), 1e-9 * (1 + std::abs(a.ratios(k))));
    const double sign = a.directions.row(k).dot(b.directions.row(k)) < 0 ? -1 : 1;
    EXPECT_LT((a.directions.row(k) - sign * b.directions.row(k)).norm(), 1e-6 * a.directions.row(k).norm()) << k;
  }
  EXPECT_LT((a.mean - b.mean).norm(), 1e-9 * a.mean.norm());
  weighted.classWeights = {1.0, 0.0, 1.0};
  EXPECT_THROW(ComputeLda(data.samples.data(), static_cast<int64_t>(data.labels.size()), GaussianClasses::kDim,
                          data.labels, 3, weighted),
               std::invalid_argument);
  weighted.classWeights = {1.0, 1.0};
  EXPECT_THROW(ComputeLda(data.samples.data(), static_cast<int64_t>(data.labels.size()), GaussianClasses::kDim,
                          data.labels, 3, weighted),
               std::invalid_argument);
}

TEST(CoarseDesign, QuantizesWeightsToTheShift) {
  Eigen::MatrixXd directions = Eigen::MatrixXd::Zero(64, 1024);
  directions(0, 0) = 0.5;
  directions(1, 7) = -0.25;
  directions(2, 9) = 3.0;  // beyond int16 at scale 1
  int64_t clamped = 0;
  const std::vector<uint8_t> m = QuantizeProjection(directions, 1.0, &clamped);
  EXPECT_EQ(ReadLe16(&m[0]), 8192);
  EXPECT_EQ(ReadLe16(&m[2 * (1024 + 7)]), -4096);
  EXPECT_EQ(ReadLe16(&m[2 * (2048 + 9)]), 32767);
  EXPECT_EQ(clamped, 1);
  // Through the library's projection: feature 0 = 6 gives v = 6 * 0.5 = 3.
  PeripheralFeatures f{};
  f.count[0] = 6;
  f.count[7] = 2;
  ProjectedFeatures p;
  ProjectFeatures(m.data(), &f, &p);
  EXPECT_EQ(p.value[0] - kProjectionBias, 3);
  EXPECT_EQ(p.value[1] - kProjectionBias, -1);  // -0.5 floors to -1
}

TEST(CoarseDesign, TemplatesAreRoundedMeansAndFitCountsPasses) {
  // Two classes, two samples each, 64 values per sample.
  std::vector<int8_t> projected(4 * 64, 0);
  for (int d = 0; d < 64; ++d) {
    projected[static_cast<size_t>(0 * 64 + d)] = 3;
    projected[static_cast<size_t>(1 * 64 + d)] = 4;    // class 0 mean 3.5 -> 4
    projected[static_cast<size_t>(2 * 64 + d)] = -3;
    projected[static_cast<size_t>(3 * 64 + d)] = -4;   // class 1 mean -3.5 -> -4
  }
  projected[3 * 64] = 127;  // far from its class in one dimension, and clipped
  const std::vector<int> labels = {0, 0, 1, 1};
  const std::vector<TemplateBytes> t = ClassMeanTemplates(projected, labels, 3);
  EXPECT_EQ(t[0][1], 128 + 4);
  EXPECT_EQ(t[1][1], 128 - 4);
  EXPECT_EQ(t[1][0], 128 + 62);  // (-3 + 127) / 2
  EXPECT_EQ(t[2][0], 128);       // no samples
  const CoarseFit fit = MeasureCoarseFit(projected, labels, t, 2);
  // Sample 3 differs by 65 in dimension 0: 4225 <= 4573 passes; sample 2 by 65 too.
  EXPECT_EQ(fit.passRate, 1.0);
  EXPECT_EQ(fit.clipRate, 1.0 / 256);
  projected[3 * 64 + 1] = 127;  // a second far dimension: gives up after block 0
  const CoarseFit worse = MeasureCoarseFit(projected, labels, t, 1);
  EXPECT_EQ(worse.passRate, 0.75);
  EXPECT_EQ(worse.worstClassPass, 0.5);
  EXPECT_EQ(worse.classesAllPass, 1);
}

TEST(CoarseRefine, MovesTheBoundaryTowardTheSamplesTheMeansMisread) {
  // Projected samples, 64 values each; only value 0 tells the classes apart.
  // Class 0 has a second mode at +4 that its mean (about -12) leaves closer
  // to class 1's mean (+15); class 2 lies far away.
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 2);
  std::vector<int8_t> projected;
  std::vector<int> labels;
  auto add = [&](int label, double centre) {
    for (int d = 0; d < 64; ++d)
      projected.push_back(static_cast<int8_t>(std::lround((d == 0 ? centre : 0) + noise(rng))));
    labels.push_back(label);
  };
  for (int i = 0; i < 300; ++i) add(0, i % 10 < 7 ? -20 : 4);
  for (int i = 0; i < 300; ++i) add(1, 15);
  for (int i = 0; i < 100; ++i) add(2, -90);
  const std::vector<TemplateBytes> means = ClassMeanTemplates(projected, labels, 3);
  auto nearestOwn = [&](const std::vector<TemplateBytes>& t) {
    int right = 0;
    for (size_t s = 0; s < labels.size(); ++s) {
      int best = -1;
      int64_t bestDistance = 0;
      for (int c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (int d = 0; d < 64; ++d) {
          const int64_t diff = projected[s * 64 + static_cast<size_t>(d)] - (t[static_cast<size_t>(c)][static_cast<size_t>(d)] - 128);
          sum += diff * diff;
        }
        if (best < 0 || sum < bestDistance) {
          best = c;
          bestDistance = sum;
        }
      }
      right += best == labels[s];
    }
    return right;
  };
  RefineOptions options;
  const std::vector<TemplateBytes> refined = RefineTemplates(projected, labels, means, options, 1);
  EXPECT_GT(nearestOwn(refined), nearestOwn(means) + 30);
  EXPECT_GT(refined[0][0], means[0][0]);  // class 0 reaches toward its second mode
  EXPECT_EQ(refined[2], means[2]);         // nowhere near a boundary, untouched
  // Whatever the number of threads; no steps keep the means.
  EXPECT_EQ(RefineTemplates(projected, labels, means, options, 3), refined);
  options.epochs = 0;
  EXPECT_EQ(RefineTemplates(projected, labels, means, options, 2), means);
}

TEST(FinePrototypes, LengthRuleMatchesTheMatcher) {
  struct Case {
    int m, n;
    bool matched;
  };
  const Case cases[] = {{30, 20, true}, {32, 20, false}, {8, 4, true}, {10, 4, false},
                        {4, 4, true},   {0, 4, false},   {4, 0, false}, {150, 140, true}, {150, 138, false}};
  for (const Case& c : cases) EXPECT_EQ(LengthRuleMatches(c.m, c.n), c.matched) << c.m << " " << c.n;
}

TEST(FinePrototypes, RanksTheMedoidFirstThenCoversTheRest) {
  // Samples 0..2 close together, 3 and 4 a second cluster that the first
  // cluster cannot reach (length rule).
  constexpr int32_t X = kNoMatch;
  const std::vector<int32_t> d = {
      1000, 1500, 1800, X,    X,     //
      1400, 1000, 1300, X,    X,     //
      1900, 1500, 1000, X,    X,     //
      X,    X,    X,    1000, 1200,  //
      X,    X,    X,    1100, 1000,  //
  };
  const std::vector<PrototypeStep> steps = RankPrototypes(d, 5, 4000, 5);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0].sample, 1);                 // saves 2600 + 3000 + 2700
  EXPECT_DOUBLE_EQ(steps[0].gain, 8300);
  EXPECT_EQ(steps[1].sample, 4);                 // the second cluster
  EXPECT_DOUBLE_EQ(steps[1].gain, 3000 + 2900);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i].gain, steps[i - 1].gain);
  EXPECT_EQ(RankPrototypes(d, 5, 4000, 1).size(), 1u);
}

TEST(FinePrototypes, BudgetGivesEveryClassOneThenTheBestPerByte) {
  const std::vector<std::vector<PrototypeOffer>> offers = {
      {{1000, 100}, {900, 30}, {10, 30}},  // class 0: a cheap good second
      {{50, 200}, {40, 10}},               // class 1: a poor first, still taken first
      {{300, 30}, {290, 30}},              // class 2
  };
  EXPECT_EQ(AllocateBudget(offers, 330), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(AllocateBudget(offers, 360), (std::vector<int>{2, 1, 1}));  // 900/30 beats 290/30
  EXPECT_EQ(AllocateBudget(offers, 390), (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(AllocateBudget(offers, 10000), (std::vector<int>{3, 2, 2}));
  EXPECT_EQ(AllocateBudget(offers, 150), (std::vector<int>{1, 0, 1}));  // class 1's first never fits
  // Equal value: the lower class first.
  EXPECT_EQ(AllocateBudget({{{10, 10}}, {{10, 10}}}, 10), (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace orvo::tools
