// Peripheral direction features: the direction raster entered from its edges
// along every row, column and diagonal, with the direction bits of the first
// two entering cells of each line tallied per band of neighbouring lines.
#ifndef ORVO_COARSE_PERIPHERAL_FEATURES_H
#define ORVO_COARSE_PERIPHERAL_FEATURES_H

#include <cstdint>

#include "coarse/direction_raster.h"
#include "core/model_layout.h"
#include "core/types.h"

namespace orvo {

// count[512 * f + 256 * e + 32 * k + m]:
//   f  scan family: 0 rows and columns, 1 diagonals;
//   e  entry: 0 the first entering cell of a line, 1 the second;
//   k  direction bit number 0..7 (bit value 1 << k);
//   m  slot 8 * s + g: scan direction s (0..3) within the family, band g
//      (0..7) of 8 rows/columns or 16 diagonals.
// A count is the number of lines of its slot whose e-th entering cell holds
// bit k, so no count exceeds 16.
struct PeripheralFeatures {
  int16_t count[kFeatureCount];
};

// Scans the cells start + n * step, n = 0 .. cellCount - 1 (all inside the
// grid). The first non-zero cell adds 1 to count[slot + 32 * k] for each of
// its bits k; the first non-zero cell after it whose predecessor is zero (the
// start of the second run) adds 1 to count[slot + 256 + 32 * k]. Nothing
// after that is looked at. `slot` is 512 * f + m.
void ScanLine(const DirectionRaster* raster, int start, int step, int cellCount, int slot,
              PeripheralFeatures* features);

// Clears the 1024 counts and runs every row, column and diagonal scan over
// `raster`, which is only read.
void ExtractPeripheralFeatures(const DirectionRaster* raster, PeripheralFeatures* features);

#if defined(ORVO_HAVE_AVX2_KERNELS)
// The extraction's data-parallel steps with AVX2: row[y] bit x set where
// cell (x, y) is not 0, for the 64 rows; and count[8 * (a & ~31) + (a & 31)
// + 32 * k] = byte k of words[a], for the 128 counter words a.
void RowMasksAvx2(const uint8_t* cells, uint64_t* row);
void SpreadCountWordsAvx2(const uint64_t* words, int16_t* count);
#endif

#if defined(ORVO_HAVE_SSE2_KERNELS)
// The same two steps with SSE2, for x86-64 processors without AVX2.
void RowMasksSse2(const uint8_t* cells, uint64_t* row);
void SpreadCountWordsSse2(const uint64_t* words, int16_t* count);
#endif

// Draws the grid ink into a direction raster of the call's own (4096 bytes
// of stack) and extracts its features. Safe on several threads at once.
void ComputePeripheralFeatures(const InkPoint* ink, PeripheralFeatures* features);

}  // namespace orvo

#endif  // ORVO_COARSE_PERIPHERAL_FEATURES_H
