// Nonlinear normalization of one character's ink into the recognition grid:
// bounds, then three linear passes over the ink (centre and clean up,
// density histograms, map by cumulative density).
#include "normalize/normalize.h"

#include "core/alloc.h"

namespace orvo {
namespace {

// Every pass tells markers by one coordinate, not with IsPenUp/IsInkEnd: an
// entry with y = -1 ends the ink and any other entry with x = -1 is a pen-up.
// For ink in the documented form the two tests agree. Host ink with a -1
// inside a point is outside it; the looser test is meant, because it reads
// such an entry as a marker and so keeps every pass's output well formed (a
// point never carries a -1 into the grid, and the ink ends at or before the
// true end marker).

// Coordinates written by the first pass lie in 0..w-1. For ink inside the
// documented range (0..32767) w is at most 32768; ink with stray negative
// coordinates can make w up to 65536, so the later passes read coordinates
// as unsigned 16-bit values, which keeps every histogram index in range.
inline uint32_t Coord(int16_t v) { return static_cast<uint16_t>(v); }

// One count for every cell from `from` toward `to`, taking in `from` and
// leaving out `to`, recorded as differences: +1 where the run of cells
// starts, -1 just past its end (dropped when the run reaches the last of the
// n cells). Counts are unsigned and wrap; the prefix sums that turn the
// differences back into counts give the exact, non-negative totals.
inline void AddSpan(uint32_t* diff, uint32_t n, uint32_t from, uint32_t to) {
  if (from == to) return;
  const uint32_t lo = to > from ? from : to + 1;
  const uint32_t past = to > from ? to : from + 1;
  ++diff[lo];
  if (past < n) --diff[past];
}

// Turns per-cell differences (the first cell holding its own count) into
// cumulative totals: two running sums.
void Accumulate(uint32_t* cells, int32_t n) {
  uint32_t count = 0;
  uint32_t total = 0;
  for (int32_t k = 0; k < n; ++k) {
    count += cells[k];
    total += count;
    cells[k] = total;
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

void CentreInk(InkPoint* ink, int32_t* extentX, int32_t* extentY) {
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
  *extentX = w;
  *extentY = h;
}

void CountDensity(const InkPoint* ink, int32_t w, int32_t h, uint32_t* colSum, uint32_t* rowSum) {
  // Differences first: every cell starts at 1, which the first cell's
  // difference carries alone.
  for (int32_t k = 0; k < w; ++k) colSum[k] = 0;
  for (int32_t k = 0; k < h; ++k) rowSum[k] = 0;
  colSum[0] = 1;
  rowSum[0] = 1;
  const uint32_t nw = static_cast<uint32_t>(w);
  const uint32_t nh = static_cast<uint32_t>(h);
  bool inStroke = false;
  uint32_t px = 0;
  uint32_t py = 0;
  for (const InkPoint* p = ink; p->y != -1; ++p) {
    if (p->x == -1) {
      if (inStroke) {  // the stroke's last cell counts once more
        AddSpan(colSum, nw, px, px + 1);
        AddSpan(rowSum, nh, py, py + 1);
      }
      inStroke = false;
      continue;
    }
    const uint32_t qx = Coord(p->x);
    const uint32_t qy = Coord(p->y);
    if (inStroke) {
      AddSpan(colSum, nw, px, qx);
      AddSpan(rowSum, nh, py, qy);
    }
    px = qx;
    py = qy;
    inStroke = true;
  }
  Accumulate(colSum, w);
  Accumulate(rowSum, h);
}

void MapByDensity(InkPoint* ink, int32_t w, int32_t h, const uint32_t* colSum, const uint32_t* rowSum,
                  int width, int height) {
  int32_t out = 0;
  int32_t lastX = -1;
  int32_t lastY = -1;
  for (int32_t in = 0; ink[in].y != -1; ++in) {
    const InkPoint p = ink[in];
    if (p.x == -1) {
      ink[out++] = kPenUp;
      lastX = -1;
      lastY = 0;
      continue;
    }
    const int16_t x = MapCoord(Coord(p.x), static_cast<uint32_t>(w), width, colSum);
    const int16_t y = MapCoord(Coord(p.y), static_cast<uint32_t>(h), height, rowSum);
    if (x == lastX && y == lastY) continue;
    ink[out++] = {x, y};
    lastX = x;
    lastY = y;
  }
  ink[out] = kInkEnd;
}

void NormalizeInk(InkPoint* ink, int width, int height) {
  int32_t w = 0;
  int32_t h = 0;
  CentreInk(ink, &w, &h);
  if (w == 0) return;  // no point: the end marker alone, no histogram

  uint32_t* col = static_cast<uint32_t*>(Allocate(static_cast<size_t>(w) * sizeof(uint32_t)));
  uint32_t* row = static_cast<uint32_t*>(Allocate(static_cast<size_t>(h) * sizeof(uint32_t)));
  if (col == nullptr || row == nullptr) {
    Release(col);
    Release(row);
    WriteFallback(ink, width);
    return;
  }
  CountDensity(ink, w, h, col, row);
  MapByDensity(ink, w, h, col, row, width, height);
  Release(col);
  Release(row);
}

}  // namespace orvo
