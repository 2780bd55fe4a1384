// Building, packing and unpacking segment sets.
#include "fine/segment_record.h"

#include "core/bytes.h"

namespace orvo {

// ExtractSegments writes the endpoints straight into set->ends, so entries past the new count keep
// whatever an earlier use of the set left there.
uint8_t BuildSegmentSet(SegmentSet* set, int32_t classIndex, InkPoint* ink) {
  set->classIndex = static_cast<int16_t>(static_cast<uint16_t>(classIndex & 0xFFFF));
  const int32_t count = ExtractSegments(ink, set->ends);  // 0..75
  // With at most 75 segments the doubled count is at most 150, which fits the byte.
  set->endCount = static_cast<uint8_t>(2 * count);
  return set->endCount;
}

namespace {

// Unclamped, 64 would set the lowest bit of the next field, and a negative value would set all the
// bits above its own.
inline uint32_t GridField(int32_t v) {
  if (v < 0) return 0;
  if (v > 63) return 63;
  return static_cast<uint32_t>(v);
}

}  // namespace

int32_t PackSegmentRecord(uint8_t* buffer, const SegmentSet* set, int32_t position) {
  uint8_t* p = buffer + position;
  WriteLe16(p, set->classIndex);
  p[2] = set->endCount;
  const int32_t segments = set->endCount / 2;
  for (int32_t k = 0; k < segments; ++k) {
    const SegmentEnds& e = set->ends[k];
    // Ends (5, 3) and (10, 1) give 5 + 192 + 40960 + 262144 = 0x4A0C5, stored as C5 A0 04.
    const uint32_t v = GridField(e.x1) | (GridField(e.y1) << 6) | (GridField(e.x2) << 12) |
                       (GridField(e.y2) << 18);
    uint8_t* q = p + 3 + 3 * k;
    q[0] = static_cast<uint8_t>(v & 0xFF);
    q[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    q[2] = static_cast<uint8_t>((v >> 16) & 0xFF);
  }
  return position + 3 + 3 * segments;
}

int32_t UnpackSegmentRecord(const uint8_t* buffer, SegmentSet* set, int32_t position) {
  const uint8_t* p = buffer + position;
  set->classIndex = ReadLe16(p);
  set->endCount = p[2];
  int32_t k = 0;
  for (; 2 * k < set->endCount; ++k) {
    const uint8_t* q = p + 3 + 3 * k;
    const uint32_t v = static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) |
                       (static_cast<uint32_t>(q[2]) << 16);
    // Masking with 63 limits every coordinate to 0..63, so values clamped in packing do not come
    // back as they were.
    set->ends[k] = SegmentEnds{static_cast<int32_t>(v & 63), static_cast<int32_t>((v >> 6) & 63),
                               static_cast<int32_t>((v >> 12) & 63), static_cast<int32_t>((v >> 18) & 63)};
  }
  return position + 3 + 3 * k;
}

}  // namespace orvo
