// Greedy corner search over a stroke and the in-place reduction built on it.
#include "fine/polygon.h"

#include <cstdint>

#include "fine/angles.h"

namespace orvo {

namespace {

// Products are formed in 64 bits: for grid points (0..63) every value below
// stays under 2 x 63 x 63 and 32 bits would do, but a stroke with larger
// coordinates must not overflow.
inline int64_t SquaredDistance(const InkPoint& p, const InkPoint& q) {
  const int64_t dx = p.x - q.x;
  const int64_t dy = p.y - q.y;
  return dx * dx + dy * dy;
}

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

bool IsDegenerateStroke(const InkPoint* stroke) {
  return stroke[0].x == kMarkerX || stroke[1].x == kMarkerX;
}

int FindSplitPoint(const InkPoint* stroke, int s, int e) {
  const InkPoint& a = stroke[s];
  const InkPoint& b = stroke[e];
  const int64_t f = SquaredDistance(a, b);  // squared chord
  const int64_t chordX = b.x - a.x;
  const int64_t chordY = b.y - a.y;

  // Candidates lie more than 6 units from both chord ends. One walk finds
  // the farthest from the chord line and the farthest out from the ends;
  // on ties the earlier point keeps its place.
  int deviationAt = -1;
  int64_t deviationMax = 0;
  int overshootAt = -1;
  int64_t overshootMax = 0;
  for (int p = s + 1; p < e; ++p) {
    const InkPoint& pt = stroke[p];
    const int64_t da = SquaredDistance(pt, a);
    const int64_t db = SquaredDistance(pt, b);
    if (da <= 36 || db <= 36) continue;
    // Twice the area of the triangle A, P, B.
    const int64_t d = Abs64((pt.x - a.x) * chordY - (pt.y - a.y) * chordX);
    if (deviationAt < 0 || d > deviationMax) {
      deviationAt = p;
      deviationMax = d;
    }
    const int64_t g = da > db ? da : db;
    if (overshootAt < 0 || g > overshootMax) {
      overshootAt = p;
      overshootMax = g;
    }
  }

  // Deviation: at least a quarter of the chord length from the chord line,
  // or more than about 6 units from it (divisions truncate as written).
  if (deviationMax > 0 && f > 36) {
    const int64_t tenth = deviationMax / 10;
    if (40 * deviationMax / 10 >= f || tenth * tenth > 36 * (f / 100)) return deviationAt;
  }

  // Overshoot: the stroke runs out farther than the chord is long.
  if (overshootAt >= 0 && overshootMax > 3 * f / 2) return overshootAt;

  // Turning: signed sum of the turns; only points away from the chord ends
  // may end the stretch, but every turn counts.
  int32_t turning = 0;
  for (int p = s + 1; p < e; ++p) {
    const InkPoint& q = stroke[p - 1];
    const InkPoint& pt = stroke[p];
    const InkPoint& n = stroke[p + 1];
    const int32_t turn = 180 - VertexAngle(q.x, q.y, pt.x, pt.y, n.x, n.y);
    const int64_t cross = static_cast<int64_t>(pt.x - q.x) * (n.y - pt.y) -
                          static_cast<int64_t>(pt.y - q.y) * (n.x - pt.x);
    turning += cross < 0 ? -turn : turn;
    if (SquaredDistance(pt, a) > 18 && SquaredDistance(pt, b) > 18 &&
        (turning > 135 || turning < -135)) {
      return p;
    }
  }
  return -1;
}

void ReduceStroke(InkPoint* stroke) {
  int k = 0;
  while (stroke[k].x != kMarkerX) ++k;
  if (k < 3) return;

  const int last = k - 1;
  int start = 0;
  int end = last;
  int w = 1;
  for (;;) {
    const int split = FindSplitPoint(stroke, start, end);
    if (split >= 0) {
      end = split;  // narrow the stretch toward the corner found
      continue;
    }
    // Corners are written in increasing order of their old index and w never
    // passes it, so no point a later search reads is overwritten.
    stroke[w++] = stroke[end];
    if (end == last) break;
    start = end;
    end = last;
  }
  stroke[w] = kPenUp;
}

}  // namespace orvo
