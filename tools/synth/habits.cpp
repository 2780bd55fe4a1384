#include "synth/habits.h"

#include <algorithm>
#include <cmath>

namespace orvo::tools::synth {
namespace {

// A stroke is closed when its ends lie this close (em) and it is long
// enough to be a loop.
constexpr double kClosedGap = 0.06;
constexpr double kClosedLength = 0.3;
// Two stroke ends this close (em) meet, so the pen may run on.
constexpr double kMeetingGap = 0.05;

bool SegmentsCross(Vec a, Vec b, Vec c, Vec d) {
  const double d1 = Cross(b - a, c - a), d2 = Cross(b - a, d - a);
  const double d3 = Cross(d - c, a - c), d4 = Cross(d - c, b - c);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Starts a closed stroke at another of its points (the loop's first and
// last points coincide, so the old start is dropped and the new one
// repeated at the end), and runs it the other way half of the time.
void Restart(Line& loop, Random& rng) {
  Line ring(loop.begin(), loop.end() - 1);
  if (ring.size() < 3) return;
  const size_t start = rng.Below(ring.size());
  std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(start), ring.end());
  ring.push_back(ring.front());
  if (rng.Chance(0.5)) std::reverse(ring.begin(), ring.end());
  loop = std::move(ring);
}

// Moves the end of the line by `amount` em along its last segment's
// direction: forward extends it, backward cuts it short (never below a
// third of its length).
void MoveEnd(Line& line, double amount) {
  if (line.size() < 2) return;
  const Vec dir = line.back() - line[line.size() - 2];
  const double len = Length(dir);
  if (len < 1e-9) return;
  if (amount >= 0) {
    line.back() = line.back() + dir * (amount / len);
    return;
  }
  double cut = std::min(-amount, PathLength(line) / 3);
  while (line.size() > 2 && cut > 0) {
    const double last = Length(line.back() - line[line.size() - 2]);
    if (last > cut) break;
    cut -= last;
    line.pop_back();
  }
  const Vec d = line.back() - line[line.size() - 2];
  const double l = Length(d);
  if (l > cut && l > 1e-9) line.back() = line.back() - d * (cut / l);
}

void Scale(Line& line, Vec centre, double scale, Vec shift) {
  for (Vec& p : line) p = centre + (p - centre) * scale + shift;
}

}  // namespace

bool Cross(const Line& a, const Line& b) {
  for (size_t i = 1; i < a.size(); ++i)
    for (size_t j = 1; j < b.size(); ++j)
      if (SegmentsCross(a[i - 1], a[i], b[j - 1], b[j])) return true;
  return false;
}

double FindGap(const std::vector<Line>& strokes, bool vertical, double tolerance) {
  struct Span {
    double lo, hi;
  };
  std::vector<Span> spans;
  for (const Line& line : strokes) {
    Span s{1e9, -1e9};
    for (const Vec& p : line) {
      const double v = vertical ? p.x : p.y;
      s = {std::min(s.lo, v), std::max(s.hi, v)};
    }
    spans.push_back(s);
  }
  if (spans.size() < 2) return -1;
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
  double best = -1, reach = spans[0].hi;
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].lo > reach - tolerance) {
      const double gap = (reach + spans[i].lo) / 2;
      if (gap >= 0.25 && gap <= 0.75 && (best < 0 || std::abs(gap - 0.5) < std::abs(best - 0.5))) best = gap;
    }
    reach = std::max(reach, spans[i].hi);
  }
  return best;
}

void ApplyWriterHabits(std::vector<Line>& strokes, const SynthParams& params, Random& rng) {
  // Closed strokes from another start, short strokes backwards.
  for (Line& line : strokes) {
    if (line.size() < 2) continue;
    const double chord = Length(line.back() - line.front());
    if (chord < kClosedGap && PathLength(line) > kClosedLength) {
      if (rng.Chance(params.loopRestartProbability)) Restart(line, rng);
    } else if (IsDotOrTick(line)) {
      if (rng.Chance(params.reverseShortProbability)) std::reverse(line.begin(), line.end());
    }
  }

  // Order: crossing neighbours change places more often than others.
  for (size_t i = 0; i + 1 < strokes.size(); ++i) {
    const double p = Cross(strokes[i], strokes[i + 1]) ? params.crossSwapProbability : params.swapProbability;
    if (rng.Chance(p)) {
      std::swap(strokes[i], strokes[i + 1]);
      ++i;
    }
  }

  // Strokes run into the next where their ends meet.
  for (size_t i = 0; i + 1 < strokes.size();) {
    Line& a = strokes[i];
    Line& b = strokes[i + 1];
    const bool toStart = Length(b.front() - a.back()) < kMeetingGap;
    const bool toEnd = !toStart && Length(b.back() - a.back()) < kMeetingGap;
    if ((toStart || toEnd) && rng.Chance(params.joinTurnProbability)) {
      if (toEnd) std::reverse(b.begin(), b.end());
      a.insert(a.end(), b.begin() + 1, b.end());
      strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      continue;  // the merged stroke may run on into the one after
    }
    ++i;
  }

  // One component larger or smaller and shifted.
  if (strokes.size() >= 2 && rng.Chance(params.componentProbability)) {
    const bool vertical = rng.Chance(0.5);
    double gap = FindGap(strokes, vertical, 0.02);
    bool cutVertical = vertical;
    if (gap < 0) {
      gap = FindGap(strokes, !vertical, 0.02);
      cutVertical = !vertical;
    }
    if (gap >= 0) {
      const bool firstSide = rng.Chance(0.5);
      const double scale = std::exp(rng.Normal(params.componentScaleSd));
      const Vec shift = {rng.Normal(params.componentShiftSd), rng.Normal(params.componentShiftSd)};
      std::vector<Line*> side;
      for (Line& line : strokes) {
        const Vec c = Centre(line);
        if (((cutVertical ? c.x : c.y) < gap) == firstSide) side.push_back(&line);
      }
      if (!side.empty()) {
        Vec lo = side[0]->front(), hi = lo;
        for (const Line* line : side)
          for (const Vec& p : *line) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
          }
        const Vec centre = (lo + hi) * 0.5;
        for (Line* line : side) Scale(*line, centre, scale, shift);
      }
    }
  }

  // Drift as the writing goes on, and sloppy ends.
  const Vec drift = {rng.Normal(params.driftSd), rng.Normal(params.driftSd)};
  const size_t n = strokes.size();
  for (size_t k = 0; k < n; ++k) {
    const double t = n > 1 ? static_cast<double>(k) / static_cast<double>(n - 1) : 0.0;
    for (Vec& p : strokes[k]) p = p + drift * t;
    if (params.closureSd > 0 && PathLength(strokes[k]) > kShortStroke) MoveEnd(strokes[k], rng.Normal(params.closureSd));
  }
}

}  // namespace orvo::tools::synth
