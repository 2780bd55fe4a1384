// Segment endpoints and the values derived from them.
#include "fine/segment.h"

#include "fine/angles.h"

namespace orvo {

void SetSegmentEnds(Segment* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  s->x1 = x1;
  s->y1 = y1;
  s->x2 = x2;
  s->y2 = y2;
  s->length = SegmentLength(x1, y1, x2, y2);
  s->heading = Heading(x1, y1, x2, y2);
}

}  // namespace orvo
