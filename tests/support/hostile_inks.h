// Host inks built to be slow: one long stroke (or many strokes) that cycles
// corners, wanders at random or spirals, in host coordinates up to 32767 and
// up to the longest ink the interface accepts. The speed benchmark and the
// tests that compare the fast stages with their plain forms share them.
#ifndef ORVO_TESTS_SUPPORT_HOSTILE_INKS_H
#define ORVO_TESTS_SUPPORT_HOSTILE_INKS_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

namespace orvo::test {

enum class HostileShape {
  kTriangle,     // three far corners in turn
  kSquare,       // four corners in turn
  kBackAndForth, // two opposite corners in turn
  kRandom,       // points anywhere
  kRandomWalk,   // steps of a few hundred units
  kCircle,       // around a circle, a step of about 40 degrees
  kSpiral,       // out from the centre and back, many turns
  kZigzag,       // across the width, up and down
  kHalfAndHalf,  // triangle corners, then points anywhere
  kShortStrokes, // strokes of three points anywhere
  kSlowSpiral,   // one spiral out from the centre over the whole ink, a
                 // step of 57 degrees: the slowest corner search known
};

inline const char* ShapeName(HostileShape shape) {
  switch (shape) {
    case HostileShape::kTriangle: return "triangle";
    case HostileShape::kSquare: return "square";
    case HostileShape::kBackAndForth: return "back_and_forth";
    case HostileShape::kRandom: return "random";
    case HostileShape::kRandomWalk: return "random_walk";
    case HostileShape::kCircle: return "circle";
    case HostileShape::kSpiral: return "spiral";
    case HostileShape::kZigzag: return "zigzag";
    case HostileShape::kHalfAndHalf: return "half_and_half";
    case HostileShape::kShortStrokes: return "short_strokes";
    case HostileShape::kSlowSpiral: return "slow_spiral";
  }
  return "?";
}

inline constexpr HostileShape kHostileShapes[] = {
    HostileShape::kTriangle, HostileShape::kSquare,     HostileShape::kBackAndForth,
    HostileShape::kRandom,   HostileShape::kRandomWalk, HostileShape::kCircle,
    HostileShape::kSpiral,   HostileShape::kZigzag,     HostileShape::kHalfAndHalf,
    HostileShape::kShortStrokes, HostileShape::kSlowSpiral};

// A small deterministic generator (no floating point, same on every host).
class InkRandom {
 public:
  explicit InkRandom(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next(uint32_t range) {
    state_ = state_ * 1103515245u + 12345u;
    return ((state_ >> 8) & 0xFFFFFF) % range;
  }

 private:
  uint32_t state_;
};

// `entries` entries in all (end marker included, at least 3), coordinates
// `lo`..`hi`.
inline std::vector<InkPoint> HostileInk(HostileShape shape, int entries, uint32_t seed, int lo = 0,
                                        int hi = 32767) {
  InkRandom random(seed);
  const int span = hi - lo;
  std::vector<InkPoint> ink;
  auto add = [&ink, lo, hi](int64_t x, int64_t y) {
    x = x < lo ? lo : x > hi ? hi : x;
    y = y < lo ? lo : y > hi ? hi : y;
    if (x == -1) x = 0;  // never a marker
    ink.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
  };
  const int points = entries - 2;
  // Integer sine and cosine of k degrees, times 1024, by a table of a
  // quarter turn in steps of 10 degrees, interpolated.
  auto sin1024 = [](int64_t degrees) -> int64_t {
    static const int kTable[10] = {0, 178, 350, 512, 658, 784, 887, 962, 1008, 1024};
    int64_t d = ((degrees % 360) + 360) % 360;
    const int64_t sign = d >= 180 ? -1 : 1;
    d %= 180;
    if (d > 90) d = 180 - d;
    const int64_t i = d / 10, r = d % 10;
    const int64_t v = i == 9 ? 1024 : kTable[i] + (kTable[i + 1] - kTable[i]) * r / 10;
    return sign * v;
  };
  int64_t wx = lo + span / 2, wy = lo + span / 2;
  for (int i = 0; i < points; ++i) {
    switch (shape) {
      case HostileShape::kTriangle: {
        const int c = i % 3;
        add(lo + (c == 0 ? 0 : c == 1 ? span : span / 2), lo + (c == 2 ? span : 0));
        break;
      }
      case HostileShape::kSquare: {
        const int c = i % 4;
        add(lo + (c == 1 || c == 2 ? span : 0), lo + (c >= 2 ? span : 0));
        break;
      }
      case HostileShape::kBackAndForth:
        add(lo + (i % 2) * span, lo + (i % 2) * span);
        break;
      case HostileShape::kRandom:
        add(lo + random.Next(span + 1), lo + random.Next(span + 1));
        break;
      case HostileShape::kRandomWalk:
        wx += static_cast<int64_t>(random.Next(span / 40 + 1)) - span / 80;
        wy += static_cast<int64_t>(random.Next(span / 40 + 1)) - span / 80;
        wx = wx < lo ? lo : wx > hi ? hi : wx;
        wy = wy < lo ? lo : wy > hi ? hi : wy;
        add(wx, wy);
        break;
      case HostileShape::kCircle:
        add(lo + span / 2 + sin1024(90 + 40 * i) * (span / 2) / 1024,
            lo + span / 2 + sin1024(40 * i) * (span / 2) / 1024);
        break;
      case HostileShape::kSpiral: {
        const int64_t turn = i % 4000;
        const int64_t radius = (turn < 2000 ? turn : 4000 - turn) * (span / 2) / 2000;
        add(lo + span / 2 + sin1024(90 + 17 * i) * radius / 1024, lo + span / 2 + sin1024(17 * i) * radius / 1024);
        break;
      }
      case HostileShape::kZigzag:
        add(lo + (static_cast<int64_t>(i) * 37) % (span + 1), lo + (i % 2) * span);
        break;
      case HostileShape::kHalfAndHalf:
        if (i < points / 2) {
          const int c = i % 3;
          add(lo + (c == 0 ? 0 : c == 1 ? span : span / 2), lo + (c == 2 ? span : 0));
        } else {
          add(lo + random.Next(span + 1), lo + random.Next(span + 1));
        }
        break;
      case HostileShape::kSlowSpiral: {
        const int64_t radius = static_cast<int64_t>(i) * (span / 2) / points;
        add(lo + span / 2 + sin1024(90 + 57 * i) * radius / 1024, lo + span / 2 + sin1024(57 * i) * radius / 1024);
        break;
      }
      case HostileShape::kShortStrokes:
        if (i % 4 == 3) {
          ink.push_back(kPenUp);
        } else {
          add(lo + random.Next(span + 1), lo + random.Next(span + 1));
        }
        break;
    }
  }
  ink.push_back(kPenUp);
  ink.push_back(kInkEnd);
  return ink;
}

}  // namespace orvo::test

#endif  // ORVO_TESTS_SUPPORT_HOSTILE_INKS_H
