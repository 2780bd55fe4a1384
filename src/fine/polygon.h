// Stroke polygon approximation: reduces a stroke of the grid ink, in place,
// to its corner points (first point, every bend, last point).
//
// A stroke is the run of points from `stroke` up to the first entry whose x
// is -1 (a pen-up or the end marker). After ReduceStroke the corners occupy
// positions 0..m-1 and a pen-up marker (-1, 0) stands at m; points between m
// and the old marker are stale.
#ifndef ORVO_FINE_POLYGON_H
#define ORVO_FINE_POLYGON_H

#include "core/types.h"

namespace orvo {

// True when the stroke has fewer than two points.
bool IsDegenerateStroke(const InkPoint* stroke);

// A corner strictly between points s and e (s < e) of the stroke, or -1 when
// the stretch s..e needs none. Three tests in order: deviation from the
// chord, overshoot beyond the chord's length (loops, hooks), total turning.
int FindSplitPoint(const InkPoint* stroke, int s, int e);

// Rewrites the stroke as its corner points followed by (-1, 0). Strokes of
// fewer than three points are left as they are, marker included.
void ReduceStroke(InkPoint* stroke);

// The same, but only the first `maxCorners` (at least 2) corners are found
// and written, the marker behind them: a caller that uses no more corners
// than that gets the same polygon for far less work on a long stroke, since
// each corner costs searches over the rest of the stroke.
void ReduceStroke(InkPoint* stroke, int maxCorners);

}  // namespace orvo

#endif  // ORVO_FINE_POLYGON_H
