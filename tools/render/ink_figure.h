// The picture of a misread character: for each ink, side by side, the ink as
// written (strokes in writing order, each its own colour, a dot where it
// starts), the normalized 64 x 64 ink the classifiers see, and the segments
// the fine stage matches; with candidates, they are listed underneath.
#ifndef ORVO_TOOLS_RENDER_INK_FIGURE_H
#define ORVO_TOOLS_RENDER_INK_FIGURE_H

#include <string>
#include <vector>

#include "common/ink.h"
#include "common/scored_recognition.h"
#include "render/figure.h"

namespace orvo::tools {

// What the stages make of one ink.
struct InkStages {
  std::vector<Stroke> normalized;  // grid coordinates 0..63
  struct Segment {
    int x1, y1, x2, y2;
  };
  std::vector<Segment> segments;
  bool prepared = false;  // false when the ink could not be prepared
};

// Thins and normalizes `ink` as recognition does and extracts its segments.
InkStages ComputeStages(const Ink& ink);

struct InkView {
  std::string title;  // e.g. "file:line 永"
  Ink ink;
  bool recognized = false;  // candidates were asked for
  ScoredAnswer answer;
};

Figure DrawInkViews(const std::vector<InkView>& views);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_RENDER_INK_FIGURE_H
