// Recognizes a test set with the loaded model (MeasureInk, the measuring core
// the builder uses too) and tallies, per style and group: top-1 and top-10
// accuracy, coarse recall (the true class among the coarse stage's 100
// candidates), each stage alone, the time of the recognition, and the most
// frequent confusions. When a peer recognizer is given, the Chinese inks it
// knows are recognized by it too.
#ifndef ORVO_TOOLS_EVAL_EVALUATOR_H
#define ORVO_TOOLS_EVAL_EVALUATOR_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/measurement.h"
#include "eval/test_set.h"
#include "eval/zinnia_peer.h"

namespace orvo::tools {

// Which groups take part in each recognition: the ink's own group, or all.
enum class RangeChoice { kGroup, kAll };

// The same inks recognized by both: the peer's figures and ours on exactly
// the inks the peer knows.
struct PeerTally {
  int64_t samples = 0;
  int64_t orvoTop1 = 0;
  int64_t orvoTop10 = 0;
  int64_t top1 = 0;
  int64_t top10 = 0;
  double orvoMicros = 0;
  double micros = 0;
  void Add(const PeerTally& other);
};

struct Confusion {
  uint16_t truth = 0;
  uint16_t answer = 0;  // 0: no answer at all
  int64_t count = 0;
};

using CellKey = std::pair<std::string, Group>;  // (style, group)

struct EvalResult {
  std::vector<std::string> styles;  // in the order first met
  std::map<CellKey, Tally> cells;
  std::map<CellKey, PeerTally> peerCells;
  // Per cell: inks answered first with their character or one of the same
  // written shape (eval/case_pairs.h).
  std::map<CellKey, int64_t> shapeTop1;
  std::vector<Confusion> confusions;  // most frequent first
  bool peerRan = false;

  // Sums over the groups of a style (every group when `groups` is empty).
  Tally StyleTotal(const std::string& style, const std::vector<Group>& groups = {}) const;
  int64_t ShapeTop1Total(const std::string& style, const std::vector<Group>& groups) const;
  PeerTally PeerStyleTotal(const std::string& style) const;
};

// The model must be loaded. `peer` may be null. Keeps the `confusionLimit`
// most frequent (truth, top-1 answer) pairs among the misses.
EvalResult Evaluate(const std::vector<LabelledInk>& inks, RangeChoice range, ZinniaPeer* peer,
                    int confusionLimit);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_EVAL_EVALUATOR_H
