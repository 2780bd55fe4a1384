// Nonlinear normalization: maps the thinned ink of one character from host
// coordinates into the width x height grid, each axis stretched by the
// stroke density along it.
//
// NormalizeInk runs three passes, also offered one by one: CentreInk (box,
// centring, repeated points and one-point strokes dropped), CountDensity
// (cumulative stroke density per column and per row) and MapByDensity (each
// coordinate placed by its cumulative density). Each pass is linear in the
// number of entries plus the box's extents, whatever the ink.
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

// First pass. Takes the ink's bounds, widens the narrow axis of a character
// more than twice as high as wide (or wide as high) so that it keeps a
// margin, and rewrites the ink in place shifted into 0..w-1 x 0..h-1 with
// the added room split evenly; repeated points and strokes of one point are
// dropped. Stores the extents in *w and *h (both 0 when the ink has no
// point). The output is never longer than the input.
void CentreInk(InkPoint* ink, int32_t* w, int32_t* h);

// Second pass, over the output of CentreInk with extents w, h >= 1. Fills
// colSum (w entries) and rowSum (h entries) with cumulative densities: cell
// k counts 1, plus every move of a stroke that leaves it or passes over it
// (cells from P toward Q, P's taken in, Q's left out), plus every stroke that
// ends in it; colSum[k] is the total of cells 0..k. Coordinates are read as
// unsigned 16-bit values, which keeps every index inside the box.
// Each total is at most w + 65535 per move + 1 per stroke end: within 32 bits
// for any ink of fewer than 65536 entries (the driver passes at most 32767).
void CountDensity(const InkPoint* ink, int32_t w, int32_t h, uint32_t* colSum, uint32_t* rowSum);

// Third pass. Rewrites the ink in place into 0..width-1 x 0..height-1: a
// coordinate v of an axis with n cells goes to 0 for v = 0, to size - 1 for
// v = n - 1, and otherwise to (size - 1) x (sum[v] - sum[0]) /
// (sum[n - 1] - sum[0]) rounded to nearest, halves up; repeated points are
// dropped, pen-up markers kept.
void MapByDensity(InkPoint* ink, int32_t w, int32_t h, const uint32_t* colSum, const uint32_t* rowSum,
                  int width, int height);

}  // namespace orvo

#endif  // ORVO_NORMALIZE_NORMALIZE_H
