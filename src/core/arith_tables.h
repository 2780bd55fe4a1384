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

}  // namespace orvo

#endif  // ORVO_CORE_ARITH_TABLES_H
