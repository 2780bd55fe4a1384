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
#include "core/cpu_features.h"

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

// Bit i set where byte i of the eight cells at p is not 0: each byte
// folded onto its low bit, then the eight low bits gathered into the top
// byte by one product (bit 8i times 2^(7(7 - i) + 7) lands on bit 56 + i,
// and no two partial products meet). The word is put together in
// little-endian order whatever the host's (compilers make it one load).
inline uint32_t MarkedOfEight(const uint8_t* p) {
  const uint64_t word = uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24 |
                        uint64_t{p[4]} << 32 | uint64_t{p[5]} << 40 | uint64_t{p[6]} << 48 | uint64_t{p[7]} << 56;
  uint64_t t = word | (word >> 4);
  t |= t >> 2;
  t |= t >> 1;
  t &= 0x0101010101010101u;
  return static_cast<uint32_t>((t * 0x0102040810204080u) >> 56);
}

void BuildLineMasks(const uint8_t* cells, LineMasks* masks) {
  std::memset(masks, 0, sizeof *masks);
  bool rowsDone = false;
#if defined(ORVO_HAVE_AVX2_KERNELS)
  if (UseAvx2Kernels()) {
    RowMasksAvx2(cells, masks->row);
    rowsDone = true;
  }
#endif
#if defined(ORVO_HAVE_SSE2_KERNELS)
  if (UseSse2Kernels()) {
    RowMasksSse2(cells, masks->row);
    rowsDone = true;
  }
#endif
  for (int y = 0; y < kRasterSide; ++y) {
    if (!rowsDone) {
      const uint8_t* line = cells + y * kRasterSide;
      uint64_t row = 0;
      for (int x0 = 0; x0 < kRasterSide; x0 += 8) row |= uint64_t{MarkedOfEight(line + x0)} << x0;
      masks->row[y] = row;
    }
    const uint64_t row = masks->row[y];
    const uint64_t ybit = uint64_t{1} << y;
    for (uint64_t rest = row; rest != 0; rest &= rest - 1) {
      const int x = TrailingZeros(rest);
      masks->column[x] |= ybit;
      masks->falling[x - y + kRasterSide - 1] |= ybit;
      masks->rising[x + y] |= ybit;
    }
  }
}

// The counts are gathered as one 64-bit word per (family, entry, slot),
// byte k counting direction bit k (no count exceeds 16, so bytes never
// carry): word 64 f + 32 e + m holds count[512 f + 256 e + 32 k + m].
constexpr int kCountWords = 128;

// kSpread[v] has byte k = bit k of v: a cell's bits added to a count word
// in one step.
struct SpreadTable {
  uint64_t word[256];
  constexpr SpreadTable() : word() {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k)
        if ((v >> k) & 1) word[v] |= uint64_t{1} << (8 * k);
  }
};
constexpr SpreadTable kSpread;

// A scan over line positions first, first + dir, ... (count cells, count
// 1..32, all on the line); position p is cell base + p * stride. Same rule
// as ScanLine: the first marked cell, then the first marked cell after the
// first gap. Past an empty line, written without branches on the cells (a
// missing second cell is looked up at a position masked into the raster and
// counted as 0), since where runs end is not predictable.
inline void ScanMask(const uint8_t* cells, uint64_t mask, int first, int dir, int count, int base,
                     int stride, uint64_t* countWords) {
  const uint64_t window = (uint64_t{1} << count) - 1;
  int enter, second;  // positions along the scan; second is count or more when there is none
  if (dir > 0) {
    // Bit n of w is the n-th cell of the scan; bit 63 lies past every window.
    const uint64_t w = (mask >> first) & window;
    if (w == 0) return;  // empty lines come in runs (margins): well predicted
    const uint64_t afterRun = w & (w + (w & (0 - w)));  // w without its first run
    constexpr uint64_t kNone = uint64_t{1} << 63;
    enter = TrailingZeros(w);
    second = TrailingZeros(afterRun | kNone);
  } else {
    // Bit 63 - n of w is the n-th cell of the scan; bit 0 lies past every
    // window (count <= 32).
    const uint64_t w = ((mask >> (first - count + 1)) & window) << (64 - count);
    if (w == 0) return;
    constexpr uint64_t kNone = 1;
    enter = LeadingZeros(w);
    const uint64_t fromEnter = w << (enter & 63);
    const int run = LeadingZeros(~fromEnter);  // ~fromEnter != 0: the run is at most 32 long
    second = enter + run + LeadingZeros((fromEnter << run) | kNone);
  }
  // w != 0, so the entering cell lies on the scan (enter < count); the
  // second may not.
  const uint32_t firstCell = cells[base + (first + dir * enter) * stride];
  const uint32_t secondCell = cells[(base + (first + dir * second) * stride) & (kRasterCells - 1)] &
                              (0u - static_cast<uint32_t>(second < count));
  countWords[0] += kSpread.word[firstCell];
  countWords[32] += kSpread.word[secondCell];
}

// Adds 1 to base[32 * k] for every bit k of `bits`.
inline void Tally(uint32_t bits, int16_t* base) {
  for (; bits != 0; bits &= bits - 1) ++base[32 * TrailingZeros(bits)];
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
  const uint8_t* cells = raster->cells;
  LineMasks masks;
  BuildLineMasks(cells, &masks);
  uint64_t words[kCountWords] = {};
  uint64_t* rowFamily = words;
  uint64_t* diagonalFamily = words + 64;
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
    uint64_t* f = diagonalFamily;
    ScanMask(cells, masks.falling[kLast - j], j, +1, L, -j, kF, f + 3 - g);            // (0, j) right and down
    ScanMask(cells, masks.falling[kLast + j], 0, +1, L, j, kF, f + 4 + g);             // (j, 0) right and down
    ScanMask(cells, masks.rising[j], 0, +1, S, j, kR, f + 8 + g);                      // (j, 0) left and down
    ScanMask(cells, masks.rising[kLast + j], j, +1, L, kLast + j, kR, f + 12 + g);     // (63, j) left and down
    ScanMask(cells, masks.falling[j], kLast, -1, S, j - kLast, kF, f + 16 + g);        // (j, 63) left and up
    ScanMask(cells, masks.falling[2 * kLast - j], j, -1, S, kLast - j, kF, f + 23 - g);  // (63, j) left and up
    ScanMask(cells, masks.rising[j], j, -1, S, j, kR, f + 24 + g);                     // (0, j) right and up
    ScanMask(cells, masks.rising[kLast + j], kLast, -1, L, kLast + j, kR, f + 28 + g); // (j, 63) right and up
  }

#if defined(ORVO_HAVE_AVX2_KERNELS)
  if (UseAvx2Kernels()) {
    SpreadCountWordsAvx2(words, features->count);
    return;
  }
#endif
#if defined(ORVO_HAVE_SSE2_KERNELS)
  if (UseSse2Kernels()) {
    SpreadCountWordsSse2(words, features->count);
    return;
  }
#endif
  for (int a = 0; a < kCountWords; ++a) {
    int16_t* count = features->count + 8 * (a & ~31) + (a & 31);
    const uint64_t word = words[a];
    for (int k = 0; k < 8; ++k) count[32 * k] = static_cast<int16_t>((word >> (8 * k)) & 0xFF);
  }
}

void ComputePeripheralFeatures(const InkPoint* ink, PeripheralFeatures* features) {
  DirectionRaster raster;  // this call's own: calls on other threads draw into theirs
  DrawDirectionRaster(ink, &raster);
  ExtractPeripheralFeatures(&raster, features);
}

}  // namespace orvo
