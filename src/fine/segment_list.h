// Segment list construction: turns the grid ink of one character into the
// ordered list of its strokes' coded segments (at most kMaxSegments).
//
// Each stroke is reduced to its corners, every pair of consecutive corners
// becomes a Segment, the stroke's segments are merged until no rule applies,
// and reverse segments are dropped (except a single upward stroke, which
// counts as horizontal). Strokes are never merged with each other.
#ifndef ORVO_FINE_SEGMENT_LIST_H
#define ORVO_FINE_SEGMENT_LIST_H

#include <cstdint>

#include "core/model_layout.h"
#include "core/types.h"
#include "fine/segment.h"

namespace orvo {

// The endpoints of one segment, grid coordinates.
struct SegmentEnds {
  int32_t x1, y1, x2, y2;
};

struct SegmentList {
  Segment segments[kMaxSegments];
  int32_t count;  // entries at and beyond count are scratch
};

// Fills out[0..count-1] (the caller gives 75 entries) with the segments of
// the grid ink and returns count, 0..75. The strokes of the ink are reduced
// in place. Points after the last pen-up marker form no stroke. The segments
// are built in `list` (left holding them, count included), or, without one,
// in a list of the call's own on the stack.
int32_t ExtractSegments(InkPoint* ink, SegmentEnds* out);
int32_t ExtractSegments(InkPoint* ink, SegmentEnds* out, SegmentList* list);

// Reduces one stroke and appends its segments to list[*count...]. Refuses
// (false) when 74 or more segments are listed or the stroke has fewer than
// two points.
bool TakeStroke(InkPoint* stroke, Segment* list, int* count);

// Appends the segments of an already reduced stroke to list[*count...],
// merges them, applies the single-segment rules and drops reverse segments.
// Raw segments beyond the list's 75 entries are cut off before merging.
void BuildStrokeSegments(InkPoint* stroke, Segment* list, int* count);

}  // namespace orvo

#endif  // ORVO_FINE_SEGMENT_LIST_H
