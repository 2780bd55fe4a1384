// Linear discriminant analysis of the peripheral features: the directions
// along which the classes' means lie far apart compared with the spread of
// each class. Within- and between-class scatter are accumulated in double
// precision in a fixed order, so the result is the same for any number of
// threads.
#ifndef ORVO_TOOLS_BUILDER_LDA_H
#define ORVO_TOOLS_BUILDER_LDA_H

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

namespace orvo::tools {

struct LdaOptions {
  int directions = 64;
  // Added to the within-class scatter: this fraction of its mean diagonal,
  // on every diagonal entry, plus dimension / (dimension + samples - classes)
  // of it, which matters only for small sample counts. Keeps rare features
  // from dominating.
  double regularization = 0.02;
  int threads = 1;
  // Per class, how much each of its samples counts in the scatters (empty:
  // every sample counts once), so that a class with many samples can weigh
  // as if it had fewer.
  std::vector<double> classWeights;
};

struct LdaResult {
  // One direction per row (directions x dimension), strongest first. Each is
  // scaled to unit within-class variance (regularized) and is orthogonal to
  // the global mean, so that projections of the training data centre on 0.
  Eigen::MatrixXd directions;
  // Between-class over within-class variance of each direction.
  Eigen::VectorXd ratios;
  Eigen::VectorXd mean;  // the global mean of the samples
};

// `samples` holds sampleCount rows of `dimension` bytes; labels[i] in
// 0 .. classCount - 1 is the class of row i. Classes without samples are
// ignored. Throws std::invalid_argument on inconsistent input.
LdaResult ComputeLda(const uint8_t* samples, int64_t sampleCount, int dimension,
                     const std::vector<int>& labels, int classCount, const LdaOptions& options);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_LDA_H
