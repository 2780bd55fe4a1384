#include "eval/evaluator.h"

#include <algorithm>
#include <chrono>

#include "common/gbk.h"
#include "core/fusion.h"
#include "core/recognition.h"
#include "orvo.h"

namespace orvo::tools {

void Tally::Add(const Tally& o) {
  samples += o.samples;
  top1 += o.top1;
  top10 += o.top10;
  coarse += o.coarse;
  micros += o.micros;
}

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

PeerTally EvalResult::PeerStyleTotal(const std::string& style) const {
  PeerTally total;
  for (const auto& [key, tally] : peerCells)
    if (key.first == style) total.Add(tally);
  return total;
}

double Percent(int64_t part, int64_t whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

EvalResult Evaluate(const std::vector<TestInk>& inks, RangeChoice range, ZinniaPeer* peer,
                    int confusionLimit) {
  EvalResult result;
  result.peerRan = peer != nullptr;
  std::map<std::pair<uint16_t, uint16_t>, int64_t> misses;
  for (const TestInk& t : inks) {
    if (std::find(result.styles.begin(), result.styles.end(), t.style) == result.styles.end())
      result.styles.push_back(t.style);
    const std::vector<OrvoInkPoint> words = ToInkWords(t.ink);
    const uint32_t mask =
        range == RangeChoice::kAll ? static_cast<uint32_t>(kRangeAll) : GroupRangeBit(t.group);
    Ranking ranking;
    CharCode codes[kMaxAnswers + 1] = {};
    int32_t scores[kMaxAnswers];
    const auto start = std::chrono::steady_clock::now();
    const int n = std::max(RecognizeWithModel(words.data(), mask, &ranking, codes, scores), 0);
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const bool top1 = n > 0 && codes[0] == t.code;
    const bool top10 = std::find(codes, codes + std::max(n, 0), t.code) != codes + std::max(n, 0);
    Tally& cell = result.cells[{t.style, t.group}];
    ++cell.samples;
    cell.top1 += top1;
    cell.top10 += top10;
    cell.coarse += std::find(ranking.coarseClasses, ranking.coarseClasses + ranking.coarseCount,
                             t.classIndex) != ranking.coarseClasses + ranking.coarseCount;
    cell.micros += micros;
    if (!top1) ++misses[{t.code, n > 0 ? codes[0] : uint16_t{0}}];

    if (peer && (t.group == Group::kGb1 || t.group == Group::kGb2) && peer->Knows(t.ink.label)) {
      double peerMicros = 0;
      const std::vector<std::string> answer = peer->Recognize(t.ink, 10, &peerMicros);
      PeerTally& p = result.peerCells[{t.style, t.group}];
      ++p.samples;
      p.orvoTop1 += top1;
      p.orvoTop10 += top10;
      p.top1 += !answer.empty() && answer[0] == t.ink.label;
      p.top10 += std::find(answer.begin(), answer.end(), t.ink.label) != answer.end();
      p.orvoMicros += micros;
      p.micros += peerMicros;
    }
  }
  for (const auto& [pair, count] : misses) result.confusions.push_back({pair.first, pair.second, count});
  std::stable_sort(result.confusions.begin(), result.confusions.end(),
                   [](const Confusion& a, const Confusion& b) { return a.count > b.count; });
  if (static_cast<int>(result.confusions.size()) > confusionLimit)
    result.confusions.resize(std::max(confusionLimit, 0));
  return result;
}

}  // namespace orvo::tools
