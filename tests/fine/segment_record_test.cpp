// Segment sets from ink, and the packed record bytes.
#include "fine/segment_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "ink.h"

namespace orvo {
namespace {

// endCount counts segment ends, two per segment: one segment gives 2, and a full set of 75 gives
// 150, which still fits in a byte. The copy has no length check, so callers pass at most
// kMaxSegments segments.
SegmentSet MakeSet(int classIndex, const std::vector<SegmentEnds>& ends) {
  SegmentSet set{};
  set.classIndex = static_cast<int16_t>(classIndex);
  set.endCount = static_cast<uint8_t>(2 * ends.size());
  for (size_t k = 0; k < ends.size(); ++k) set.ends[k] = ends[k];
  return set;
}

// The buffer ends exactly where the record should, so the returned position, one past the last
// byte written, must equal its size. Bytes before the position are cut off, leaving the record
// alone to compare.
std::vector<uint8_t> Packed(const SegmentSet& set, int32_t position = 0) {
  std::vector<uint8_t> buffer(position + SegmentRecordSize(set.endCount), 0xEE);
  EXPECT_EQ(PackSegmentRecord(buffer.data(), &set, position), static_cast<int32_t>(buffer.size()));
  return std::vector<uint8_t>(buffer.begin() + position, buffer.end());
}

TEST(PackSegmentRecordTest, Bytes) {
  // After the class index, low byte first, and endCount come three bytes per segment: four 6-bit
  // fields, lowest bits first. So 10, 10, 50, 10 make 10 + (10 << 6) + (50 << 12) + (10 << 18) =
  // 0x2B228A, stored as 8A 22 2B.
  const struct {
    SegmentSet set;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {MakeSet(77, {{10, 10, 50, 10}}), {0x4D, 0x00, 0x02, 0x8A, 0x22, 0x2B}},
      {MakeSet(77, {{10, 10, 50, 10}, {30, 5, 30, 55}}), {0x4D, 0x00, 0x04, 0x8A, 0x22, 0x2B, 0x5E, 0xE1, 0xDD}},
      {MakeSet(10835, {}), {0x53, 0x2A, 0x00}},
      {MakeSet(-1, {{63, 63, 63, 63}}), {0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0xFF}},
      // Coordinates outside the grid are clamped into 0..63 field by field.
      {MakeSet(1, {{-4, 63, 64, 0}}), {0x01, 0x00, 0x02, 0xC0, 0xFF, 0x03}},
      {MakeSet(1, {{0, 1000, 0, -70000}}), {0x01, 0x00, 0x02, 0xC0, 0x0F, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(Packed(c.set), c.bytes) << c.set.classIndex;
}

TEST(PackSegmentRecordTest, AtAPositionWritesOnlyTheRecord) {
  std::vector<uint8_t> buffer(10, 0xEE);
  const SegmentSet set = MakeSet(10835, {});
  EXPECT_EQ(PackSegmentRecord(buffer.data(), &set, 5), 8);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x53, 0x2A, 0x00, 0xEE, 0xEE}));
}

TEST(UnpackSegmentRecordTest, RoundTripAtAnyPosition) {
  std::vector<SegmentEnds> full;
  // These formulas keep coordinates within 0..63; packing would clamp others and the round trip
  // would not match.
  for (int k = 0; k < kMaxSegments; ++k) full.push_back({k % 64, (3 * k) % 64, 63 - k % 64, (k * 7) % 64});
  const SegmentSet sets[] = {MakeSet(77, {{10, 10, 50, 10}, {30, 5, 30, 55}}), MakeSet(0, {}),
                             MakeSet(10835, full)};
  for (const SegmentSet& set : sets) {
    for (int32_t position : {0, 1, 7}) {
      std::vector<uint8_t> buffer(position + SegmentRecordSize(set.endCount));
      const int32_t end = PackSegmentRecord(buffer.data(), &set, position);
      SegmentSet back{};
      EXPECT_EQ(UnpackSegmentRecord(buffer.data(), &back, position), end);
      EXPECT_EQ(back.classIndex, set.classIndex);
      ASSERT_EQ(back.endCount, set.endCount);
      for (int k = 0; k < set.endCount / 2; ++k) EXPECT_EQ(back.ends[k], set.ends[k]) << k;
    }
  }
  // 3 header bytes plus 75 segments of 3 bytes.
  EXPECT_EQ(SegmentRecordSize(150), 228);
  EXPECT_EQ(Packed(sets[2]).size(), 228u);
  EXPECT_EQ(Packed(sets[2])[2], 150);
}

TEST(BuildSegmentSetTest, FromInk) {
  std::vector<InkPoint> ink = test::MakeInk({{{10, 10}, {30, 10}, {50, 10}}, {{30, 5}, {30, 30}, {30, 55}}});
  SegmentSet set{};
  // Each stroke's three points lie on one line and reduce to one segment, hence 4 ends. The class
  // index keeps its low 16 bits.
  EXPECT_EQ(BuildSegmentSet(&set, 0x12345, ink.data()), 4);
  EXPECT_EQ(set.classIndex, 0x2345);
  EXPECT_EQ(set.endCount, 4);
  EXPECT_EQ(set.ends[0], (SegmentEnds{10, 10, 50, 10}));
  EXPECT_EQ(set.ends[1], (SegmentEnds{30, 5, 30, 55}));
  EXPECT_EQ(Packed(set), (std::vector<uint8_t>{0x45, 0x23, 0x04, 0x8A, 0x22, 0x2B, 0x5E, 0xE1, 0xDD}));

  std::vector<InkPoint> empty = test::MakeInk({});
  // The set still holds four ends here, so an empty ink must reset endCount itself.
  EXPECT_EQ(BuildSegmentSet(&set, 5, empty.data()), 0);
  EXPECT_EQ(set.endCount, 0);
}

}  // namespace
}  // namespace orvo
