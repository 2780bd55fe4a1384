// Fixed layout of a model image. All values little-endian.
//
//   offset   size     content
//   0        32       header (not read)
//   32       43344    ClassOffsetTable: 10836 int32, offset of a class's first
//                     fine prototype from the start of the fine records, or -1
//   43376    131072   ProjectionMatrix: 64 x 1024 int16, row after row
//   174448   4        int32 number of fine prototypes
//   174452   583036   fine records: packed SegmentRecords, one run per class
//   757488   4        int32 number of coarse templates
//   757492   460290   6870 CoarseRecords of 67 bytes in six groups
#ifndef ORVO_CORE_MODEL_LAYOUT_H
#define ORVO_CORE_MODEL_LAYOUT_H

#include <cstdint>

namespace orvo {

inline constexpr int32_t kModelHeaderSize = 32;
inline constexpr int32_t kClassOffsetTableOffset = 32;
inline constexpr int32_t kProjectionMatrixOffset = 43376;
// The ProjectionMatrix maps the kFeatureCount peripheral features to
// kProjectedCount values; a coarse record holds one feature byte per value.
inline constexpr int32_t kProjectedCount = 64;
inline constexpr int32_t kFeatureCount = 1024;
inline constexpr int32_t kFineCountOffset = 174448;
inline constexpr int32_t kFineRecordsOffset = 174452;
inline constexpr int32_t kFineAreaSize = 583036;
inline constexpr int32_t kCoarseCountOffset = 757488;
inline constexpr int32_t kCoarseRecordsOffset = 757492;
// A coarse record: class (2 bytes), block count (1), kProjectedCount feature
// bytes (the model's templates and the user's records have one block).
inline constexpr int32_t kCoarseRecordSize = 3 + kProjectedCount;
inline constexpr int32_t kCoarseTemplateCount = 6870;
inline constexpr int32_t kModelImageSize = 1217782;

static_assert(kProjectionMatrixOffset == kClassOffsetTableOffset + 10836 * 4, "layout");
static_assert(kFineCountOffset == kProjectionMatrixOffset + kProjectedCount * kFeatureCount * 2, "layout");
static_assert(kCoarseCountOffset == kFineRecordsOffset + kFineAreaSize, "layout");
static_assert(kModelImageSize == kCoarseRecordsOffset + kCoarseTemplateCount * kCoarseRecordSize,
              "layout");

// A segment record (a fine prototype, a user's fine sample) holds at most
// kMaxSegments segments; its endCount, twice the segment count, is at most
// kMaxEndCount.
inline constexpr int32_t kMaxSegments = 75;
inline constexpr int32_t kMaxEndCount = 2 * kMaxSegments;

// The six coarse template groups, in the order they lie in the image.
struct CoarseGroup {
  uint32_t rangeBit;
  int32_t records;
};
inline constexpr int kCoarseGroupCount = 6;
inline constexpr CoarseGroup kCoarseGroups[kCoarseGroupCount] = {
    {0x01, 10}, {0x02, 26}, {0x04, 26}, {0x08, 35}, {0x20, 3755}, {0x40, 3018},
};

}  // namespace orvo

#endif  // ORVO_CORE_MODEL_LAYOUT_H
