/*
 * Scores labelled inks in two passes. The first measures each ink with our recognizer and files
 * the result under its (style, group) cell; the second, run when there is a peer, gives it the
 * Chinese inks it knows and sets its answers beside the stored measurements. Misses collect in a
 * map that becomes the sorted confusion list at the end. The total methods add the finished cells
 * up for one style.
 */
#include "eval/evaluator.h"

#include <algorithm>

#include "common/ink.h"
#include "eval/case_pairs.h"
#include "orvo.h"

namespace orvo::tools {

void PeerTally::Add(const PeerTally& o) {
  samples += o.samples;
  orvoTop1 += o.orvoTop1;
  orvoTop10 += o.orvoTop10;
  top1 += o.top1;
  top10 += o.top10;
  orvoMicros += o.orvoMicros;
  micros += o.micros;
}

Tally EvalResult::StyleTotal(const std::string& style, const std::vector<Group>& groups) const {
  Tally total;
  for (const auto& [key, tally] : cells)
    if (key.first == style &&
        (groups.empty() || std::find(groups.begin(), groups.end(), key.second) != groups.end()))
      total.Add(tally);
  return total;
}

// Unlike StyleTotal, an empty `groups` matches no cell here, so the sum is 0.
int64_t EvalResult::ShapeTop1Total(const std::string& style, const std::vector<Group>& groups) const {
  int64_t total = 0;
  for (const auto& [key, count] : shapeTop1)
    if (key.first == style && std::find(groups.begin(), groups.end(), key.second) != groups.end()) total += count;
  return total;
}

PeerTally EvalResult::PeerStyleTotal(const std::string& style) const {
  PeerTally total;
  for (const auto& [key, tally] : peerCells)
    if (key.first == style) total.Add(tally);
  return total;
}

EvalResult Evaluate(const std::vector<LabelledInk>& inks, RangeChoice range, ZinniaPeer* peer,
                    int confusionLimit) {
  EvalResult result;
  result.peerRan = peer != nullptr;
  std::map<std::pair<uint16_t, uint16_t>, int64_t> misses;
  std::vector<InkMeasurement> ours;
  ours.reserve(inks.size());
  for (const LabelledInk& t : inks) {
    if (std::find(result.styles.begin(), result.styles.end(), t.style) == result.styles.end())
      result.styles.push_back(t.style);
    const uint32_t mask =
        range == RangeChoice::kAll ? static_cast<uint32_t>(kRangeAll) : GroupRangeBit(t.group);
    const InkMeasurement m = MeasureInk(t, mask);
    result.cells[{t.style, t.group}].Add(m);
    // The bool adds 1 or 0, and operator[] creates the cell either way, so a cell without a hit
    // still appears with 0.
    result.shapeTop1[{t.style, t.group}] += m.count > 0 && SameWrittenShape(t.code, m.First());
    if (!m.top1) ++misses[{t.code, m.First()}];
    ours.push_back(m);
  }
  // The peer in a pass of its own over the same inks, so that neither
  // recognizer is timed right after the other has pushed its tables out of
  // the caches.
  for (size_t i = 0; peer != nullptr && i < inks.size(); ++i) {
    const LabelledInk& t = inks[i];
    if ((t.group != Group::kGb1 && t.group != Group::kGb2) || !peer->Knows(t.label)) continue;
    // `ours` holds one measurement per ink in the order of `inks`; the first pass must not skip an
    // ink, or this index would pair the peer with another ink's figures.
    const InkMeasurement& m = ours[i];
    double peerMicros = 0;
    const std::vector<std::string> answer =
        peer->Recognize(FromInkWords(t.words.data(), t.words.size()), 10, &peerMicros);
    PeerTally& p = result.peerCells[{t.style, t.group}];
    ++p.samples;
    p.orvoTop1 += m.top1;
    p.orvoTop10 += m.top10;
    p.top1 += !answer.empty() && answer[0] == t.label;
    p.top10 += std::find(answer.begin(), answer.end(), t.label) != answer.end();
    p.orvoMicros += m.micros;
    p.micros += peerMicros;
  }
  for (const auto& [pair, count] : misses) result.confusions.push_back({pair.first, pair.second, count});
  // The map hands the pairs over by rising codes and the stable sort keeps that order among equal
  // counts, so ties are cut at the limit the same way on each run.
  std::stable_sort(result.confusions.begin(), result.confusions.end(),
                   [](const Confusion& a, const Confusion& b) { return a.count > b.count; });
  // The size is cast to int so that a negative limit compares as negative; it then empties the
  // list, as 0 does.
  if (static_cast<int>(result.confusions.size()) > confusionLimit)
    result.confusions.resize(std::max(confusionLimit, 0));
  return result;
}

}  // namespace orvo::tools
