// Nonlinear normalization of one character's ink into the recognition grid:
// bounds, then three linear passes over the ink (centre and clean up,
// density histograms, map by cumulative density).
#include "normalize/normalize.h"

#include "core/alloc.h"

namespace orvo {
namespace {

// Coordinates written by the first pass lie in 0..w-1. For ink inside the
// documented range (0..32767) w is at most 32768; ink with stray negative
// coordinates can make w up to 65536, so the later passes read coordinates
// as unsigned 16-bit values, which keeps every histogram index in range.
inline uint32_t Coord(int16_t v) { return static_cast<uint16_t>(v); }

// One count for every cell from `from` toward `to`, taking in `from` and
// leaving out `to`.
void AddSpan(uint32_t* counts, uint32_t from, uint32_t to) {
  if (to > from) {
    for (uint32_t k = from; k < to; ++k) ++counts[k];
  } else {
    for (uint32_t k = from; k > to; --k) ++counts[k];
  }
}

// Maps v in 0..n-1 to 0..size-1 by the cumulative density `sum`, rounding
// (size - 1) * (sum[v] - sum[0]) / (sum[n-1] - sum[0]) to nearest, halves up.
// The divisor is at least n - 1 > 0 wherever it is used, since every count
// starts at 1.
int16_t MapCoord(uint32_t v, uint32_t n, int32_t size, const uint32_t* sum) {
  if (v == 0 || size <= 1) return 0;
  if (v == n - 1) return static_cast<int16_t>(size - 1);
  const uint32_t part = sum[v] - sum[0];
  const uint32_t whole = sum[n - 1] - sum[0];
  const uint32_t scale = 10u * static_cast<uint32_t>(size - 1);  // tenths of a grid cell
  // part * scale needs 64 bits once part exceeds 2^32 / scale (6,817,408 for
  // a 64-cell axis); the quotient stays below scale either way.
  const uint32_t q =
      part <= UINT32_MAX / scale
          ? (part * scale) / whole
          : static_cast<uint32_t>((static_cast<uint64_t>(part) * scale) / whole);
  return static_cast<int16_t>((q + 5) / 10);
}

void WriteFallback(InkPoint* ink, int width) {
  ink[0] = {0, 0};
  ink[1] = {static_cast<int16_t>(width - 1), 0};
  ink[2] = kPenUp;
  ink[3] = kInkEnd;
}

}  // namespace

void InkBounds(const InkPoint* ink, InkBox* bounds) {
  for (const InkPoint* p = ink; p->y != -1; ++p) {
    if (p->x == -1) continue;
    if (p->x < bounds->minX) bounds->minX = p->x;
    if (p->x > bounds->maxX) bounds->maxX = p->x;
    if (p->y < bounds->minY) bounds->minY = p->y;
    if (p->y > bounds->maxY) bounds->maxY = p->y;
  }
}

void NormalizeInk(InkPoint* ink, int width, int height) {
  InkBox box = {32767, 32767, -1, -1};
  InkBounds(ink, &box);
  int32_t w = box.maxX - box.minX + 1;
  int32_t h = box.maxY - box.minY + 1;
  if (w < 0) w = 0;  // no point at all
  if (h < 0) h = 0;
  // A narrow or flat character keeps a margin on both sides of its narrow
  // axis instead of being blown up to a square.
  if (h > 2 * w) {
    w = h - w;
  } else if (w > 2 * h) {
    h = w - h;
  }
  // (off + 2 * x) / 2 is x - min plus half the room the aspect rule added;
  // off + 2 * x >= 1, so truncation rounds down.
  const int32_t offX = w - box.maxX - box.minX;
  const int32_t offY = h - box.maxY - box.minY;

  // First pass: centre, drop repeated points and one-point strokes.
  int32_t out = 0;
  int32_t strokePoints = 0;
  int32_t lastX = -1;
  int32_t lastY = -1;
  for (int32_t in = 0; ink[in].y != -1; ++in) {
    const InkPoint p = ink[in];
    if (p.x == -1) {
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

  uint32_t* col = static_cast<uint32_t*>(Allocate(static_cast<size_t>(w) * sizeof(uint32_t)));
  uint32_t* row = static_cast<uint32_t*>(Allocate(static_cast<size_t>(h) * sizeof(uint32_t)));
  if (col == nullptr || row == nullptr) {
    Release(col);
    Release(row);
    WriteFallback(ink, width);
    return;
  }
  for (int32_t k = 0; k < w; ++k) col[k] = 1;
  for (int32_t k = 0; k < h; ++k) row[k] = 1;

  // Second pass: density. Each move counts the cells it leaves or passes
  // over, and each stroke end counts its cell once more. A column total is
  // at most w + 65535 per move + 1 per stroke: within 32 bits for any ink
  // of fewer than 65536 entries (the driver passes at most 32767).
  bool inStroke = false;
  uint32_t px = 0;
  uint32_t py = 0;
  for (const InkPoint* p = ink; p->y != -1; ++p) {
    if (p->x == -1) {
      if (inStroke) {
        ++col[px];
        ++row[py];
      }
      inStroke = false;
      continue;
    }
    const uint32_t qx = Coord(p->x);
    const uint32_t qy = Coord(p->y);
    if (inStroke) {
      AddSpan(col, px, qx);
      AddSpan(row, py, qy);
    }
    px = qx;
    py = qy;
    inStroke = true;
  }
  for (int32_t k = 1; k < w; ++k) col[k] += col[k - 1];
  for (int32_t k = 1; k < h; ++k) row[k] += row[k - 1];

  // Third pass: map by cumulative density, dropping repeats.
  out = 0;
  lastX = -1;
  lastY = -1;
  for (int32_t in = 0; ink[in].y != -1; ++in) {
    const InkPoint p = ink[in];
    if (p.x == -1) {
      ink[out++] = kPenUp;
      lastX = -1;
      lastY = 0;
      continue;
    }
    const int16_t x = MapCoord(Coord(p.x), static_cast<uint32_t>(w), width, col);
    const int16_t y = MapCoord(Coord(p.y), static_cast<uint32_t>(h), height, row);
    if (x == lastX && y == lastY) continue;
    ink[out++] = {x, y};
    lastX = x;
    lastY = y;
  }
  ink[out] = kInkEnd;

  Release(col);
  Release(row);
}

}  // namespace orvo
