// Ink as the tools hold it: strokes of integer points in the host's units,
// with an optional UTF-8 label, and its conversion to the library's ink words.
#ifndef ORVO_TOOLS_COMMON_INK_H
#define ORVO_TOOLS_COMMON_INK_H

#include <cstdint>
#include <string>
#include <vector>

#include "orvo.h"

namespace orvo::tools {

struct Point {
  int x;
  int y;
};
using Stroke = std::vector<Point>;

struct Ink {
  std::string label;  // UTF-8 character, empty when unknown
  std::vector<Stroke> strokes;
};

// The library's form: every stroke closed by (-1, 0), the ink by (-1, -1).
// Empty strokes are left out. Coordinates are passed as they are (callers
// keep them within 0..32767).
std::vector<OrvoInkPoint> ToInkWords(const Ink& ink);

// The strokes of library ink words, read up to the end marker (or `count`
// entries). Points after the last pen-up form a final stroke.
Ink FromInkWords(const OrvoInkPoint* words, size_t count);

// One JSON line {"label": "...", "strokes": [[[x, y], ...], ...]} without
// the trailing newline. The label is left out when empty.
std::string ToJsonLine(const Ink& ink);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_INK_H
