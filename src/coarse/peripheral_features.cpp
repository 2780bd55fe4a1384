// Peripheral feature extraction over the direction raster.
//
// Rows and columns (f = 0): every line i = 0..63 is entered from both of its
// ends and scanned for 32 cells, to its middle; band g = i >> 3.
// Diagonals (f = 1): every diagonal is scanned from both of its ends to its
// middle (half its length, rounded up, so the middle cell of an odd diagonal
// is seen from both ends); band g = j >> 4 over the 64 start positions j of
// an edge. The two main diagonals start on two edges at the same corner and
// are therefore scanned twice in each direction, once for each edge.
#include "coarse/peripheral_features.h"

#include <cstring>

namespace orvo {

namespace {

constexpr int Cell(int x, int y) { return y * kRasterSide + x; }

// Adds 1 to features[base + 32 * k] for every bit k of `bits`; without
// branches, since a cell holds any mix of bits.
inline void Tally(uint32_t bits, int16_t* base) {
  for (int k = 0; k < 8; ++k) base[32 * k] = static_cast<int16_t>(base[32 * k] + ((bits >> k) & 1));
}

// One diagonal scan family member, for start position j = 0..63:
// start (x, y) with each coordinate 0, j or 63, a step, a length of
// L = 32 - (j >> 1) or S = (j >> 1) + 1 cells, and slot m = base + sign * (j >> 4).
enum Coord : uint8_t { kZero, kJ, kMax };
struct DiagonalScan {
  Coord x, y;
  int8_t dx, dy;
  bool longHalf;  // L cells, else S
  int8_t slotBase, slotSign;
};

constexpr DiagonalScan kDiagonalScans[8] = {
    {kZero, kJ, +1, +1, true, 3, -1},       // from the left edge, right and down
    {kJ, kZero, +1, +1, true, 4, +1},       // from the top edge, right and down
    {kJ, kZero, -1, +1, false, 8, +1},      // from the top edge, left and down
    {kMax, kJ, -1, +1, true, 12, +1},       // from the right edge, left and down
    {kJ, kMax, -1, -1, false, 16, +1},      // from the bottom edge, left and up
    {kMax, kJ, -1, -1, false, 16 + 7, -1},  // from the right edge, left and up
    {kZero, kJ, +1, -1, false, 24, +1},     // from the left edge, right and up
    {kJ, kMax, +1, -1, true, 28, +1},       // from the bottom edge, right and up
};

constexpr int Resolve(Coord c, int j) { return c == kZero ? 0 : c == kJ ? j : kRasterSide - 1; }

}  // namespace

void ScanLine(const DirectionRaster* raster, int start, int step, int cellCount, int slot,
              PeripheralFeatures* features) {
  const uint8_t* cells = raster->cells;
  int n = 0;
  int cell = start;
  while (n < cellCount && cells[cell] == 0) {
    ++n;
    cell += step;
  }
  if (n == cellCount) return;
  Tally(cells[cell], &features->count[slot]);
  // Skip the rest of the first run, then the gap after it.
  for (++n, cell += step; n < cellCount && cells[cell] != 0; ++n, cell += step) {
  }
  for (; n < cellCount; ++n, cell += step) {
    if (cells[cell] != 0) {
      Tally(cells[cell], &features->count[slot + 256]);
      return;
    }
  }
}

void ExtractPeripheralFeatures(const DirectionRaster* raster, PeripheralFeatures* features) {
  std::memset(features->count, 0, sizeof features->count);
  constexpr int kLast = kRasterSide - 1;
  constexpr int kHalf = kRasterSide / 2;

  for (int i = 0; i < kRasterSide; ++i) {
    const int g = i >> 3;
    ScanLine(raster, Cell(0, i), +1, kHalf, g, features);                      // row from the left
    ScanLine(raster, Cell(i, 0), +kRasterSide, kHalf, 8 + g, features);        // column from the top
    ScanLine(raster, Cell(kLast, i), -1, kHalf, 16 + g, features);             // row from the right
    ScanLine(raster, Cell(i, kLast), -kRasterSide, kHalf, 24 + g, features);   // column from the bottom
  }

  for (int j = 0; j < kRasterSide; ++j) {
    const int longHalf = kHalf - (j >> 1);  // half of the 64 - j cells, rounded up
    const int shortHalf = (j >> 1) + 1;     // half of the j + 1 cells, rounded up
    for (const DiagonalScan& scan : kDiagonalScans) {
      const int m = scan.slotBase + scan.slotSign * (j >> 4);
      ScanLine(raster, Cell(Resolve(scan.x, j), Resolve(scan.y, j)), scan.dy * kRasterSide + scan.dx,
               scan.longHalf ? longHalf : shortHalf, 512 + m, features);
    }
  }
}

void ComputePeripheralFeatures(const InkPoint* ink, PeripheralFeatures* features) {
  DrawDirectionRaster(ink, &g_directionRaster);
  ExtractPeripheralFeatures(&g_directionRaster, features);
}

}  // namespace orvo
