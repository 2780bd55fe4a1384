// Ink preparation: extent and thinning (worked examples, the start flag,
// thresholds of 0 and near 2^31) and the length limit.
#include "core/ink_preparation.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/sample_inks.h"

namespace orvo {
namespace {

using test::Ink;
using test::InkOfEntries;
using test::MakeInk;
using test::SameInk;

// Measures the ink first and then thins it, since ThinInk takes the measured extent as an input.
// The entry count must match the whole vector, so it includes the end mark.
Ink Thin(const Ink& ink, int32_t* extent) {
  int32_t entries = 0;
  EXPECT_TRUE(InkExtent(ink.data(), extent, &entries));
  EXPECT_EQ(entries, static_cast<int32_t>(ink.size()));
  // ThinInk gets room for as many entries as the input has. The filler (7, 7) is not an end mark,
  // so the scan below can stop only at one that ThinInk wrote itself.
  Ink out(ink.size(), InkPoint{7, 7});
  ThinInk(ink.data(), *extent, out.data());
  size_t n = 0;
  while (!IsInkEnd(out[n])) ++n;
  out.resize(n + 1);
  return out;
}

TEST(ThinInk, Examples) {
  struct Case {
    const char* what;
    Ink ink;
    int32_t extent;
    Ink kept;
  };
  // For the inks that have points, these extents equal (largest x + 1)^2 + (largest y)^2: 151^2 +
  // 150^2 = 45301 in the worked example, and 32768^2 + 32767^2 = 2147418113, just under 2^31, in
  // the last case.
  const Case cases[] = {
      {"worked example", MakeInk({{{100, 100}, {101, 100}, {102, 101}, {150, 150}}}), 45301,
       MakeInk({{{100, 100}, {101, 100}, {150, 150}}})},
      {"moved by 1000: larger threshold, same points",
       MakeInk({{{1100, 1100}, {1101, 1100}, {1102, 1101}, {1150, 1150}}}), 2647301,
       MakeInk({{{1100, 1100}, {1101, 1100}, {1150, 1150}}})},
      {"the flag keeps an exact repeat of the first point's successor",
       MakeInk({{{100, 100}, {200, 100}, {200, 100}, {300, 100}}}), 100601,
       MakeInk({{{100, 100}, {200, 100}, {200, 100}, {300, 100}}})},
      {"threshold 0: every move is kept, a later repeat is not",
       MakeInk({{{1, 1}, {1, 1}, {2, 1}, {2, 1}, {3, 1}}}), 17,
       MakeInk({{{1, 1}, {1, 1}, {2, 1}, {3, 1}}})},
      {"the flag is set again after every pen-up",
       MakeInk({{{10, 10}, {11, 10}, {12, 10}, {50, 50}}, {{60, 60}, {61, 60}, {62, 60}, {90, 90}}}),
       16381, MakeInk({{{10, 10}, {11, 10}, {50, 50}}, {{60, 60}, {61, 60}, {90, 90}}})},
      {"one-point and coinciding strokes stay", MakeInk({{{5, 5}}, {{9, 9}, {9, 9}, {9, 9}}}), 181,
       MakeInk({{{5, 5}}, {{9, 9}, {9, 9}, {9, 9}}})},
      {"empty ink", Ink{kInkEnd}, 0, Ink{kInkEnd}},
      {"largest valid extent: 16 x D needs more than 32 bits",
       MakeInk({{{0, 0}, {0, 1000}, {0, 2000}, {32767, 32767}}}), 2147418113,
       MakeInk({{{0, 0}, {0, 2000}, {32767, 32767}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t extent = -1;
    const Ink kept = Thin(c.ink, &extent);
    EXPECT_EQ(extent, c.extent);
    EXPECT_TRUE(SameInk(kept, c.kept));
  }
}

TEST(InkExtent, OutOfFormatCoordinatesSaturate) {
  // The points span 65535 in x and in y, and 2 x 65535^2 = 8589672450 does not fit an int32_t.
  const Ink ink = MakeInk({{{-32768, -32768}, {32767, 32767}}});
  int32_t extent = 0, entries = 0;
  ASSERT_TRUE(InkExtent(ink.data(), &extent, &entries));
  EXPECT_EQ(extent, 0x7FFFFFFF);
  // The two marks that follow the two points are counted as well.
  EXPECT_EQ(entries, 4);
}

TEST(InkExtent, LengthLimit) {
  int32_t extent = -5, entries = -5;
  EXPECT_TRUE(InkExtent(InkOfEntries(kMaxInkEntries).data(), &extent, &entries));
  EXPECT_EQ(entries, kMaxInkEntries);
  extent = -5;
  entries = -5;
  // The limit is inclusive: one entry more is refused, and the -5 set again above shows that a
  // refusal writes neither output.
  EXPECT_FALSE(InkExtent(InkOfEntries(kMaxInkEntries + 1).data(), &extent, &entries));
  EXPECT_EQ(extent, -5);
  EXPECT_EQ(entries, -5);
}

}  // namespace
}  // namespace orvo
