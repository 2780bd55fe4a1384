// Inks for the tests and fuzz targets of the stages above the normalization:
// host inks built from strokes, three characters as a host would capture
// them, what the library's stages make of an ink (the grid ink, the segment
// record, the coarse feature bytes), and the placing of a composed model's
// templates relative to those. Header only: a program that includes it links
// the stages it calls.
#ifndef ORVO_TESTS_SUPPORT_SAMPLE_INKS_H
#define ORVO_TESTS_SUPPORT_SAMPLE_INKS_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "coarse/peripheral_features.h"
#include "coarse/projection.h"
#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "core/model_layout.h"
#include "core/types.h"
#include "fine/segment_record.h"
#include "support/model_image_builder.h"

namespace orvo::test {

using Ink = std::vector<InkPoint>;

// Every stroke closed by a pen-up marker, the ink by the end marker.
inline Ink MakeInk(const std::vector<std::vector<std::pair<int, int>>>& strokes) {
  Ink ink;
  for (const auto& stroke : strokes) {
    for (const auto& [x, y] : stroke) ink.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    ink.push_back(kPenUp);
  }
  ink.push_back(kInkEnd);
  return ink;
}

// An ink of exactly `entries` entries, end marker included: one-point
// strokes.
inline Ink InkOfEntries(int32_t entries) {
  Ink ink;
  while (static_cast<int32_t>(ink.size()) < entries - 1) {
    const int16_t k = static_cast<int16_t>(ink.size() % 2000);
    ink.push_back({k, k});
    if (static_cast<int32_t>(ink.size()) < entries - 1) ink.push_back(kPenUp);
  }
  ink.push_back(kInkEnd);
  return ink;
}

inline bool SameInk(const Ink& a, const Ink& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](const InkPoint& p, const InkPoint& q) { return p.x == q.x && p.y == q.y; });
}

// Three characters as a host would capture them, in screen pixels.
inline Ink CrossInk() {
  return MakeInk({{{100, 200}, {150, 201}, {200, 200}, {250, 199}, {300, 200}},
                  {{200, 100}, {201, 150}, {200, 200}, {199, 250}, {200, 300}}});
}
inline Ink CornerInk() {
  return MakeInk({{{120, 110}, {120, 180}, {120, 260}, {190, 260}, {280, 260}}});
}
inline Ink SlashInk() {
  return MakeInk({{{300, 100}, {250, 150}, {200, 200}, {150, 250}, {100, 300}},
                  {{180, 120}, {230, 120}, {280, 120}}});
}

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
