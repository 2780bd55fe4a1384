// Host inks for tests and fuzz targets: inks built from strokes, inks of an
// exact length, ink comparison, and three characters as a host would capture
// them. Needs nothing of the library beyond its ink vocabulary.
#ifndef ORVO_TESTS_SUPPORT_INKS_H
#define ORVO_TESTS_SUPPORT_INKS_H

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/types.h"

namespace orvo::test {

using Ink = std::vector<InkPoint>;

// Every stroke closed by a pen-up marker, the ink by the end marker.
inline Ink MakeInk(const std::vector<std::vector<std::pair<int, int>>>& strokes) {
  Ink ink;
  for (const auto& stroke : strokes) {
    for (const auto& [x, y] : stroke) ink.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    ink.push_back(kPenUp);
  }
  ink.push_back(kInkEnd);
  return ink;
}

// An ink of exactly `entries` entries, end marker included: one-point
// strokes.
inline Ink InkOfEntries(int32_t entries) {
  Ink ink;
  while (static_cast<int32_t>(ink.size()) < entries - 1) {
    const int16_t k = static_cast<int16_t>(ink.size() % 2000);
    ink.push_back({k, k});
    if (static_cast<int32_t>(ink.size()) < entries - 1) ink.push_back(kPenUp);
  }
  ink.push_back(kInkEnd);
  return ink;
}

inline bool SameInk(const Ink& a, const Ink& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](const InkPoint& p, const InkPoint& q) { return p.x == q.x && p.y == q.y; });
}

// Three characters as a host would capture them, in screen pixels.
inline Ink CrossInk() {
  return MakeInk({{{100, 200}, {150, 201}, {200, 200}, {250, 199}, {300, 200}},
                  {{200, 100}, {201, 150}, {200, 200}, {199, 250}, {200, 300}}});
}
inline Ink CornerInk() {
  return MakeInk({{{120, 110}, {120, 180}, {120, 260}, {190, 260}, {280, 260}}});
}
inline Ink SlashInk() {
  return MakeInk({{{300, 100}, {250, 150}, {200, 200}, {150, 250}, {100, 300}},
                  {{180, 120}, {230, 120}, {280, 120}}});
}

}  // namespace orvo::test

#endif  // ORVO_TESTS_SUPPORT_INKS_H
