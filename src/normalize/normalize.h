// Nonlinear normalization: maps the thinned ink of one character from host
// coordinates into the width x height grid, each axis stretched by the
// stroke density along it.
#ifndef ORVO_NORMALIZE_NORMALIZE_H
#define ORVO_NORMALIZE_NORMALIZE_H

#include <cstdint>

#include "core/types.h"

namespace orvo {

struct InkBox {
  int32_t minX, minY, maxX, maxY;
};

// Widens `bounds` to cover every point of `ink`: stops at the first entry
// with y = -1, passes over entries with x = -1.
void InkBounds(const InkPoint* ink, InkBox* bounds);

// Rewrites `ink` in place into 0..width-1 x 0..height-1 (1 <= width, height
// <= 32767): centred, narrow or flat characters keep a margin, repeated
// points and one-point strokes are dropped, and each axis is stretched by
// stroke density. The output is never longer than the input, except that
// when the density histograms cannot be reserved the buffer (room for at
// least 4 entries) receives the fixed ink (0,0) (width-1,0) (-1,0) (-1,-1).
void NormalizeInk(InkPoint* ink, int width, int height);

}  // namespace orvo

#endif  // ORVO_NORMALIZE_NORMALIZE_H
