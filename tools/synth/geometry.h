// Plane geometry for the synthetic handwriting: points in em (the character
// box side is 1, y down) and polylines of them.
#ifndef ORVO_TOOLS_SYNTH_GEOMETRY_H
#define ORVO_TOOLS_SYNTH_GEOMETRY_H

#include <cmath>
#include <vector>

namespace orvo::tools::synth {

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;

struct Vec {
  double x, y;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
inline double Length(Vec a) { return std::hypot(a.x, a.y); }
inline double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
inline Vec Rotate(Vec a, double rad) {
  const double c = std::cos(rad), s = std::sin(rad);
  return {a.x * c - a.y * s, a.x * s + a.y * c};
}

using Line = std::vector<Vec>;

// The centre of the line's bounding box.
inline Vec Centre(const Line& line) {
  Vec lo = line[0], hi = line[0];
  for (const Vec& p : line) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y)};
  }
  return (lo + hi) * 0.5;
}

inline double PathLength(const Line& line) {
  double sum = 0;
  for (size_t i = 1; i < line.size(); ++i) sum += Length(line[i] - line[i - 1]);
  return sum;
}

// Strokes shorter than this (chord, em) are dots and ticks, when their path
// is no longer than 1.5 times it either.
constexpr double kShortStroke = 0.15;
inline bool IsDotOrTick(const Line& line) {
  return line.size() >= 2 && Length(line.back() - line.front()) < kShortStroke &&
         PathLength(line) < 1.5 * kShortStroke;
}

// Unit direction at the start or end of a line (over its first or last
// few points; (1, 0) when they coincide).
inline Vec EndTangent(const Line& line, bool atStart) {
  const size_t n = line.size();
  const size_t k = n > 7 ? 6 : n - 1;
  Vec d = atStart ? line[k] - line[0] : line[n - 1] - line[n - 1 - k];
  const double len = Length(d);
  return len > 1e-9 ? d * (1.0 / len) : Vec{1, 0};
}

}  // namespace orvo::tools::synth

#endif  // ORVO_TOOLS_SYNTH_GEOMETRY_H
