// The straightforward form of the stroke corner search, whose library
// version is built for speed: every query walks its whole stretch. Tests run
// both on the same strokes and require identical results, so this stays as
// simple as the rules it follows.
#ifndef ORVO_TESTS_SUPPORT_PLAIN_POLYGON_H
#define ORVO_TESTS_SUPPORT_PLAIN_POLYGON_H

#include <cstdint>

#include "core/types.h"
#include "fine/angles.h"

namespace orvo::plain {

// FindSplitPoint, one walk over the stretch per test.
inline int FindSplitPoint(const InkPoint* stroke, int s, int e) {
  auto sq = [](const InkPoint& p, const InkPoint& q) {
    const int64_t dx = p.x - q.x, dy = p.y - q.y;
    return dx * dx + dy * dy;
  };
  const InkPoint& a = stroke[s];
  const InkPoint& b = stroke[e];
  const int64_t f = sq(a, b);
  int deviationAt = -1, overshootAt = -1;
  int64_t deviationMax = 0, overshootMax = 0;
  for (int p = s + 1; p < e; ++p) {
    const InkPoint& pt = stroke[p];
    const int64_t da = sq(pt, a), db = sq(pt, b);
    if (da <= 36 || db <= 36) continue;
    int64_t d = static_cast<int64_t>(pt.x - a.x) * (b.y - a.y) - static_cast<int64_t>(pt.y - a.y) * (b.x - a.x);
    if (d < 0) d = -d;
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
  if (deviationMax > 0 && f > 36) {
    const int64_t tenth = deviationMax / 10;
    if (40 * deviationMax / 10 >= f || tenth * tenth > 36 * (f / 100)) return deviationAt;
  }
  if (overshootAt >= 0 && overshootMax > 3 * f / 2) return overshootAt;
  int32_t turning = 0;
  for (int p = s + 1; p < e; ++p) {
    const InkPoint& q = stroke[p - 1];
    const InkPoint& pt = stroke[p];
    const InkPoint& n = stroke[p + 1];
    const int32_t turn = 180 - VertexAngle(q.x, q.y, pt.x, pt.y, n.x, n.y);
    const int64_t cross = static_cast<int64_t>(pt.x - q.x) * (n.y - pt.y) -
                          static_cast<int64_t>(pt.y - q.y) * (n.x - pt.x);
    turning += cross < 0 ? -turn : turn;
    if (sq(pt, a) > 18 && sq(pt, b) > 18 && (turning > 135 || turning < -135)) return p;
  }
  return -1;
}

// ReduceStroke over the plain corner search, stopping after `maxCorners`
// corners as the library's limited form does.
inline void ReduceStroke(InkPoint* stroke, int maxCorners = 1 << 30) {
  int k = 0;
  while (stroke[k].x != kMarkerX) ++k;
  if (k < 3) return;
  const int last = k - 1;
  int start = 0, end = last, w = 1;
  for (;;) {
    const int split = FindSplitPoint(stroke, start, end);
    if (split >= 0) {
      end = split;
      continue;
    }
    stroke[w++] = stroke[end];
    if (end == last || w >= maxCorners) break;
    start = end;
    end = last;
  }
  stroke[w] = kPenUp;
}

}  // namespace orvo::plain

#endif  // ORVO_TESTS_SUPPORT_PLAIN_POLYGON_H
