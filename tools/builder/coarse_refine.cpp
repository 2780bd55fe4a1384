#include "builder/coarse_refine.h"

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace orvo::tools {
namespace {

using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Samples per block of the rival search: fixed, so that the search's
// floating-point sums are the same whatever the number of threads.
constexpr int64_t kBlock = 512;

// Templates of other classes kept per sample as its possible rivals: found
// once among all templates, then re-measured at every step (the templates
// move little, so the nearest rival stays among them).
constexpr int kShortlist = 8;

struct Rival {
  int cls = -1;
  double own = 0, rival = 0;  // squared distances
};

double SquaredDistance(const RowMatrix& x, int64_t s, const Eigen::MatrixXd& t, int c) {
  double sum = 0;
  for (int d = 0; d < 64; ++d) {
    const double diff = static_cast<double>(x(s, d)) - t(c, d);
    sum += diff * diff;
  }
  return sum;
}

template <typename Body>
void OverBlocks(int64_t n, int threads, Body body) {
  const int64_t blocks = (n + kBlock - 1) / kBlock;
  std::atomic<int64_t> next{0};
  auto work = [&] {
    for (int64_t b = next++; b < blocks; b = next++) body(b * kBlock, std::min(kBlock, n - b * kBlock));
  };
  std::vector<std::thread> pool;
  for (int k = 1; k < std::max(1, threads); ++k) pool.emplace_back(work);
  work();
  for (std::thread& th : pool) th.join();
}

// The kShortlist nearest templates of other classes for every sample (fewer
// when there are fewer classes), nearest first, by a block product in
// floats; ties go to the lower class.
std::vector<int> Shortlists(const RowMatrix& x, const std::vector<int>& labels, const Eigen::MatrixXd& t,
                            int threads) {
  const int64_t n = x.rows();
  const int classes = static_cast<int>(t.rows());
  const Eigen::MatrixXf tf = t.cast<float>();
  const Eigen::VectorXf norms = tf.rowwise().squaredNorm();
  std::vector<int> lists(static_cast<size_t>(n * kShortlist), -1);
  OverBlocks(n, threads, [&](int64_t first, int64_t count) {
    // |x - t|^2 - |x|^2 = |t|^2 - 2 x.t, per template and sample.
    Eigen::MatrixXf scores = -2.0f * (tf * x.middleRows(first, count).transpose());
    scores.colwise() += norms;
    std::vector<std::pair<float, int>> best;
    for (int64_t i = 0; i < count; ++i) {
      const int own = labels[static_cast<size_t>(first + i)];
      best.clear();
      for (int c = 0; c < classes; ++c) {
        if (c == own) continue;
        const std::pair<float, int> entry{scores(c, i), c};
        if (static_cast<int>(best.size()) == kShortlist && !(entry < best.back())) continue;
        if (static_cast<int>(best.size()) == kShortlist) best.pop_back();
        best.insert(std::upper_bound(best.begin(), best.end(), entry), entry);
      }
      for (size_t k = 0; k < best.size(); ++k)
        lists[static_cast<size_t>((first + i) * kShortlist) + k] = best[k].second;
    }
  });
  return lists;
}

// The nearest rival of every sample among its shortlist, measured exactly.
std::vector<Rival> FindRivals(const RowMatrix& x, const std::vector<int>& labels, const Eigen::MatrixXd& t,
                              const std::vector<int>& lists, int threads) {
  const int64_t n = x.rows();
  std::vector<Rival> rivals(static_cast<size_t>(n));
  OverBlocks(n, threads, [&](int64_t first, int64_t count) {
    for (int64_t s = first; s < first + count; ++s) {
      Rival& r = rivals[static_cast<size_t>(s)];
      r.own = SquaredDistance(x, s, t, labels[static_cast<size_t>(s)]);
      for (int k = 0; k < kShortlist; ++k) {
        const int c = lists[static_cast<size_t>(s * kShortlist + k)];
        if (c < 0) break;
        const double d = SquaredDistance(x, s, t, c);
        if (r.cls < 0 || d < r.rival) {
          r.cls = c;
          r.rival = d;
        }
      }
    }
  });
  return rivals;
}

}  // namespace

std::vector<TemplateBytes> RefineTemplates(const std::vector<int8_t>& projected, const std::vector<int>& labels,
                                           const std::vector<TemplateBytes>& start, const RefineOptions& options,
                                           int threads) {
  const int64_t n = static_cast<int64_t>(labels.size());
  const int classes = static_cast<int>(start.size());
  if (options.epochs <= 0 || classes < 2 || n == 0) return start;
  RowMatrix x(n, 64);
  for (int64_t s = 0; s < n; ++s)
    for (int d = 0; d < 64; ++d) x(s, d) = static_cast<float>(projected[static_cast<size_t>(s * 64 + d)]);
  Eigen::MatrixXd t(classes, 64);
  for (int c = 0; c < classes; ++c)
    for (int d = 0; d < 64; ++d) t(c, d) = static_cast<double>(start[static_cast<size_t>(c)][static_cast<size_t>(d)]) - 128.0;
  std::vector<int64_t> counts(static_cast<size_t>(classes), 0);
  for (int l : labels) ++counts[static_cast<size_t>(l)];

  const std::vector<int> lists = Shortlists(x, labels, t, threads);
  for (int epoch = 0; epoch < options.epochs; ++epoch) {
    const std::vector<Rival> rivals = FindRivals(x, labels, t, lists, threads);
    Eigen::MatrixXd delta = Eigen::MatrixXd::Zero(classes, 64);
    // In sample order, so the sums do not depend on the threads.
    for (int64_t s = 0; s < n; ++s) {
      const Rival& r = rivals[static_cast<size_t>(s)];
      if (r.cls < 0) continue;
      const double mu = (r.own - r.rival) / (r.own + r.rival + 1e-9);
      const double sigma = 1.0 / (1.0 + std::exp(-options.steepness * mu));
      const double g = 4.0 * sigma * (1.0 - sigma);
      if (g < 1e-3) continue;
      const int own = labels[static_cast<size_t>(s)];
      for (int d = 0; d < 64; ++d) {
        const double v = x(s, d);
        delta(own, d) += g * (v - t(own, d));
        delta(r.cls, d) -= options.push * g * (v - t(r.cls, d));
      }
    }
    for (int c = 0; c < classes; ++c)
      if (counts[static_cast<size_t>(c)] > 0)
        t.row(c) += delta.row(c) * (options.rate / static_cast<double>(counts[static_cast<size_t>(c)]));
  }

  std::vector<TemplateBytes> out(static_cast<size_t>(classes));
  for (int c = 0; c < classes; ++c)
    for (int d = 0; d < 64; ++d) {
      const long v = std::lround(std::clamp(t(c, d), -128.0, 127.0));
      out[static_cast<size_t>(c)][static_cast<size_t>(d)] = static_cast<uint8_t>(v + 128);
    }
  return out;
}

}  // namespace orvo::tools
