// Segment sets and their packed record form.
//
// A SegmentSet is a character's fine description in memory: its segments'
// endpoints in stroke order. A SegmentRecord packs it into bytes:
//
//   offset   size  field
//   0        2     class index, int16 little-endian
//   2        1     endCount (twice the number of segments)
//   3 + 3k   3     segment k: v = x1 | y1 << 6 | x2 << 12 | y2 << 18, 24-bit LE
//
// Records follow one another without alignment; a record takes
// SegmentRecordSize(endCount) bytes, 228 at most (75 segments).
#ifndef ORVO_FINE_SEGMENT_RECORD_H
#define ORVO_FINE_SEGMENT_RECORD_H

#include <cstdint>

#include "core/types.h"
#include "fine/segment_list.h"

namespace orvo {

struct SegmentSet {
  int16_t classIndex;  // 0 for a sample still to be recognised
  uint8_t endCount;    // twice the number of segments, 0..150
  SegmentEnds ends[kMaxSegments];  // the first endCount / 2 are valid
};

// Fills `set` from the grid ink (whose strokes are reduced in place) and
// returns its endCount; 0 when the ink gave no segment. Only the low 16 bits
// of classIndex are kept.
uint8_t BuildSegmentSet(SegmentSet* set, int32_t classIndex, InkPoint* ink);

// Writes `set` as a record at buffer[position...] and returns the position
// just past it. The buffer must hold SegmentRecordSize(endCount) bytes there,
// and endCount must be at most 150. A coordinate outside 0..63 is clamped
// into 0..63, so a field never spills into its neighbours.
int32_t PackSegmentRecord(uint8_t* buffer, const SegmentSet* set, int32_t position);

// Reads the record at buffer[position...] into `set` and returns the position
// just past the last segment read. The record's endCount must be at most 150
// (a larger one does not fit a SegmentSet); readers of stored records check
// it before unpacking.
int32_t UnpackSegmentRecord(const uint8_t* buffer, SegmentSet* set, int32_t position);

inline int32_t SegmentRecordSize(int32_t endCount) { return 3 + endCount + endCount / 2; }

}  // namespace orvo

#endif  // ORVO_FINE_SEGMENT_RECORD_H
