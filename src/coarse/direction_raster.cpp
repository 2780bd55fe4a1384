// Drawing the normalized ink into the direction raster.
//
// Each segment P -> Q is walked along its major axis (x on a tie) with a
// Bresenham error term that starts at major / 2. Every visited cell receives
// the bit of the step that leaves it: the straight step along the major axis
// or, when the error term overflows, the diagonal step. A segment that is not
// the last of its stroke stops one cell short of Q, which the next segment
// draws as its first cell; the last segment also marks Q, with the bit one
// more step of the walk would take.
#include "coarse/direction_raster.h"

#include <cstring>

namespace orvo {

namespace {

inline bool InGrid(const InkPoint& p) {
  return p.x >= 0 && p.x < kRasterSide && p.y >= 0 && p.y < kRasterSide;
}

// Bit of the step (sx, sy), each -1, 0 or +1: kStepBit[sy + 1][sx + 1].
constexpr uint8_t kStepBit[3][3] = {
    {kDirLeftUp, kDirUp, kDirRightUp},
    {kDirLeft, 0, kDirRight},
    {kDirLeftDown, kDirDown, kDirRightDown},
};

// Both endpoints lie in the grid; every cell the walk marks lies in the
// bounding box of P and Q.
void DrawSegment(const InkPoint& p, const InkPoint& q, bool lastOfStroke, uint8_t* cells) {
  const int32_t sx = q.x < p.x ? -1 : 1;
  const int32_t sy = q.y < p.y ? -1 : 1;
  const int32_t dx = (q.x - p.x) * sx;
  const int32_t dy = (q.y - p.y) * sy;
  const uint8_t diagonalBit = kStepBit[sy + 1][sx + 1];

  int32_t major, minor, majorStep, minorStep;
  uint8_t straightBit;
  if (dx >= dy) {
    major = dx;
    minor = dy;
    majorStep = sx;             // cell index step along x
    minorStep = sy * kRasterSide;
    straightBit = kStepBit[1][sx + 1];
  } else {
    major = dy;
    minor = dx;
    majorStep = sy * kRasterSide;
    minorStep = sx;
    straightBit = kStepBit[sy + 1][1];
  }

  // Cells along the major axis: major + 1 for the stroke's last segment,
  // major otherwise (0 for a repeated point inside a stroke).
  const int32_t steps = lastOfStroke ? major + 1 : major;
  // Without a branch on the error term: whether a step is diagonal follows
  // the slope, which the processor cannot guess for slanted segments.
  int32_t cell = p.y * kRasterSide + p.x;
  int32_t err = major / 2;
  const uint32_t bitChange = static_cast<uint32_t>(straightBit ^ diagonalBit);
  for (int32_t n = 0; n < steps; ++n) {
    err += minor;
    const int32_t diagonal = -static_cast<int32_t>(err >= major);  // all ones on a diagonal step
    cells[cell] = static_cast<uint8_t>(cells[cell] | (straightBit ^ (bitChange & static_cast<uint32_t>(diagonal))));
    err -= major & diagonal;
    cell += majorStep + (minorStep & diagonal);
  }
}

}  // namespace

void DrawDirectionRaster(const InkPoint* ink, DirectionRaster* raster) {
  std::memset(raster->cells, 0, sizeof raster->cells);
  // The end marker is known by its y alone; a pen-up marker has y = 0.
  for (const InkPoint* p = ink; p->y != -1; ++p) {
    const InkPoint* q = p + 1;
    if (p->x == kMarkerX || q->x == kMarkerX) continue;
    // A real point follows, so an entry after q exists (at worst the end
    // marker); it is read only once both endpoints are known to be drawable.
    if (!InGrid(*p) || !InGrid(*q)) continue;
    DrawSegment(*p, *q, q[1].x == kMarkerX, raster->cells);
  }
}

}  // namespace orvo
