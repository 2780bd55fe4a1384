// Grid inks for the fine-stage tests: inks from lists of strokes
// (support/inks.h), single strokes, and segment ends printed and compared.
#ifndef ORVO_TESTS_FINE_INK_H
#define ORVO_TESTS_FINE_INK_H

#include <ostream>
#include <utility>
#include <vector>

#include "core/types.h"
#include "fine/segment_list.h"
#include "support/inks.h"

namespace orvo::test {

using Points = std::vector<std::pair<int, int>>;

// One stroke followed by a pen-up marker.
inline std::vector<InkPoint> MakeStroke(const Points& points) {
  std::vector<InkPoint> stroke;
  for (const auto& [x, y] : points) stroke.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
  stroke.push_back(kPenUp);
  return stroke;
}

}  // namespace orvo::test

namespace orvo {
inline bool operator==(const SegmentEnds& a, const SegmentEnds& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}
inline void PrintTo(const SegmentEnds& e, std::ostream* os) {
  *os << "(" << e.x1 << ", " << e.y1 << ")-(" << e.x2 << ", " << e.y2 << ")";
}
}  // namespace orvo

#endif  // ORVO_TESTS_FINE_INK_H
