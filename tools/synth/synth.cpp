#include "synth/synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "synth/fast_writing.h"
#include "synth/geometry.h"
#include "synth/habits.h"
#include "synth/random.h"

namespace orvo::tools {
namespace {

using namespace synth;

// Spacing of the dense polylines every geometric step works on, in em.
constexpr double kSpacing = 0.004;
// Slowest pen speed, as a fraction of full speed: a pen at rest still
// moves on, so every stroke ends after a bounded number of samples.
constexpr double kMinSpeed = 0.07;

// The polyline resampled so that no two neighbours are more than kSpacing
// apart (the original vertices are kept, so corners stay sharp).
Line Densify(const Line& line) {
  Line out;
  if (line.empty()) return out;
  out.push_back(line[0]);
  for (size_t i = 1; i < line.size(); ++i) {
    const Vec a = line[i - 1], b = line[i];
    const int steps = std::max(1, static_cast<int>(std::ceil(Length(b - a) / kSpacing)));
    for (int k = 1; k <= steps; ++k) out.push_back(a + (b - a) * (static_cast<double>(k) / steps));
  }
  return out;
}

// Moving average over a window of `half` points each side (shrinking toward
// the ends, so the end points stay where they are).
Line Smooth(const Line& line, int half) {
  if (half <= 0 || line.size() < 3) return line;
  Line out(line.size());
  const int n = static_cast<int>(line.size());
  for (int i = 0; i < n; ++i) {
    const int h = std::min({half, i, n - 1 - i});
    Vec sum{0, 0};
    for (int j = i - h; j <= i + h; ++j) sum = sum + line[j];
    out[i] = sum * (1.0 / (2 * h + 1));
  }
  return out;
}

// A smooth displacement field: a few plane sine waves per axis.
class Warp {
 public:
  Warp(Random& rng, double amplitude, double frequency) {
    for (Wave* waves : {wx_, wy_})
      for (int k = 0; k < kWaves; ++k) {
        const double angle = rng.Uniform(0, 2 * kPi);
        const double f = rng.Uniform(0.3, std::max(0.3, frequency));
        waves[k] = {std::cos(angle) * f * 2 * kPi, std::sin(angle) * f * 2 * kPi,
                    rng.Uniform(0, 2 * kPi), amplitude / kWaves * rng.Uniform(0.5, 1.0)};
      }
  }
  Vec operator()(Vec p) const { return {p.x + Sum(wx_, p), p.y + Sum(wy_, p)}; }

 private:
  static constexpr int kWaves = 3;
  struct Wave {
    double kx, ky, phase, amplitude;
  };
  static double Sum(const Wave* waves, Vec p) {
    double s = 0;
    for (int k = 0; k < kWaves; ++k)
      s += waves[k].amplitude * std::sin(waves[k].kx * p.x + waves[k].ky * p.y + waves[k].phase);
    return s;
  }
  Wave wx_[kWaves], wy_[kWaves];
};

// Local bulges and pinches: each bump pushes points away from (or pulls
// them toward) its centre, most at about half its radius and not at all at
// the centre or far away.
class Bumps {
 public:
  Bumps(Random& rng, int count, double amplitude) {
    for (int k = 0; k < count; ++k) {
      const double sign = rng.Chance(0.5) ? 1.0 : -1.0;
      bumps_.push_back({{rng.Uniform(0.15, 0.85), rng.Uniform(0.15, 0.85)}, rng.Uniform(0.15, 0.3),
                        sign * amplitude * rng.Uniform(0.5, 1.0)});
    }
  }
  Vec operator()(Vec p) const {
    Vec out = p;
    for (const Bump& b : bumps_) {
      const Vec d = p - b.centre;
      const double r = Length(d) / b.radius;
      if (r < 1e-9) continue;
      // r * exp(-r^2) peaks at r = 0.71 with 0.43; scaled to peak at 1.
      const double push = b.amplitude * 2.33 * r * std::exp(-r * r);
      out = out + d * (push / (r * b.radius));
    }
    return out;
  }

 private:
  struct Bump {
    Vec centre;
    double radius, amplitude;
  };
  std::vector<Bump> bumps_;
};

// Bows a dense line sideways: every point moves along the chord's normal by
// `amount` em times sin(pi * t), t the fraction of the length.
void Bow(Line& line, double amount) {
  if (line.size() < 3 || amount == 0) return;
  const Vec chord = line.back() - line.front();
  const double len = Length(chord);
  if (len < 0.02) return;
  const Vec normal = {-chord.y / len, chord.x / len};
  std::vector<double> arc(line.size(), 0.0);
  for (size_t i = 1; i < line.size(); ++i) arc[i] = arc[i - 1] + Length(line[i] - line[i - 1]);
  for (size_t i = 0; i < line.size(); ++i)
    line[i] = line[i] + normal * (amount * std::sin(kPi * arc[i] / arc.back()));
}

// The connecting path of a cursive join: a cubic curve leaving the first
// stroke along its end direction and entering the next along its start
// direction (end points excluded).
Line JoinPath(const Line& from, const Line& to) {
  const Vec p0 = from.back(), p3 = to.front();
  const double d = Length(p3 - p0);
  const Vec p1 = p0 + EndTangent(from, false) * (0.3 * d);
  const Vec p2 = p3 - EndTangent(to, true) * (0.3 * d);
  const int steps = std::max(2, static_cast<int>(d / kSpacing));
  Line out;
  for (int k = 1; k < steps; ++k) {
    const double t = static_cast<double>(k) / steps, u = 1 - t;
    out.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
  }
  return out;
}

// A short flick at the end: the pen turns by 100..160 degrees to one side
// and runs on for `length` em while curving.
void AddHook(Line& line, Random& rng, double length) {
  if (line.size() < 2) return;
  const Vec dir = EndTangent(line, false);
  const double side = rng.Chance(0.5) ? 1.0 : -1.0;
  const double turn = side * rng.Uniform(100, 160) * kDegree;
  const int steps = std::max(3, static_cast<int>(length / kSpacing));
  Vec p = line.back();
  for (int k = 1; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps;
    p = p + Rotate(dir, turn * std::min(1.0, 0.4 + t)) * (length / steps);
    line.push_back(p);
  }
}

// The pen's speed at every point of a dense line, as a fraction of full
// speed: it rises from rest over accelLength at the start and falls to rest
// over accelLength at the end (in proportion to the distance from the end,
// so the pen settles on the end point in ever shorter steps), and dips at
// corners (to cornerSpeed at 90 degrees) over the same distance on either
// side.
std::vector<double> SpeedProfile(const Line& line, const std::vector<double>& arc,
                                 const SynthParams& params) {
  const size_t n = line.size();
  const double total = arc.back();
  const double accel = std::max(params.accelLength, 1e-3);
  std::vector<double> speed(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    const double ends = std::min(arc[i], total - arc[i]);
    speed[i] = std::min(1.0, std::max(0.0, ends) / accel);
  }
  // Turning angle over a window of about 0.02 em on each side.
  const int w = std::max(1, static_cast<int>(0.02 / kSpacing));
  const int reach = std::max(1, static_cast<int>(accel / kSpacing));
  for (int i = w; i + w < static_cast<int>(n); ++i) {
    const Vec a = line[i] - line[i - w], b = line[i + w] - line[i];
    const double la = Length(a), lb = Length(b);
    if (la < 1e-9 || lb < 1e-9) continue;
    const double cosine = std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0, 1.0);
    const double turn = std::acos(cosine) / (kPi / 2);  // 1 at 90 degrees
    if (turn < 0.15) continue;
    const double dip = 1.0 - (1.0 - params.cornerSpeed) * std::min(1.0, turn);
    for (int j = std::max(0, i - reach); j < std::min<int>(n, i + reach + 1); ++j) {
      const double near = 1.0 - std::abs(arc[j] - arc[i]) / accel;
      if (near <= 0) continue;
      speed[j] = std::min(speed[j], 1.0 - (1.0 - dip) * near);
    }
  }
  for (double& s : speed) s = std::max(s, kMinSpeed);
  return speed;
}

// The points a pen moving along the line with the speed profile leaves at
// every time step: from the start, each step advances by speed * step.
Line SampleBySpeed(const Line& line, double fullSpeed /* em per ms */, const SynthParams& params,
                   const SpeedWobble& wobble) {
  std::vector<double> arc(line.size(), 0.0);
  for (size_t i = 1; i < line.size(); ++i) arc[i] = arc[i - 1] + Length(line[i] - line[i - 1]);
  const double total = arc.back();
  if (total <= 0) return {line.front()};
  const std::vector<double> speed = SpeedProfile(line, arc, params);
  Line out;
  double s = 0;
  size_t seg = 0;
  for (;;) {
    while (seg + 1 < line.size() && arc[seg + 1] < s) ++seg;
    if (seg + 1 >= line.size()) break;
    const double len = arc[seg + 1] - arc[seg];
    const double t = len > 0 ? (s - arc[seg]) / len : 0;
    out.push_back(line[seg] + (line[seg + 1] - line[seg]) * t);
    const double v = speed[seg] + (speed[seg + 1] - speed[seg]) * t;
    s += v * wobble(s) * fullSpeed * params.timeStep;
    if (s >= total) break;
  }
  out.push_back(line.back());
  return out;
}

}  // namespace

const char* StyleName(Style style) {
  switch (style) {
    case Style::kNeat: return "neat";
    case Style::kNormal: return "normal";
    case Style::kCursive: return "cursive";
  }
  return "normal";
}

std::optional<Style> StyleFromName(const std::string& name) {
  for (Style s : {Style::kNeat, Style::kNormal, Style::kCursive})
    if (name == StyleName(s)) return s;
  return std::nullopt;
}

SynthParams ParamsFor(Style style) {
  SynthParams p;  // the defaults are the normal style
  switch (style) {
    case Style::kNormal:
      break;
    case Style::kNeat:
      p.rotationMax = 2;
      p.shearMax = 0.05;
      p.aspectMax = 0.06;
      p.scaleSd = 0.03;
      p.strokeShiftSd = 0.01;
      p.strokeRotationSd = 1.5;
      p.strokeScaleSd = 0.03;
      p.warpAmplitude = 0.012;
      p.warpFrequency = 1.2;
      p.emTime = 220;
      p.cornerSpeed = 0.25;
      p.speedSd = 0.1;
      p.noiseSd = 0.4;
      p.hookProbability = 0.03;
      p.joinProbability = 0;
      p.swapProbability = 0.01;
      p.cornerRounding = 0.05;
      p.loopRestartProbability = 0.15;
      p.reverseShortProbability = 0.02;
      p.crossSwapProbability = 0.05;
      p.joinTurnProbability = 0;
      p.componentProbability = 0.2;
      p.componentScaleSd = 0.05;
      p.componentShiftSd = 0.012;
      p.driftSd = 0.005;
      p.closureSd = 0.005;
      break;
    case Style::kCursive:
      p.rotationMax = 6;
      p.shearMax = 0.18;
      p.aspectMax = 0.15;
      p.scaleSd = 0.05;
      p.strokeShiftSd = 0.03;
      p.strokeRotationSd = 5;
      p.strokeScaleSd = 0.08;
      p.warpAmplitude = 0.035;
      p.warpFrequency = 1.8;
      p.emTime = 110;
      p.cornerSpeed = 0.45;
      p.speedSd = 0.2;
      p.noiseSd = 0.8;
      p.hookProbability = 0.15;
      p.joinProbability = 0.35;
      p.swapProbability = 0.06;
      p.cornerRounding = 0.6;
      p.loopRestartProbability = 0.4;
      p.reverseShortProbability = 0.08;
      p.crossSwapProbability = 0.15;
      p.joinTurnProbability = 0.35;
      p.componentProbability = 0.5;
      p.componentScaleSd = 0.12;
      p.componentShiftSd = 0.03;
      p.driftSd = 0.02;
      p.closureSd = 0.02;
      break;
  }
  return p;
}

SynthParams ChineseParamsFor(Style style) {
  SynthParams p = ParamsFor(style);
  if (style == Style::kCursive) {
    p.joinProbability = 0.6;
    p.joinTurnProbability = 0.5;
    p.cornerRounding = 0.75;
    p.rotationMax = 7.8;
    p.shearMax = 0.286;
    p.aspectMax = 0.195;
    p.warpAmplitude = 0.0585;
    p.strokeShiftSd = 0.049;
    p.strokeRotationSd = 9.8;
    p.strokeScaleSd = 0.112;
    p.componentScaleSd = 0.15;
    p.componentShiftSd = 0.04;
  }
  return p;
}

SynthParams HeldOutParamsFor(Style style) {
  SynthParams p = TestParamsFor(style);
  p.bowSd = 0.02;
  p.bumpCount = 2;
  p.bumpAmplitude = 0.03;
  p.otherJoinProbability = 0.5;
  switch (style) {
    case Style::kNeat:
      p.dotMergeProbability = 0.05;
      p.entryTickProbability = 0.04;
      p.tailProbability = 0.03;
      p.speedWobble = 0.2;
      break;
    case Style::kNormal:
      p.dotMergeProbability = 0.15;
      p.entryTickProbability = 0.1;
      p.tailProbability = 0.1;
      p.speedWobble = 0.3;
      break;
    case Style::kCursive:
      p.bumpCount = 3;
      p.bumpAmplitude = 0.04;
      p.dotMergeProbability = 0.4;
      p.entryTickProbability = 0.2;
      p.tailProbability = 0.3;
      p.speedWobble = 0.45;
      p.joinProbability = 0.45;
      break;
  }
  return p;
}

SynthParams HarshHeldOutParamsFor(Style style) {
  SynthParams p = HeldOutParamsFor(style);
  for (double* v : {&p.rotationMax, &p.shearMax, &p.strokeShiftSd, &p.strokeRotationSd, &p.strokeScaleSd,
                    &p.componentScaleSd, &p.componentShiftSd, &p.bowSd, &p.bumpAmplitude})
    *v *= 1.5;
  p.aspectMax *= 1.3;
  p.warpAmplitude *= 1.4;
  p.bumpCount += 1;
  p.cornerRounding = std::min(1.0, p.cornerRounding + 0.15);
  p.joinProbability = std::min(0.9, p.joinProbability * 1.6);
  for (double* v : {&p.joinTurnProbability, &p.dotMergeProbability, &p.entryTickProbability, &p.tailProbability})
    *v = std::min(0.9, *v * 1.5);
  p.speedWobble *= 1.3;
  return p;
}

SynthParams TestParamsFor(Style style) {
  SynthParams p = ParamsFor(style);
  p.sizeMin = 120;
  p.sizeMax = 450;
  p.offsetMin = 5;
  p.offsetMax = 260;
  p.rotationMax *= 1.5;
  p.warpAmplitude *= 1.4;
  p.warpFrequency += 0.4;
  p.strokeShiftSd *= 1.25;
  p.timeStep = 10;
  p.noiseSd *= 1.3;
  return p;
}

namespace {

std::vector<Line> SkeletonLines(const Skeleton& skeleton) {
  std::vector<Line> strokes;
  for (const auto& s : skeleton.strokes) {
    Line line;
    for (const auto& p : s) line.push_back({p[0], p[1]});
    if (!line.empty()) strokes.push_back(std::move(line));
  }
  if (strokes.empty()) throw std::invalid_argument("a skeleton without strokes cannot be written");
  return strokes;
}

// Per-stroke rotation, scale and shift about the stroke's centre.
void DistortStrokes(std::vector<Line>& strokes, const SynthParams& params, Random& rng) {
  for (Line& line : strokes) {
    const Vec c = Centre(line);
    const double rot = rng.Normal(params.strokeRotationSd) * kDegree;
    const double scale = std::exp(rng.Normal(params.strokeScaleSd));
    const Vec shift = {rng.Normal(params.strokeShiftSd), rng.Normal(params.strokeShiftSd)};
    for (Vec& p : line) p = c + Rotate(p - c, rot) * scale + shift;
  }
}

// Global affine distortion about the box centre.
void DistortGlobally(std::vector<Line>& strokes, const SynthParams& params, Random& rng) {
  const double rot = rng.Symmetric(params.rotationMax) * kDegree;
  const double shear = rng.Symmetric(params.shearMax);
  const double aspect = rng.Symmetric(params.aspectMax);
  const double scale = std::exp(rng.Normal(params.scaleSd));
  const Vec mid = {0.5, 0.5};
  for (Line& line : strokes)
    for (Vec& p : line) {
      Vec q = p - mid;
      q.x += shear * q.y;
      q = {q.x * std::exp(aspect), q.y * std::exp(-aspect)};
      p = mid + Rotate(q, rot) * scale;
    }
}

// Elastic warp on dense lines (with the held-out family's bows and bumps,
// which draw from the generator only when they are on), then rounding of the
// corners.
void WarpAndRound(std::vector<Line>& strokes, const SynthParams& params, Random& rng) {
  const Warp warp(rng, params.warpAmplitude, params.warpFrequency);
  const Bumps bumps(rng, params.bumpCount, params.bumpAmplitude);
  const int smoothHalf = static_cast<int>(std::lround(params.cornerRounding * 0.03 / kSpacing));
  for (Line& line : strokes) {
    line = Densify(line);
    if (params.bowSd > 0) Bow(line, rng.Normal(params.bowSd));
    for (Vec& p : line) p = bumps(warp(p));
    line = Smooth(line, smoothHalf);
  }
}

// Entry ticks, end hooks and cursive joins: the paths the pen draws
// without lifting.
std::vector<Line> PenPaths(std::vector<Line>& strokes, const SynthParams& params, Random& rng) {
  AddEntryTicks(strokes, params.entryTickProbability, params.entryTickLength, rng);
  std::vector<Line> pen;
  bool joinNext = false;
  for (Line& line : strokes) {
    if (rng.Chance(params.hookProbability))
      AddHook(line, rng, params.hookLength * rng.Uniform(0.5, 1.5));
    if (!pen.empty() && joinNext) {
      size_t skip = 0;
      if (params.otherJoinProbability > 0 && rng.Chance(params.otherJoinProbability)) {
        skip = AppendOtherJoin(pen.back(), line, kSpacing, rng);
      } else {
        Line path = JoinPath(pen.back(), line);
        pen.back().insert(pen.back().end(), path.begin(), path.end());
      }
      pen.back().insert(pen.back().end(), line.begin() + static_cast<std::ptrdiff_t>(skip), line.end());
    } else {
      if (!pen.empty() && params.tailProbability > 0 && rng.Chance(params.tailProbability))
        AddLiftTail(pen.back(), line.front(), params.tailLength * rng.Uniform(0.5, 1.5), kSpacing);
      pen.push_back(line);
    }
    joinNext = rng.Chance(params.joinProbability);
  }
  return pen;
}

// Speed, time sampling, placement on the pad, noise and rounding to pixels.
Ink WriteOnPad(const std::vector<Line>& pen, const SynthParams& params, Random& rng) {
  const double size = rng.Uniform(params.sizeMin, params.sizeMax);
  const Vec offset = {rng.Uniform(params.offsetMin, params.offsetMax),
                      rng.Uniform(params.offsetMin, params.offsetMax)};
  std::vector<Line> placed;
  Vec low = {0, 0};
  for (const Line& line : pen) {
    const double fullSpeed = std::exp(rng.Normal(params.speedSd)) / params.emTime;
    const SpeedWobble wobble(params.speedWobble, rng);
    Line out;
    for (const Vec& p : SampleBySpeed(line, fullSpeed, params, wobble)) {
      out.push_back({offset.x + p.x * size + rng.Normal(params.noiseSd),
                     offset.y + p.y * size + rng.Normal(params.noiseSd)});
      low = {std::min(low.x, out.back().x), std::min(low.y, out.back().y)};
    }
    placed.push_back(std::move(out));
  }
  // A character pushed past the pad's top or left edge moves back inside
  // whole (clamping single points would flatten it).
  const Vec shift = low * -1.0;
  Ink ink;
  for (const Line& line : placed) {
    Stroke stroke;
    for (const Vec& p : line) {
      const Point q = {static_cast<int>(std::min(std::lround(p.x + shift.x), 32767L)),
                       static_cast<int>(std::min(std::lround(p.y + shift.y), 32767L))};
      if (!stroke.empty() && stroke.back().x == q.x && stroke.back().y == q.y) continue;
      stroke.push_back(q);
    }
    if (stroke.size() == 1) stroke.push_back({stroke[0].x + 1, stroke[0].y + 1});
    ink.strokes.push_back(std::move(stroke));
  }
  return ink;
}

}  // namespace

Ink Synthesize(const Skeleton& skeleton, const SynthParams& params, uint64_t seed) {
  std::vector<Line> strokes = SkeletonLines(skeleton);
  Random rng(seed);
  // Every step draws from one generator, in this order.
  ApplyWriterHabits(strokes, params, rng);  // order, direction, joined turns, components, drift
  MergeDotRuns(strokes, params.dotMergeProbability, rng);
  DistortStrokes(strokes, params, rng);
  DistortGlobally(strokes, params, rng);
  WarpAndRound(strokes, params, rng);
  const std::vector<Line> pen = PenPaths(strokes, params, rng);
  return WriteOnPad(pen, params, rng);
}

Ink SynthesizeEntry(const RepertoireEntry& entry, const SynthParams& params, uint64_t seed,
                    SkeletonSet set) {
  const std::vector<Skeleton>& skeletons =
      set == SkeletonSet::kHeldOut && !entry.heldOutSkeletons.empty() ? entry.heldOutSkeletons : entry.skeletons;
  if (skeletons.empty())
    throw std::invalid_argument("no skeleton for " + entry.utf8);
  uint64_t state = seed ^ 0x5DEECE66Dull;
  const size_t pick = SplitMix64(state) % skeletons.size();
  Ink ink = Synthesize(skeletons[pick], params, seed);
  ink.label = entry.utf8;
  return ink;
}

uint64_t SampleSeed(uint64_t runSeed, int slot, int index) {
  uint64_t state = runSeed;
  uint64_t h = SplitMix64(state);
  state = h ^ (static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 32 | static_cast<uint32_t>(index));
  return SplitMix64(state);
}

}  // namespace orvo::tools
