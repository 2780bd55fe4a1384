// Segment: the working record of one straight piece of a stroke, as the
// segment list builds it and the merging passes join it.
#ifndef ORVO_FINE_SEGMENT_H
#define ORVO_FINE_SEGMENT_H

#include <cstdint>

namespace orvo {

struct Segment {
  // Direction code (kSegHorizontal ... kSegReverse, or kSegRemoved while a
  // merging pass runs). Recomputed only where a merge says so, so after
  // merging it may disagree with `heading`.
  uint8_t code;
  int32_t x1, y1;  // start point, grid coordinates
  int32_t x2, y2;  // end point
  int32_t length;   // SegmentLength of the endpoints, recomputed with them
  int32_t heading;  // 360 - MoveDirection of start to end, 1..360, recomputed with them
};

// Sets the end points of `s` and recomputes its length and heading; the code
// is left as it is.
void SetSegmentEnds(Segment* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace orvo

#endif  // ORVO_FINE_SEGMENT_H
