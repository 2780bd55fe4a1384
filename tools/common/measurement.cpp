/*
 * Runs one recognition per labelled ink, compares the answers and both stages' rankings with the
 * expected character, and sums the outcomes. MeasureInk fills an InkMeasurement, which Tally::Add
 * turns into counts; a second Add merges tallies, so partial ones can be combined. Rate and
 * Percent then divide those counts.
 */
#include "common/measurement.h"

#include <chrono>

#include "core/fusion.h"
#include "core/recognition.h"

namespace orvo::tools {

InkMeasurement MeasureInk(const LabelledInk& ink, uint32_t mask) {
  InkMeasurement m;
  Ranking ranking;
  CharCode codes[kMaxAnswers + 1] = {};
  int32_t scores[kMaxAnswers];
  const auto start = std::chrono::steady_clock::now();
  const int count = RecognizeWithModel(ink.words.data(), mask, &ranking, codes, scores);
  m.micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  // A negative count means the recognition failed; it is stored as 0, so the loop below is
  // skipped.
  m.count = count > 0 ? count : 0;
  for (int i = 0; i < m.count; ++i) {
    m.codes[i] = codes[i];
    // A match at index 0 sets only top1 and a later one only top10; the line after the loop makes
    // top10 include top1.
    if (codes[i] == ink.code) (i == 0 ? m.top1 : m.top10) = true;
  }
  m.top10 = m.top10 || m.top1;
  for (int i = 0; i < ranking.coarseCount && !m.coarse; ++i) {
    if (ranking.coarseClasses[i] == ink.classIndex) {
      m.coarse = true;
      m.coarseTop1 = i == 0;
    }
  }
  m.fineTop1 = ranking.fineCount > 0 && ranking.fineClasses[0] == ink.classIndex;
  return m;
}

void Tally::Add(const InkMeasurement& m) {
  ++samples;
  // Each flag adds 0 or 1, so the counts never exceed samples.
  top1 += m.top1;
  top10 += m.top10;
  coarse += m.coarse;
  coarseTop1 += m.coarseTop1;
  fineTop1 += m.fineTop1;
  micros += m.micros;
}

void Tally::Add(const Tally& o) {
  samples += o.samples;
  top1 += o.top1;
  top10 += o.top10;
  coarse += o.coarse;
  coarseTop1 += o.coarseTop1;
  fineTop1 += o.fineTop1;
  micros += o.micros;
}

double Rate(int64_t part, int64_t whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

double Percent(int64_t part, int64_t whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace orvo::tools
