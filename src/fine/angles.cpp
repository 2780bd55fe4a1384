// Integer angle arithmetic and direction codes.
#include "fine/angles.h"

namespace orvo {

// The header's extern declaration gives this constexpr table external linkage; without it the
// table would be local to this file.
constexpr int8_t TangentTable[46] = {
    0,                                                   // unused
    1,  3,  5,  6,  8,  10, 12, 14, 15, 17,              // 1..10
    19, 21, 23, 24, 26, 28, 30, 32, 34, 36,              // 11..20
    38, 40, 42, 44, 46, 48, 50, 53, 55, 57,              // 21..30
    60, 62, 64, 67, 70, 72, 75, 78, 80, 83,              // 31..40
    86, 90, 93, 96, 100,                                 // 41..45
};

constexpr int8_t SecantTable[46] = {
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  // 0..9
    10, 10, 10, 10, 10, 10, 10, 10, 11, 11,  // 10..19
    11, 11, 11, 11, 11, 11, 11, 11, 11, 11,  // 20..29
    12, 12, 12, 12, 12, 12, 12, 13, 13, 13,  // 30..39
    13, 13, 13, 14, 14, 14,                  // 40..45
};

namespace {

// AtanDegrees of the ratios 0..99, derived from TangentTable by the compiler:
// the smallest k whose tangent exceeds the ratio (entry 0 is 0).
struct AtanLookup {
  int8_t degrees[100];
};

constexpr AtanLookup MakeAtanLookup() {
  AtanLookup lookup{};
  int k = 1;
  // Since r and the table both rise, k never has to step back. For r = 3, entry 2 is 3 and does
  // not exceed it, so k moves on to 3, whose entry is 5.
  for (int r = 1; r < 100; ++r) {
    while (TangentTable[k] <= r) ++k;  // TangentTable[45] = 100 > r stops it
    lookup.degrees[r] = static_cast<int8_t>(k);
  }
  return lookup;
}

constexpr AtanLookup kAtan = MakeAtanLookup();
static_assert(kAtan.degrees[1] == 2 && kAtan.degrees[3] == 3 && kAtan.degrees[19] == 12 &&
                  kAtan.degrees[53] == 29 && kAtan.degrees[99] == 45,
              "arctangent lookup");

}  // namespace

int32_t AtanDegrees(int32_t r) {
  if (r <= 0) return 0;
  if (r >= 100) return 45;
  return kAtan.degrees[r];
}

namespace {
inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
}  // namespace

int32_t MoveDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t dx = x2 - x1;
  const int32_t dy = y2 - y1;
  if (dx == 0) {
    if (dy == 0) return 0;
    return dy > 0 ? 90 : 270;
  }
  if (dy == 0) return dx > 0 ? 0 : 180;
  // Both components are nonzero here, so neither division below can be by zero. For dx = -10, dy =
  // 5 the ratio 50 gives 28 degrees, and the result is 180 - 28 = 152.
  const int32_t ax = Abs(dx);
  const int32_t ay = Abs(dy);
  // Ratio of the smaller to the larger component, times 100 (<= 100).
  const int32_t t = ax > ay ? AtanDegrees(ay * 100 / ax) : 90 - AtanDegrees(ax * 100 / ay);
  if (dx > 0) return dy > 0 ? t : 360 - t;
  return dy > 0 ? 180 - t : 180 + t;
}

int32_t VertexAngle(int32_t ax, int32_t ay, int32_t mx, int32_t my, int32_t bx, int32_t by) {
  int32_t g = MoveDirection(mx, my, ax, ay) - MoveDirection(mx, my, bx, by);
  // The difference may go the long way round: directions 10 and 350 give -340, then 20; directions
  // 350 and 10 give 340, folded to 20.
  if (g < 0) g += 360;
  return g > 180 ? 360 - g : g;
}

int32_t SegmentLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t ax = Abs(x2 - x1);
  const int32_t ay = Abs(y2 - y1);
  if (ax == 0) return ay;
  if (ay == 0) return ax;
  // Secant in tenths (10..14): the product stays below 15 x the component.
  if (ax > ay) return ax * SecantTable[AtanDegrees(ay * 100 / ax)] / 10;
  // Equal components also end here, at 45 degrees. For a move of (3, 4) the ratio 75 gives 38
  // degrees, secant 13, and 4 * 13 / 10 = 5.
  return ay * SecantTable[AtanDegrees(ax * 100 / ay)] / 10;
}

int32_t DirectionCode(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t h = Heading(x1, y1, x2, y2);
  // The later tests run from high headings to low, so each needs only its lower bound. A zero move
  // has heading 360 and counts as horizontal.
  if (h <= 70 || h > 340) return kSegHorizontal;
  if (h > 285) return kSegRightFalling;
  if (h > 250) return kSegVertical;
  if (h > 190) return kSegLeftFalling;
  return kSegReverse;
}

}  // namespace orvo
