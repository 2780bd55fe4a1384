// Ink preparation shared by recognition and teaching: measuring the ink,
// thinning it into a working copy, and normalizing that copy into the
// 64 x 64 grid.
#ifndef ORVO_CORE_INK_PREPARATION_H
#define ORVO_CORE_INK_PREPARATION_H

#include <cstdint>

#include "core/types.h"

namespace orvo {

// The longest ink accepted, in entries including the end marker: the entry
// count is a 16-bit value.
inline constexpr int32_t kMaxInkEntries = 32767;

// Walks the ink up to its end marker (x = -1 and y = -1), pen-up markers
// taking part as the point (-1, 0), and gives the squared extent
// D = (maxX - minX)^2 + (maxY - minY)^2 of everything it met (the first entry
// starts the box, whatever it is) and the entry count n, end marker included.
// D is formed in 64 bits: valid ink (points 0..32767, markers (-1, 0)) gives
// at most 32768^2 + 32767^2 < 2^31, exactly; coordinates outside the ink
// format can reach 2 x 65535^2 and saturate at 2^31 - 1 (a thinning
// threshold of 3435973).
// Returns false, with nothing written, when the ink has more than
// kMaxInkEntries entries.
bool InkExtent(const InkPoint* ink, int32_t* extent, int32_t* entries);

// Copies the ink into `out` (room for the input's n entries), keeping every
// pen-up marker, the last point of every stroke, points farther than
// T = 16 x D / 10000 (squared) from the last kept entry, and the first point
// of a stroke that fails that test; a stroke's start flag is cleared only
// when it is itself the reason for keeping a point. Ends `out` with the end
// marker.
void ThinInk(const InkPoint* ink, int32_t extent, InkPoint* out);

// Measures, thins and normalizes (64 x 64) the ink into a new working buffer
// of max(n, 4) entries, which the caller releases with Release. Returns false
// with *working left null when the ink is too long or memory runs out. The
// ink is only read.
bool PrepareInk(const InkPoint* ink, InkPoint** working);

}  // namespace orvo

#endif  // ORVO_CORE_INK_PREPARATION_H
