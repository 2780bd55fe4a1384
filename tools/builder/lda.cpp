#include "builder/lda.h"

#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <algorithm>
#include <stdexcept>
#include <thread>

namespace orvo::tools {

namespace {

// Rows are summed in blocks of kChunkRows; blocks are dealt to kGroups fixed
// accumulators, which are added in group order at the end. The grouping does
// not depend on the thread count, so neither do the sums.
constexpr int64_t kChunkRows = 2048;
constexpr int kGroups = 16;

// Sum of w x x^T over the rows x, w the row's weight (rowScale holds its
// square root; empty: every weight is 1).
Eigen::MatrixXd SecondMoment(const uint8_t* samples, int64_t count, int dimension, int threads,
                             const std::vector<double>& rowScale) {
  const int64_t chunks = (count + kChunkRows - 1) / kChunkRows;
  const int groups = static_cast<int>(std::min<int64_t>(kGroups, std::max<int64_t>(chunks, 1)));
  std::vector<Eigen::MatrixXd> partial(static_cast<size_t>(groups));
  auto runGroup = [&](int g) {
    Eigen::MatrixXd acc = Eigen::MatrixXd::Zero(dimension, dimension);
    Eigen::MatrixXd block;
    for (int64_t c = g; c < chunks; c += groups) {
      const int64_t first = c * kChunkRows;
      const int64_t rows = std::min(kChunkRows, count - first);
      block.resize(rows, dimension);
      for (int64_t r = 0; r < rows; ++r)
        for (int d = 0; d < dimension; ++d)
          block(r, d) = samples[(first + r) * dimension + d];
      if (!rowScale.empty())
        for (int64_t r = 0; r < rows; ++r) block.row(r) *= rowScale[static_cast<size_t>(first + r)];
      acc.selfadjointView<Eigen::Lower>().rankUpdate(block.transpose());
    }
    partial[static_cast<size_t>(g)] = std::move(acc);
  };
  const int workers = std::max(1, std::min(threads, groups));
  std::vector<std::thread> pool;
  for (int t = 0; t < workers; ++t)
    pool.emplace_back([&, t] {
      for (int g = t; g < groups; g += workers) runGroup(g);
    });
  for (std::thread& t : pool) t.join();
  Eigen::MatrixXd total = Eigen::MatrixXd::Zero(dimension, dimension);
  for (const Eigen::MatrixXd& p : partial) total += p;
  // Only the lower triangle was accumulated.
  return total.selfadjointView<Eigen::Lower>();
}

}  // namespace

LdaResult ComputeLda(const uint8_t* samples, int64_t sampleCount, int dimension,
                     const std::vector<int>& labels, int classCount, const LdaOptions& options) {
  if (sampleCount <= 0 || dimension < 2 || static_cast<int64_t>(labels.size()) != sampleCount ||
      options.directions < 1 || options.directions >= dimension)
    throw std::invalid_argument("LDA: inconsistent input");
  const bool byWeight = !options.classWeights.empty();
  if (byWeight && static_cast<int>(options.classWeights.size()) != classCount)
    throw std::invalid_argument("LDA: one weight per class needed");
  std::vector<int64_t> counts(static_cast<size_t>(classCount), 0);
  Eigen::MatrixXd sums = Eigen::MatrixXd::Zero(classCount, dimension);
  for (int64_t i = 0; i < sampleCount; ++i) {
    const int c = labels[static_cast<size_t>(i)];
    if (c < 0 || c >= classCount) throw std::invalid_argument("LDA: label out of range");
    ++counts[static_cast<size_t>(c)];
    const uint8_t* row = samples + i * dimension;
    for (int d = 0; d < dimension; ++d) sums(c, d) += row[d];
  }
  // Weighted: a class's sums and count scale by its weight, each sample's
  // moment by the same.
  std::vector<double> mass(static_cast<size_t>(classCount));
  std::vector<double> rowScale;
  for (int c = 0; c < classCount; ++c) mass[static_cast<size_t>(c)] = static_cast<double>(counts[static_cast<size_t>(c)]);
  if (byWeight) {
    for (int c = 0; c < classCount; ++c) {
      const double w = options.classWeights[static_cast<size_t>(c)];
      if (!(w > 0)) throw std::invalid_argument("LDA: class weights must be positive");
      sums.row(c) *= w;
      mass[static_cast<size_t>(c)] *= w;
    }
    rowScale.resize(static_cast<size_t>(sampleCount));
    for (int64_t i = 0; i < sampleCount; ++i)
      rowScale[static_cast<size_t>(i)] = std::sqrt(options.classWeights[static_cast<size_t>(labels[static_cast<size_t>(i)])]);
  }
  double n = 0;
  if (byWeight)
    for (double m : mass) n += m;
  else
    n = static_cast<double>(sampleCount);
  const Eigen::VectorXd mean = sums.colwise().sum().transpose() / n;

  // Weighted class means: rows sum_c / sqrt(n_c), so that M^T M is
  // sum_c n_c mu_c mu_c^T.
  Eigen::MatrixXd weighted = Eigen::MatrixXd::Zero(classCount, dimension);
  for (int c = 0; c < classCount; ++c)
    if (counts[static_cast<size_t>(c)] > 0)
      weighted.row(c) = sums.row(c) / std::sqrt(mass[static_cast<size_t>(c)]);
  Eigen::MatrixXd classMoment = Eigen::MatrixXd::Zero(dimension, dimension);
  classMoment.selfadjointView<Eigen::Lower>().rankUpdate(weighted.transpose());
  classMoment = classMoment.selfadjointView<Eigen::Lower>();

  const Eigen::MatrixXd moment = SecondMoment(samples, sampleCount, dimension, options.threads, rowScale);
  Eigen::MatrixXd within = (moment - classMoment) / n;
  const Eigen::MatrixXd between = classMoment / n - mean * mean.transpose();
  // With few samples for the dimension the scatter is near singular: the
  // ridge grows as the degrees of freedom (samples less classes) shrink.
  int64_t populated = 0;
  for (int64_t c : counts) populated += c > 0 ? 1 : 0;
  const double freedom = std::max<double>(1.0, n - static_cast<double>(populated));
  const double shrink = options.regularization + dimension / (dimension + freedom);
  const double ridge = shrink * within.diagonal().mean();
  within.diagonal().array() += std::max(ridge, 1e-9);

  // Work in the complement of the global mean: a direction w with
  // w . mean = 0 projects the training data around 0, which the projection
  // (it has no bias term) needs to keep its values inside -128..127.
  Eigen::MatrixXd basis;
  if (mean.norm() > 0) {
    Eigen::HouseholderQR<Eigen::MatrixXd> qr(mean);
    const Eigen::MatrixXd q = qr.householderQ();
    basis = q.rightCols(dimension - 1);
  } else {
    basis = Eigen::MatrixXd::Identity(dimension, dimension);
  }
  const Eigen::MatrixXd a = basis.transpose() * between * basis;
  const Eigen::MatrixXd b = basis.transpose() * within * basis;
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(
      a.selfadjointView<Eigen::Lower>(), b.selfadjointView<Eigen::Lower>());
  if (solver.info() != Eigen::Success) throw std::runtime_error("LDA: eigenproblem failed");

  // Eigenvalues come in ascending order; eigenvectors z have z^T B z = 1,
  // so w = basis * z has unit (regularized) within-class variance.
  const int k = options.directions;
  const int columns = static_cast<int>(solver.eigenvalues().size());
  LdaResult result;
  result.directions.resize(k, dimension);
  result.ratios.resize(k);
  result.mean = mean;
  for (int i = 0; i < k; ++i) {
    const int col = columns - 1 - i;
    Eigen::VectorXd w = basis * solver.eigenvectors().col(col);
    // A fixed sign: the largest component positive.
    Eigen::Index arg = 0;
    w.cwiseAbs().maxCoeff(&arg);
    if (w(arg) < 0) w = -w;
    result.directions.row(i) = w.transpose();
    result.ratios(i) = solver.eigenvalues()(col);
  }
  return result;
}

}  // namespace orvo::tools
