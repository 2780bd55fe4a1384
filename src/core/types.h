// Shared vocabulary of the library: ink points, character codes, class indices,
// range-mask bits and the candidate-list convention used by both classifiers.
#ifndef ORVO_CORE_TYPES_H
#define ORVO_CORE_TYPES_H

#include <cstdint>

#include "orvo.h"

namespace orvo {

// One entry of an ink: a point, or a marker. Points have coordinates 0..32767;
// (-1, 0) closes a stroke, (-1, -1) ends the ink.
using InkPoint = OrvoInkPoint;

inline constexpr int16_t kMarkerX = -1;
inline constexpr InkPoint kPenUp = {-1, 0};
inline constexpr InkPoint kInkEnd = {-1, -1};

inline bool IsPenUp(const InkPoint& p) { return p.x == -1 && p.y == 0; }
inline bool IsInkEnd(const InkPoint& p) { return p.x == -1 && p.y == -1; }

// A two-byte GB2312/GBK code held as lead + 256 * trail (lead byte low).
using CharCode = uint16_t;

// Position of a code in the ClassCodeTable, 0..kClassCount-1; -1 is "no class".
using ClassIndex = int16_t;
inline constexpr int kClassCount = 10836;
inline constexpr ClassIndex kNoClass = -1;

// Candidate lists are two parallel arrays (classes, distances) sorted by
// ascending distance. Callers give both arrays capacity + 1 entries: an
// insertion into a full list uses the entry just past the capacity.
inline constexpr int kCandidateCapacity = 100;

}  // namespace orvo

#endif  // ORVO_CORE_TYPES_H
