// The fuzz targets' model and fixed inks.
#include "fuzz_support.h"

#include <array>

#include "coarse/peripheral_features.h"
#include "coarse/projection.h"
#include "core/alloc.h"
#include "core/model_layout.h"
#include "core/recognize.h"
#include "fine/segment_record.h"
#include "support/model_image_builder.h"

namespace orvo::fuzz {
namespace {

Ink MakeInk(const std::vector<std::vector<std::array<int, 2>>>& strokes) {
  Ink ink;
  for (const auto& stroke : strokes) {
    for (const auto& p : stroke) ink.push_back({static_cast<int16_t>(p[0]), static_cast<int16_t>(p[1])});
    ink.push_back(kPenUp);
  }
  ink.push_back(kInkEnd);
  return ink;
}

// The ink as recognition prepares it (thinned, normalized into the grid).
Ink Prepared(const Ink& ink) {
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

std::array<uint8_t, 64> FeatureBytes(const uint8_t* matrix, const Ink& ink) {
  Ink grid = Prepared(ink);
  PeripheralFeatures features;
  ComputePeripheralFeatures(grid.data(), &features);
  ProjectedFeatures projected;
  ProjectFeatures(matrix, &features, &projected);
  std::array<uint8_t, 64> bytes{};
  for (int k = 0; k < 64; ++k) bytes[k] = static_cast<uint8_t>((projected.value[k] + 1) & 0xFF);
  return bytes;
}

std::vector<uint8_t> SegmentRecord(const Ink& ink, ClassIndex cls) {
  Ink grid = Prepared(ink);
  SegmentSet set;
  BuildSegmentSet(&set, cls, grid.data());
  std::vector<uint8_t> record(static_cast<size_t>(SegmentRecordSize(set.endCount)));
  PackSegmentRecord(record.data(), &set, 0);
  return record;
}

// Coarse slot and class of GB2312 level-1 character k (the builder's
// default repertoire puts class 1410 + k in slot 97 + k).
int Gb1Slot(size_t k) { return 97 + static_cast<int>(k); }
ClassIndex Gb1Class(size_t k) { return static_cast<ClassIndex>(1410 + k); }

test::AlignedImage Compose() {
  test::ModelImageBuilder builder;
  // Every 64th feature summed into one value, a quarter of the sum: distinct
  // inks give distinct feature bytes.
  for (int feature = 0; feature < kFeatureCount; ++feature) {
    builder.SetProjectionWeight(feature % 64, feature, 4096);
  }
  const test::AlignedImage probe = builder.Build();
  const uint8_t* matrix = probe.data() + kProjectionMatrixOffset;
  const std::vector<Ink>& inks = FixedInks();
  for (size_t k = 0; k < inks.size(); ++k) {
    std::array<uint8_t, 64> bytes = FeatureBytes(matrix, inks[k]);
    builder.SetCoarseTemplate(Gb1Slot(k), Gb1Class(k), bytes.data());
    builder.SetCoarseTemplate(static_cast<int>(k), test::DefaultSlotClass(static_cast<int>(k)),
                              bytes.data());
    bytes[0] = static_cast<uint8_t>(bytes[0] + 1);
    builder.SetCoarseTemplate(Gb1Slot(k + 20), Gb1Class(k + 20), bytes.data());
  }
  // Fine runs in class order, two prototypes for the first class.
  for (size_t k = 0; k < inks.size(); ++k) {
    builder.AddFineRecord(SegmentRecord(inks[k], Gb1Class(k)));
    if (k == 0) builder.AddFineRecord(SegmentRecord(inks[1], Gb1Class(k)));
  }
  return builder.Build();
}

}  // namespace

const std::vector<Ink>& FixedInks() {
  static const std::vector<Ink> inks = {
      MakeInk({{{100, 200}, {150, 201}, {200, 200}, {250, 199}, {300, 200}},
               {{200, 100}, {201, 150}, {200, 200}, {199, 250}, {200, 300}}}),
      MakeInk({{{120, 110}, {120, 180}, {120, 260}, {190, 260}, {280, 260}}}),
      MakeInk({{{300, 100}, {250, 150}, {200, 200}, {150, 250}, {100, 300}},
               {{180, 120}, {230, 120}, {280, 120}}}),
      MakeInk({{{40, 40}, {90, 40}, {90, 90}, {40, 90}, {40, 140}, {90, 140}},
               {{60, 20}, {62, 24}}, {{70, 160}}}),
  };
  return inks;
}

CharCode FixedCode(size_t k) {
  return static_cast<CharCode>(0xB0 | ((0xA1 + k) << 8));
}

const uint8_t* ModelImage() {
  static const test::AlignedImage image = Compose();
  return image.data();
}

size_t ModelImageSize() { return kModelImageSize; }

Ink CompactInk(Reader& in) {
  Ink ink;
  const int length = in.Byte();
  for (int i = 0; i < length && !in.empty(); ++i) {
    const uint8_t a = in.Byte(), b = in.Byte();
    if (a == 0xFF) {
      if (!ink.empty() && !IsPenUp(ink.back())) ink.push_back(kPenUp);
    } else {
      ink.push_back({static_cast<int16_t>(4 * a), static_cast<int16_t>(4 * b)});
    }
  }
  if (!ink.empty() && !IsPenUp(ink.back())) ink.push_back(kPenUp);
  ink.push_back(kInkEnd);
  return ink;
}

}  // namespace orvo::fuzz
