// Segment list construction over the strokes of one ink.
#include "fine/segment_list.h"

#include "fine/angles.h"
#include "fine/merge_rules.h"
#include "fine/polygon.h"

namespace orvo {

int32_t ExtractSegments(InkPoint* ink, SegmentEnds* out) {
  SegmentList list;
  return ExtractSegments(ink, out, &list);
}

int32_t ExtractSegments(InkPoint* ink, SegmentEnds* out, SegmentList* list) {
  int count = 0;
  int strokeStart = 0;
  // The walk goes on after the marker found before the stroke was rewritten,
  // so the stale tail of a reduced stroke is skipped.
  for (int i = 0; ink[i].y != -1; ++i) {
    if (ink[i].x != kMarkerX) continue;
    TakeStroke(&ink[strokeStart], list->segments, &count);
    strokeStart = i + 1;
  }
  list->count = count;
  for (int k = 0; k < count; ++k) {
    const Segment& s = list->segments[k];
    out[k] = SegmentEnds{s.x1, s.y1, s.x2, s.y2};
  }
  return count;
}

bool TakeStroke(InkPoint* stroke, Segment* list, int* count) {
  if (*count >= kMaxSegments - 1) return false;  // a stroke may not take the single last entry
  if (IsDegenerateStroke(stroke)) return false;
  // The stroke may add at most kMaxSegments - *count segments, which take
  // that many + 1 corners: later corners would be cut off unread, so they
  // are not searched for. This bounds the work on a stroke of thousands of
  // corners (each corner costs searches over the rest of the stroke).
  ReduceStroke(stroke, kMaxSegments + 1 - *count);
  BuildStrokeSegments(stroke, list, count);
  return true;
}

void BuildStrokeSegments(InkPoint* stroke, Segment* list, int* count) {
  Segment* own = list + *count;
  int n = 0;
  for (int p = 0; stroke[p].x != kMarkerX && stroke[p + 1].x != kMarkerX; ++p) {
    if (*count + n >= kMaxSegments) break;  // the stroke's remaining segments are lost
    const InkPoint& a = stroke[p];
    const InkPoint& b = stroke[p + 1];
    Segment& s = own[n++];
    s.code = static_cast<uint8_t>(DirectionCode(a.x, a.y, b.x, b.y));
    SetSegmentEnds(&s, a.x, a.y, b.x, b.y);
  }

  do {
    while (MergePairs(own, &n)) {
    }
  } while (MergeMiddles(own, &n));

  if (n == 1) {
    if (own[0].length < 2) return;
    // A single stroke written upward, within 10 degrees of straight up.
    if (own[0].code == kSegReverse && own[0].heading < 100) own[0].code = kSegHorizontal;
  }

  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (own[i].code == kSegReverse) continue;
    if (kept != i) own[kept] = own[i];
    ++kept;
  }
  *count += kept;
}

}  // namespace orvo
