// Discriminative refinement of the coarse templates: starting from the class
// means, each template is drawn toward its own training samples that lie
// near the boundary with another class's template and pushed away from
// the other classes' samples that come too close to it (a batch
// minimum-classification-error step in the projected space: the loss of a
// sample is sigmoid(steepness * (d_own - d_rival) / (d_own + d_rival)) with
// d the squared distances the coarse matcher takes, and d_rival that of the
// nearest template of another class). Each step moves a template by `rate`
// times the weighted pulls and pushes summed over the samples, divided by
// its class's sample count; stronger steps push templates out of reach of
// their own samples.
#ifndef ORVO_TOOLS_BUILDER_COARSE_REFINE_H
#define ORVO_TOOLS_BUILDER_COARSE_REFINE_H

#include <cstdint>
#include <vector>

#include "builder/coarse_design.h"

namespace orvo::tools {

struct RefineOptions {
  int epochs = 4;          // batch steps; 0 keeps the class means
  double rate = 1.0;       // step per epoch, as a share of a class's mean pull
  double steepness = 8.0;  // of the sigmoid: how near the boundary a sample must lie to count
  double push = 0.5;       // weight of the push away from other classes' samples, against the pull
};

// The refined templates (as bytes v + 128). `projected` holds 64 values per
// sample, labels[i] in 0 .. templates.size() - 1. The result does not depend
// on the number of threads.
std::vector<TemplateBytes> RefineTemplates(const std::vector<int8_t>& projected, const std::vector<int>& labels,
                                           const std::vector<TemplateBytes>& start, const RefineOptions& options,
                                           int threads);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_COARSE_REFINE_H
