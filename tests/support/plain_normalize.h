// The straightforward form of the normalization, whose library version is
// built for speed: one histogram step per cell a move passes over. Tests run
// both on the same inks and require identical results, so this stays as
// simple as the rules it follows.
#ifndef ORVO_TESTS_SUPPORT_PLAIN_NORMALIZE_H
#define ORVO_TESTS_SUPPORT_PLAIN_NORMALIZE_H

#include <cstdint>
#include <vector>

#include "core/types.h"

namespace orvo::plain {

// NormalizeInk, cell by cell (histograms that can always be reserved).
inline void NormalizeInk(InkPoint* ink, int width, int height) {
  // Without any point these bounds give a negative width and height, which are clamped to 0 below.
  int32_t minX = 32767, minY = 32767, maxX = -1, maxY = -1;
  for (const InkPoint* p = ink; p->y != -1; ++p) {
    if (p->x == -1) continue;
    if (p->x < minX) minX = p->x;
    if (p->x > maxX) maxX = p->x;
    if (p->y < minY) minY = p->y;
    if (p->y > maxY) maxY = p->y;
  }
  int32_t w = maxX - minX + 1;
  int32_t h = maxY - minY + 1;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // Widens the short side of a thin ink so that it is not stretched over the whole grid: 10 by 100
  // becomes 90 by 100. At exactly twice the length both forms agree, so there is no jump.
  if (h > 2 * w) {
    w = h - w;
  } else if (w > 2 * h) {
    h = w - h;
  }
  // Centres the ink in the widened box. On a side left as it was, the offset is 1 - 2 * min, and
  // halving below drops the odd 1, so min lands on 0.
  const int32_t offX = w - maxX - minX;
  const int32_t offY = h - maxY - minY;

  // Rewrites the ink in place: each entry read writes at most one, so out never overtakes in.
  int32_t out = 0, strokePoints = 0, lastX = -1, lastY = -1;
  for (int32_t in = 0; ink[in].y != -1; ++in) {
    const InkPoint p = ink[in];
    if (p.x == -1) {
      // Repeats were merged before counting, so a stroke resting on one cell counts as one point.
      // It is dropped by stepping back over that point, and its pen-up is not written either.
      if (strokePoints == 1) {
        --out;
      } else if (strokePoints >= 2) {
        ink[out++] = kPenUp;
      }
      strokePoints = 0;
      lastX = -1;
      lastY = 0;
      continue;
    }
    const int32_t x = (offX + 2 * p.x) / 2;
    const int32_t y = (offY + 2 * p.y) / 2;
    if (x == lastX && y == lastY) continue;
    ink[out++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    ++strokePoints;
    lastX = x;
    lastY = y;
  }
  ink[out] = kInkEnd;
  if (w == 0) return;

  auto coord = [](int16_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
  auto addSpan = [](std::vector<uint32_t>& counts, uint32_t from, uint32_t to) {
    // Counts the starting cell but not the end: 2 to 5 counts 2, 3, 4 and 5 to 2 counts 5, 4, 3.
    // The next move or the pen-up counts the end cell, so no joint counts twice.
    if (to > from) {
      for (uint32_t k = from; k < to; ++k) ++counts[k];
    } else {
      for (uint32_t k = from; k > to; --k) ++counts[k];
    }
  };
  // Starting at 1 keeps the running sums rising across cells without ink, so whole below is never
  // 0 for two or more cells.
  std::vector<uint32_t> col(static_cast<size_t>(w), 1), row(static_cast<size_t>(h), 1);
  bool inStroke = false;
  uint32_t px = 0, py = 0;
  for (const InkPoint* p = ink; p->y != -1; ++p) {
    if (p->x == -1) {
      if (inStroke) {
        ++col[px];
        ++row[py];
      }
      inStroke = false;
      continue;
    }
    const uint32_t qx = coord(p->x), qy = coord(p->y);
    if (inStroke) {
      addSpan(col, px, qx);
      addSpan(row, py, qy);
    }
    px = qx;
    py = qy;
    inStroke = true;
  }
  for (int32_t k = 1; k < w; ++k) col[k] += col[k - 1];
  for (int32_t k = 1; k < h; ++k) row[k] += row[k - 1];

  auto map = [](uint32_t v, uint32_t n, int32_t size, const std::vector<uint32_t>& sum) -> int16_t {
    // Also covers a one-cell side, where whole would be 0.
    if (v == 0 || size <= 1) return 0;
    if (v == n - 1) return static_cast<int16_t>(size - 1);
    const uint64_t part = sum[v] - sum[0];
    const uint64_t whole = sum[n - 1] - sum[0];
    // Works in tenths to round to nearest: a quarter of the way at size 64 gives 157, then 16.
    const uint64_t q = part * (10u * static_cast<uint32_t>(size - 1)) / whole;
    return static_cast<int16_t>((q + 5) / 10);
  };
  out = 0;
  lastX = -1;
  lastY = -1;
  for (int32_t in = 0; ink[in].y != -1; ++in) {
    const InkPoint p = ink[in];
    if (p.x == -1) {
      // Unlike the first pass, a stroke that shrinks to one cell here keeps its point and its
      // pen-up.
      ink[out++] = kPenUp;
      lastX = -1;
      lastY = 0;
      continue;
    }
    const int16_t x = map(coord(p.x), static_cast<uint32_t>(w), width, col);
    const int16_t y = map(coord(p.y), static_cast<uint32_t>(h), height, row);
    if (x == lastX && y == lastY) continue;
    ink[out++] = {x, y};
    lastX = x;
    lastY = y;
  }
  ink[out] = kInkEnd;
}

}  // namespace orvo::plain

#endif  // ORVO_TESTS_SUPPORT_PLAIN_NORMALIZE_H
