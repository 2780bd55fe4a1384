// What the library's stages make of a sample ink (the grid ink, the segment
// record, the coarse feature bytes), and the placing of a composed model's
// templates relative to those, for the tests and fuzz targets above the
// normalization; with the inks of support/inks.h. Header only: a program that
// includes it links the stages it calls.
#ifndef ORVO_TESTS_SUPPORT_SAMPLE_INKS_H
#define ORVO_TESTS_SUPPORT_SAMPLE_INKS_H

#include <array>
#include <cstdint>
#include <vector>

#include "coarse/peripheral_features.h"
#include "coarse/projection.h"
#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "core/model_layout.h"
#include "core/types.h"
#include "fine/segment_record.h"
#include "support/inks.h"
#include "support/model_image_builder.h"

namespace orvo::test {

// The ink as recognition prepares it: thinned and normalized into the grid.
// Empty when the ink is refused (too long, no memory).
inline Ink GridInk(const Ink& ink) {
  InkPoint* working = nullptr;
  Ink grid;
  if (!PrepareInk(ink.data(), &working)) return grid;
  for (int i = 0;; ++i) {
    grid.push_back(working[i]);
    if (IsInkEnd(working[i])) break;
  }
  Release(working);
  return grid;
}

// The packed segment record of the prepared ink under class `cls`.
inline std::vector<uint8_t> SegmentRecordOf(const Ink& ink, ClassIndex cls) {
  Ink grid = GridInk(ink);
  SegmentSet set;
  BuildSegmentSet(&set, cls, grid.data());
  std::vector<uint8_t> record(static_cast<size_t>(SegmentRecordSize(set.endCount)));
  PackSegmentRecord(record.data(), &set, 0);
  return record;
}

// The 64 coarse feature bytes (projected value + 128) of the prepared ink.
inline std::array<uint8_t, 64> FeatureBytesOf(const uint8_t* matrix, const Ink& ink) {
  Ink grid = GridInk(ink);
  PeripheralFeatures features;
  ComputePeripheralFeatures(grid.data(), &features);
  ProjectedFeatures projected;
  ProjectFeatures(matrix, &features, &projected);
  std::array<uint8_t, 64> bytes{};
  for (int k = 0; k < 64; ++k) bytes[k] = static_cast<uint8_t>((projected.value[k] + 1) & 0xFF);
  return bytes;
}

// A projection that sums every 64th feature into one value (a quarter of the
// sum), so that different inks give different feature bytes.
inline void SetSummingProjection(ModelImageBuilder& builder) {
  for (int feature = 0; feature < kFeatureCount; ++feature) {
    builder.SetProjectionWeight(feature % 64, feature, 4096);
  }
}

inline const uint8_t* MatrixOf(const AlignedImage& image) {
  return image.data() + kProjectionMatrixOffset;
}

// Coarse slot of the GB2312 level-1 class 1410 + k (DefaultSlotClass).
inline int Gb1Slot(int k) { return 97 + k; }
inline ClassIndex Gb1Class(int k) { return static_cast<ClassIndex>(1410 + k); }
// Its code, lead byte low: B0A1 + k in the trail byte.
inline CharCode Gb1Code(int k) { return static_cast<CharCode>(0xB0 | ((0xA1 + k) << 8)); }

// Sets coarse slot `slot` to the feature bytes `bytes` with dimension 0
// moved by `offset`, which gives every ink with those bytes a coarse
// distance of offset squared.
inline void SetCoarseAt(ModelImageBuilder& builder, int slot, ClassIndex cls,
                        std::array<uint8_t, 64> bytes, int offset) {
  bytes[0] = static_cast<uint8_t>(bytes[0] + offset);
  builder.SetCoarseTemplate(slot, cls, bytes.data());
}

}  // namespace orvo::test

#endif  // ORVO_TESTS_SUPPORT_SAMPLE_INKS_H
