// Peripheral feature extraction over the direction raster.
//
// Rows and columns (f = 0): every line i = 0..63 is entered from both of its
// ends and scanned for 32 cells, to its middle; band g = i >> 3.
// Diagonals (f = 1): every diagonal is scanned from both of its ends to its
// middle (half its length, rounded up, so the middle cell of an odd diagonal
// is seen from both ends); band g = j >> 4 over the 64 start positions j of
// an edge. The two main diagonals start on two edges at the same corner and
// are therefore scanned twice in each direction, once for each edge.
//
// ScanLine walks one line cell by cell. The full extraction finds the same
// entering cells from per-line occupancy masks built once per raster.
#include "coarse/peripheral_features.h"

#include <cstring>

#include "core/bit_scan.h"

namespace orvo {

namespace {

// The occupancy of every line of the raster as a bit mask, so that a scan
// finds its entering cells with a few bit operations instead of a walk:
// row[y] bit x, column[x] bit y, falling[x - y + 63] bit y (lines of step
// (+1, +1)) and rising[x + y] bit y (lines of step (-1, +1)).
struct LineMasks {
  uint64_t row[kRasterSide];
  uint64_t column[kRasterSide];
  uint64_t falling[2 * kRasterSide - 1];
  uint64_t rising[2 * kRasterSide - 1];
};

void BuildLineMasks(const uint8_t* cells, LineMasks* masks) {
  std::memset(masks, 0, sizeof *masks);
  for (int y = 0; y < kRasterSide; ++y) {
    const uint8_t* line = cells + y * kRasterSide;
    for (int x0 = 0; x0 < kRasterSide; x0 += 8) {
      uint64_t word;
      std::memcpy(&word, line + x0, sizeof word);
      if (word == 0) continue;  // most of a character's raster is empty
      for (int x = x0; x < x0 + 8; ++x) {
        if (line[x] == 0) continue;
        const uint64_t ybit = uint64_t{1} << y;
        masks->row[y] |= uint64_t{1} << x;
        masks->column[x] |= ybit;
        masks->falling[x - y + kRasterSide - 1] |= ybit;
        masks->rising[x + y] |= ybit;
      }
    }
  }
}

// Adds 1 to base[32 * k] for every bit k of `bits` (a cell mostly holds
// one or two).
inline void Tally(uint32_t bits, int16_t* base) {
  for (; bits != 0; bits &= bits - 1) ++base[32 * TrailingZeros(bits)];
}

// A scan over line positions first, first + dir, ... (count cells, count
// 1..32, all on the line); position p is cell base + p * stride. Same rule
// as ScanLine: the first marked cell, then the first marked cell after the
// first gap.
inline void ScanMask(const uint8_t* cells, uint64_t mask, int first, int dir, int count, int base,
                     int stride, int16_t* slotCounts) {
  const uint64_t window = (uint64_t{1} << count) - 1;
  int enter, second;
  if (dir > 0) {
    // Bit n of w is the n-th cell of the scan.
    const uint64_t w = (mask >> first) & window;
    if (w == 0) return;
    enter = TrailingZeros(w);
    const int gap = enter + TrailingZeros(~(w >> enter));  // end of the first run, <= count
    const uint64_t rest = w >> gap;
    second = rest == 0 ? -1 : gap + TrailingZeros(rest);
    enter = first + enter;
    if (second >= 0) second = first + second;
  } else {
    // Bit 63 - n of w is the n-th cell of the scan.
    const uint64_t w = ((mask >> (first - count + 1)) & window) << (64 - count);
    if (w == 0) return;
    enter = LeadingZeros(w);
    const int gap = enter + LeadingZeros(~(w << enter));
    const uint64_t rest = w << gap;  // gap <= count <= 32
    second = rest == 0 ? -1 : gap + LeadingZeros(rest);
    enter = first - enter;
    if (second >= 0) second = first - second;
  }
  Tally(cells[base + enter * stride], slotCounts);
  if (second >= 0) Tally(cells[base + second * stride], slotCounts + 256);
}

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
  const uint8_t* cells = raster->cells;
  LineMasks masks;
  BuildLineMasks(cells, &masks);
  int16_t* rowFamily = features->count;
  int16_t* diagonalFamily = features->count + 512;
  constexpr int kLast = kRasterSide - 1;
  constexpr int kHalf = kRasterSide / 2;
  constexpr int kS = kRasterSide;

  for (int i = 0; i < kRasterSide; ++i) {
    const int g = i >> 3;
    ScanMask(cells, masks.row[i], 0, +1, kHalf, i * kS, 1, rowFamily + g);             // from the left
    ScanMask(cells, masks.column[i], 0, +1, kHalf, i, kS, rowFamily + 8 + g);          // from the top
    ScanMask(cells, masks.row[i], kLast, -1, kHalf, i * kS, 1, rowFamily + 16 + g);    // from the right
    ScanMask(cells, masks.column[i], kLast, -1, kHalf, i, kS, rowFamily + 24 + g);     // from the bottom
  }

  // Diagonal positions count rows (y); a cell on x - y = c is c + 65 y, on
  // x + y = c it is c + 63 y.
  constexpr int kF = kS + 1, kR = kS - 1;
  for (int j = 0; j < kRasterSide; ++j) {
    const int L = kHalf - (j >> 1);  // half of the 64 - j cells, rounded up
    const int S = (j >> 1) + 1;      // half of the j + 1 cells, rounded up
    const int g = j >> 4;
    int16_t* f = diagonalFamily;
    ScanMask(cells, masks.falling[kLast - j], j, +1, L, -j, kF, f + 3 - g);            // (0, j) right and down
    ScanMask(cells, masks.falling[kLast + j], 0, +1, L, j, kF, f + 4 + g);             // (j, 0) right and down
    ScanMask(cells, masks.rising[j], 0, +1, S, j, kR, f + 8 + g);                      // (j, 0) left and down
    ScanMask(cells, masks.rising[kLast + j], j, +1, L, kLast + j, kR, f + 12 + g);     // (63, j) left and down
    ScanMask(cells, masks.falling[j], kLast, -1, S, j - kLast, kF, f + 16 + g);        // (j, 63) left and up
    ScanMask(cells, masks.falling[2 * kLast - j], j, -1, S, kLast - j, kF, f + 23 - g);  // (63, j) left and up
    ScanMask(cells, masks.rising[j], j, -1, S, j, kR, f + 24 + g);                     // (0, j) right and up
    ScanMask(cells, masks.rising[kLast + j], kLast, -1, L, kLast + j, kR, f + 28 + g); // (j, 63) right and up
  }
}

void ComputePeripheralFeatures(const InkPoint* ink, PeripheralFeatures* features) {
  DirectionRaster raster;  // this call's own: calls on other threads draw into theirs
  DrawDirectionRaster(ink, &raster);
  ExtractPeripheralFeatures(&raster, features);
}

}  // namespace orvo
