/*
 * Edits strokes, held as polylines in em, to imitate hurried writing. Dot merging works on the
 * stroke list and can shorten it, while ticks, joins and tails add points to single lines, and the
 * speed factor leaves the geometry alone for whoever samples the line. AppendOtherJoin adds just
 * the path between two strokes, so its caller must then append the next stroke from the returned
 * index on.
 */
#include "synth/fast_writing.h"

#include <algorithm>
#include <cmath>

namespace orvo::tools::synth {
namespace {

// How close (em) the next dot of a run starts, and the stroke a lone dot
// runs on into.
constexpr double kRunGap = 0.2;
constexpr double kRunOnGap = 0.12;

void Append(Line& a, const Line& b) { a.insert(a.end(), b.begin(), b.end()); }

}  // namespace

void MergeDotRuns(std::vector<Line>& strokes, double probability, Random& rng) {
  if (probability <= 0) return;
  std::vector<Line> out;
  for (size_t i = 0; i < strokes.size();) {
    size_t end = i + 1;  // the run is [i, end)
    if (IsDotOrTick(strokes[i]))
      while (end < strokes.size() && IsDotOrTick(strokes[end]) &&
             Length(strokes[end].front() - strokes[end - 1].back()) < kRunGap)
        ++end;
    const bool run = end - i >= 2;
    // A dot this near would already belong to the run, so the next stroke here is one that is not
    // a dot or tick.
    const bool runOn = !run && IsDotOrTick(strokes[i]) && i + 1 < strokes.size() &&
                       Length(strokes[i + 1].front() - strokes[i].back()) < kRunOnGap;
    // One draw decides for the whole run; if it fails, the strokes stay separate and the scan
    // still moves past them all.
    if ((run || runOn) && rng.Chance(probability)) {
      if (runOn) end = i + 2;
      Line merged = strokes[i];
      for (size_t k = i + 1; k < end; ++k) Append(merged, strokes[k]);
      out.push_back(std::move(merged));
    } else {
      for (size_t k = i; k < end; ++k) out.push_back(std::move(strokes[k]));
    }
    i = end;
  }
  strokes = std::move(out);
}

void AddEntryTicks(std::vector<Line>& strokes, double probability, double length, Random& rng) {
  if (probability <= 0) return;
  for (Line& line : strokes) {
    if (line.size() < 2 || !rng.Chance(probability)) continue;
    const Vec dir = EndTangent(line, true);
    const double side = rng.Chance(0.5) ? 1.0 : -1.0;
    const double turn = side * rng.Uniform(90, 150) * kDegree;
    // The offset points from the stroke's start back to where the pen lands. With a turn of 150
    // degrees it lies 30 degrees off the stroke's direction, so the pen comes in almost against
    // it.
    const Vec start = line.front() + Rotate(dir, kPi - turn) * (length * rng.Uniform(0.5, 1.5));
    line.insert(line.begin(), start);
  }
}

size_t AppendOtherJoin(Line& from, const Line& to, double spacing, Random& rng) {
  size_t skip = 0;
  double arm = 0;
  if (rng.Chance(0.5)) {
    // Shortcut: both ends cut by up to 0.04 em (at most a third of either
    // stroke), then straight across.
    const size_t cutFrom = std::min(from.size() / 3, static_cast<size_t>(rng.Uniform(0, 0.04) / spacing));
    const size_t cutTo = std::min(to.size() / 3, static_cast<size_t>(rng.Uniform(0, 0.04) / spacing));
    from.resize(from.size() - cutFrom);
    skip = cutTo;
  } else {
    // Swing: tangent arms of 0.8..1.4 times the gap, within 0.04..0.1 em
    // (a pen overshoots by a little, never around the character).
    arm = rng.Uniform(0.8, 1.4);
  }
  const Vec p0 = from.back(), p3 = to[skip];
  const double d = Length(p3 - p0);
  // With arm 1.2, a gap of 0.05 em gives a reach of 0.06, and a gap of 0.01 is raised to 0.04. A
  // shortcut has reach 0, which puts the control points on the ends and makes the curve straight.
  const double reach = arm > 0 ? std::clamp(arm * d, 0.04, 0.1) : 0;
  const Vec p1 = p0 + EndTangent(from, false) * reach;
  Line rest(to.begin() + static_cast<std::ptrdiff_t>(skip), to.end());
  const Vec p2 = p3 - EndTangent(rest, true) * reach;
  const double span = d + 2 * reach;
  const int steps = std::max(2, static_cast<int>(span / spacing));
  // Both ends are left out: p0 is already the last point of the line and p3 comes with the next
  // stroke.
  for (int k = 1; k < steps; ++k) {
    const double t = static_cast<double>(k) / steps, u = 1 - t;
    from.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
  }
  return skip;
}

void AddLiftTail(Line& from, Vec next, double length, double spacing) {
  if (from.size() < 2) return;
  const Vec start = from.back();
  const double dist = Length(next - start);
  if (dist < 1e-6) return;
  const Vec toward = (next - start) * (1.0 / dist);
  const Vec along = EndTangent(from, false);
  const double len = std::min(length, 0.4 * dist);
  const int steps = std::max(2, static_cast<int>(len / spacing));
  Vec p = start;
  for (int k = 1; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps;
    Vec d = along * (1 - t) + toward * t;
    const double l = Length(d);
    // When the next stroke lies straight behind, the two directions cancel halfway, leaving
    // nothing to normalize.
    if (l < 1e-9) d = toward;
    else d = d * (1.0 / l);
    p = p + d * (len / steps);
    from.push_back(p);
  }
}

SpeedWobble::SpeedWobble(double strength, Random& rng) : strength_(strength) {
  if (strength <= 0) return;
  for (int k = 0; k < 2; ++k) {
    k_[k] = rng.Uniform(1.5, 5) * 2 * kPi;
    phase_[k] = rng.Uniform(0, 2 * kPi);
  }
}

double SpeedWobble::operator()(double arc) const {
  if (strength_ <= 0) return 1.0;
  // The exponent stays within plus or minus strength, so the factor is always positive: strength
  // 0.45 gives about 0.64 to 1.57.
  return std::exp(strength_ * 0.5 * (std::sin(k_[0] * arc + phase_[0]) + std::sin(k_[1] * arc + phase_[1])));
}

}  // namespace orvo::tools::synth
