// The fuzz targets' model and fixed inks.
#include "fuzz_support.h"

#include <array>

#include "core/model_layout.h"
#include "support/sample_inks.h"

namespace orvo::fuzz {
namespace {

using test::SegmentRecordOf;

int Gb1Slot(size_t k) { return test::Gb1Slot(static_cast<int>(k)); }
ClassIndex Gb1Class(size_t k) { return test::Gb1Class(static_cast<int>(k)); }

// Builds twice: feature bytes depend on the projection matrix, so a first image carrying the
// projection but no templates set here is made to read that matrix back.
test::AlignedImage Compose() {
  test::ModelImageBuilder builder;
  test::SetSummingProjection(builder);
  const test::AlignedImage probe = builder.Build();
  const uint8_t* matrix = test::MatrixOf(probe);
  const std::vector<Ink>& inks = FixedInks();
  for (size_t k = 0; k < inks.size(); ++k) {
    std::array<uint8_t, 64> bytes = test::FeatureBytesOf(matrix, inks[k]);
    builder.SetCoarseTemplate(Gb1Slot(k), Gb1Class(k), bytes.data());
    builder.SetCoarseTemplate(static_cast<int>(k), test::DefaultSlotClass(static_cast<int>(k)),
                              bytes.data());
    // Changed after the two exact templates are set, so just the neighbour differs; with four
    // inks, neighbours take indices 20 to 23, clear of the inks' own 0 to 3.
    bytes[0] = static_cast<uint8_t>(bytes[0] + 1);
    builder.SetCoarseTemplate(Gb1Slot(k + 20), Gb1Class(k + 20), bytes.data());
  }
  // Fine runs in class order, two prototypes for the first class.
  for (size_t k = 0; k < inks.size(); ++k) {
    builder.AddFineRecord(SegmentRecordOf(inks[k], Gb1Class(k)));
    if (k == 0) builder.AddFineRecord(SegmentRecordOf(inks[1], Gb1Class(k)));
  }
  return builder.Build();
}

}  // namespace

const std::vector<Ink>& FixedInks() {
  static const std::vector<Ink> inks = {
      test::CrossInk(),
      test::CornerInk(),
      test::SlashInk(),
      test::MakeInk({{{40, 40}, {90, 40}, {90, 90}, {40, 90}, {40, 140}, {90, 140}},
               {{60, 20}, {62, 24}}, {{70, 160}}}),
  };
  return inks;
}

CharCode FixedCode(size_t k) {
  return test::Gb1Code(static_cast<int>(k));
}

// Composed on the first call and kept in a static, so the pointer stays valid between fuzz inputs.
const uint8_t* ModelImage() {
  static const test::AlignedImage image = Compose();
  return image.data();
}

size_t ModelImageSize() { return kModelImageSize; }

// Bytes 03 0A 14 FF 00 05 give (40, 80), a pen-up, then (20, 0), since the missing last byte reads
// as 0; a closing pen-up and the end marker follow.
Ink CompactInk(Reader& in) {
  Ink ink;
  const int length = in.Byte();
  for (int i = 0; i < length && !in.empty(); ++i) {
    const uint8_t a = in.Byte(), b = in.Byte();
    if (a == 0xFF) {
      // Leading or repeated 0xFF pairs add nothing, so no stroke is empty, yet each still uses up
      // one of the L entries.
      if (!ink.empty() && !IsPenUp(ink.back())) ink.push_back(kPenUp);
    } else {
      // At most 1016 and 1020, never negative, so a point cannot equal the (-1, -1) end marker.
      ink.push_back({static_cast<int16_t>(4 * a), static_cast<int16_t>(4 * b)});
    }
  }
  if (!ink.empty() && !IsPenUp(ink.back())) ink.push_back(kPenUp);
  ink.push_back(kInkEnd);
  return ink;
}

}  // namespace orvo::fuzz
