// The coarse half of a model: the int16 ProjectionMatrix made from the
// discriminant directions, and one template per class (the class mean of the
// projected training samples, as feature bytes w + 128). Projections and
// distances are taken with the library's own ProjectFeatures and
// CoarseDistance, which keep no shared state and so run on threads.
#ifndef ORVO_TOOLS_BUILDER_COARSE_DESIGN_H
#define ORVO_TOOLS_BUILDER_COARSE_DESIGN_H

#include <Eigen/Dense>
#include <array>
#include <cstdint>
#include <vector>

namespace orvo::tools {

struct SampleBank;

// The matrix bytes: weight(o, i) = round(16384 * scale * directions(o, i)),
// stored int16 little-endian, row after row. The projection shifts the sum
// right by 14, so a projected value is `scale` times the direction's value.
// Weights beyond +-32767 are clamped; `clamped` (when given) counts them.
std::vector<uint8_t> QuantizeProjection(const Eigen::MatrixXd& directions, double scale,
                                        int64_t* clamped = nullptr);

// The projected values v (-128..127) of every sample, 64 per sample.
std::vector<int8_t> ProjectSamples(const std::vector<uint8_t>& matrix, const SampleBank& samples,
                                   int threads);

// Projected values from the directions in floating point: v = floor(scale *
// w . x) clamped to -128..127, for searching a scale quickly.
std::vector<int8_t> ApproximateProjection(const Eigen::MatrixXf& values, double scale);
// The directions' values w . x of every sample (samples x 64).
Eigen::MatrixXf DirectionValues(const Eigen::MatrixXd& directions, const SampleBank& samples,
                                int threads);

using TemplateBytes = std::array<uint8_t, 64>;

// Per class (labels[i] in 0 .. classCount - 1): the rounded mean of its
// samples' projected values, as bytes v + 128. Classes without samples get
// the byte 128 everywhere.
std::vector<TemplateBytes> ClassMeanTemplates(const std::vector<int8_t>& projected,
                                              const std::vector<int>& labels, int classCount);

struct CoarseFit {
  double passRate = 0;         // samples whose own template passes the limits
  double worstClassPass = 0;   // the lowest pass rate of any class
  int64_t classesAllPass = 0;  // classes whose samples all pass
  double clipRate = 0;         // projected values at -128 or 127
  double meanOwnDistance = 0;  // over the samples that pass
};

// How the samples fit their own class's template under the coarse matcher's
// limits. With classWeights (one per template), each sample of class c
// counts classWeights[c] times in passRate.
CoarseFit MeasureCoarseFit(const std::vector<int8_t>& projected, const std::vector<int>& labels,
                           const std::vector<TemplateBytes>& templates, int threads,
                           const std::vector<double>& classWeights = {});

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_COARSE_DESIGN_H
