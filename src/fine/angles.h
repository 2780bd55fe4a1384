// Integer angle arithmetic of the fine classifier: an arctangent in whole
// degrees, the direction of a move, the angle at a vertex, a length estimate
// and the direction code (stroke kind) of a move.
//
// Coordinates are grid values (0..63, y growing downward); the functions
// accept any int32 coordinates whose differences times 100 fit in int32.
//
// Two angle conventions are in use:
//   - MoveDirection: degrees from +x toward +y (0 right, 90 down, 180 left,
//     270 up), 0..359.
//   - heading = 360 - MoveDirection: degrees from +x toward smaller y
//     (90 up, 270 down); a move to the right, and a zero move, have heading
//     360, never 0. Headings lie in 1..360.
#ifndef ORVO_FINE_ANGLES_H
#define ORVO_FINE_ANGLES_H

#include <cstdint>

namespace orvo {

// Direction codes: the stroke kind of a segment. Plain values compared
// directly, not bit flags.
inline constexpr uint8_t kSegHorizontal = 1;    // heading 1..70 or 341..360
inline constexpr uint8_t kSegVertical = 2;      // heading 251..285
inline constexpr uint8_t kSegLeftFalling = 4;   // heading 191..250
inline constexpr uint8_t kSegRightFalling = 8;  // heading 286..340
inline constexpr uint8_t kSegReverse = 22;      // heading 71..190: against the writing direction
inline constexpr uint8_t kSegRemoved = 23;      // marks a segment a merging pass took out

// floor(100 x tan k degrees) for k = 1..45 (entry 0 unused, 0). Strictly
// increasing; entry 45 is exactly 100.
extern const int8_t TangentTable[46];
// 10 / cos k degrees, rounded, for k = 0..45 (lengths in tenths).
extern const int8_t SecantTable[46];

// Whole degrees 0..45 of a tangent r scaled by 100: 0 for r <= 0, 45 for
// r >= 100, otherwise the smallest k whose TangentTable entry exceeds r
// (so never 1).
int32_t AtanDegrees(int32_t r);

// Direction of the move (x1, y1) -> (x2, y2), 0..359; a zero move gives 0.
int32_t MoveDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Angle 0..180 at M between the rays M->A and M->B: 180 for a straight
// pass through M, small for a sharp fold. A zero-length ray has direction 0.
int32_t VertexAngle(int32_t ax, int32_t ay, int32_t mx, int32_t my, int32_t bx, int32_t by);

// Integer estimate of the Euclidean length of the move: the larger
// component scaled by the secant of the angle to the nearer axis.
int32_t SegmentLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The direction code (1, 2, 4, 8 or 22) of the move's heading.
int32_t DirectionCode(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The heading of a move, 360 - MoveDirection.
inline int32_t Heading(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return 360 - MoveDirection(x1, y1, x2, y2);
}

}  // namespace orvo

#endif  // ORVO_FINE_ANGLES_H
