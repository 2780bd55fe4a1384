// What an evaluation reports: a text table for the terminal, a JSON summary,
// an SVG chart, and the check of the measured figures against the team's
// targets (measured and stated, never used to pick the test set).
#ifndef ORVO_TOOLS_EVAL_EVAL_REPORT_H
#define ORVO_TOOLS_EVAL_EVAL_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eval/evaluator.h"

namespace orvo::tools {

struct EvalRunInfo {
  std::string model;
  std::string source;  // "synthetic" or the ink files
  std::string range;   // "group" or "all"
  uint64_t seed = 0;
  int perClass = 0;
  std::string peerNote;  // why the peer did not run, when it did not
};

struct TargetCheck {
  std::string name;
  double value = 0;
  double goal = 0;
  bool atLeast = true;  // value >= goal meets it
  bool met = false;
};

// The targets that the result has figures for, on the held-out normal row
// (the same-source one when the held-out set was not measured; none for
// read inks alone); the peer's only when it ran.
std::vector<TargetCheck> CheckTargets(const EvalResult& result);

std::string TextTable(const EvalResult& result, const EvalRunInfo& info);
nlohmann::json SummaryJson(const EvalResult& result, const EvalRunInfo& info);
std::string ChartSvg(const EvalResult& result, const EvalRunInfo& info);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_EVAL_EVAL_REPORT_H
