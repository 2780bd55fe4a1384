// Arithmetic tables that stand in for multiplications and square roots in
// the classifiers' inner loops.
#ifndef ORVO_CORE_ARITH_TABLES_H
#define ORVO_CORE_ARITH_TABLES_H

#include <cstdint>

namespace orvo {

// SquareTable[k] = (k - 255)^2 for k = 0..510, and 0 at 511. The coarse
// matcher indexes it with a feature difference shifted by 255.
extern const int32_t SquareTable[512];

// DistanceTable[a][b] = floor(sqrt(1000000 * (a^2 + b^2 + 1))): 1000 times
// the length of (a, b), with 1 under the root so that no entry is below
// 1000. Symmetric; the largest entry is [63][63] = 89101.
extern const int32_t DistanceTable[64][64];

// DistanceTable by signed offsets, for loops that look up many differences
// of grid points (coordinates 0..63): at[(dx + 63) * 128 + dy + 63] =
// DistanceTable[|dx|][|dy|] for -63 <= dx, dy <= 63, so with keys
// x * 128 + y the entry of two points is at[(key1 + 63 * 128 + 63) - key2].
// 65 KB; the column dy + 63 = 127 is unused (0).
struct OffsetDistances {
  int32_t at[127 * 128];
};
extern const OffsetDistances DistanceByOffset;

}  // namespace orvo

#endif  // ORVO_CORE_ARITH_TABLES_H
