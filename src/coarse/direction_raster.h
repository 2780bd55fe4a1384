// The direction raster: the normalized ink drawn into a 64 x 64 grid in
// which every cell the pen passes over holds, as bits, the directions of the
// steps that leave it. The peripheral feature extraction reads it.
#ifndef ORVO_COARSE_DIRECTION_RASTER_H
#define ORVO_COARSE_DIRECTION_RASTER_H

#include <cstdint>

#include "core/types.h"

namespace orvo {

inline constexpr int kRasterSide = 64;
inline constexpr int kRasterCells = kRasterSide * kRasterSide;

// Direction bits: bit k (value 1 << k) is the step turned k * 45 degrees from
// +x toward +y (y grows downward).
inline constexpr uint8_t kDirRight = 0x01;      // (+1,  0)
inline constexpr uint8_t kDirRightDown = 0x02;  // (+1, +1)
inline constexpr uint8_t kDirDown = 0x04;       // ( 0, +1)
inline constexpr uint8_t kDirLeftDown = 0x08;   // (-1, +1)
inline constexpr uint8_t kDirLeft = 0x10;       // (-1,  0)
inline constexpr uint8_t kDirLeftUp = 0x20;     // (-1, -1)
inline constexpr uint8_t kDirUp = 0x40;         // ( 0, -1)
inline constexpr uint8_t kDirRightUp = 0x80;    // (+1, -1)

// Cell of grid point (x, y) is cells[y * 64 + x]; 0 where no ink passed,
// otherwise the OR of the direction bits of every step that left it.
struct DirectionRaster {
  uint8_t cells[kRasterCells];
};

// Clears `raster` and draws every segment of every stroke of `ink` (grid ink
// in 0..63, strokes closed by (-1, 0), the ink by an entry with y = -1) with
// an integer line walk. A segment with an endpoint outside 0..63 is not
// drawn at all, so the raster is never written outside its 4096 cells.
// The ink is only read, and never past its end marker.
void DrawDirectionRaster(const InkPoint* ink, DirectionRaster* raster);

}  // namespace orvo

#endif  // ORVO_COARSE_DIRECTION_RASTER_H
