// Coarse matching: the block limits at their exact bounds, candidate
// insertion with ties across the capacity cut, and MatchCoarse over a model
// image: group selection by the range mask, order of equal distances, and
// the features of the ink reaching the distance.
#include "coarse/coarse_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/model_image.h"
#include "core/model_layout.h"
#include "support/model_image_builder.h"

namespace orvo {
namespace {

// Feature bytes whose squared differences from a projection of all v = 0
// (values 383) sum to `sum` within block `block`, all other dimensions 0.
std::vector<uint8_t> BytesWithBlockSum(int block, int32_t sum) {
  std::vector<uint8_t> bytes(64, 128);
  int32_t rest = sum;
  for (int d = 0; d < 8 && rest > 0; ++d) {
    int32_t root = 0;
    while ((root + 1) * (root + 1) <= rest) ++root;
    bytes[8 * block + d] = static_cast<uint8_t>(128 - root);
    rest -= root * root;
  }
  EXPECT_EQ(rest, 0) << "no 8-square split of " << sum;
  return bytes;
}

ProjectedFeatures Flat(int32_t value) {
  ProjectedFeatures p;
  for (int32_t& v : p.value) v = value;
  return p;
}

TEST(CoarseDistance, EveryBlockLimitHoldsAtEqualityAndFailsOneAbove) {
  const ProjectedFeatures zero = Flat(383);
  for (int b = 0; b < kCoarseBlocks; ++b) {
    SCOPED_TRACE(::testing::Message() << "block " << b);
    const int32_t limit = kCoarseBlockLimit[b];
    EXPECT_EQ(CoarseDistance(BytesWithBlockSum(b, limit).data(), &zero), limit);
    EXPECT_EQ(CoarseDistance(BytesWithBlockSum(b, limit + 1).data(), &zero), kCoarseReject);
  }
}

TEST(CoarseDistance, ExactBoundsAndExtremes) {
  const ProjectedFeatures zero = Flat(383);
  EXPECT_EQ(BytesWithBlockSum(0, 4573)[0], 128 - 67);
  EXPECT_EQ(CoarseDistance(BytesWithBlockSum(0, 4573).data(), &zero), 4573);
  EXPECT_EQ(CoarseDistance(BytesWithBlockSum(0, 4574).data(), &zero), kCoarseReject);
  EXPECT_EQ(CoarseDistance(BytesWithBlockSum(7, 12022).data(), &zero), 12022);
  EXPECT_EQ(CoarseDistance(BytesWithBlockSum(7, 12023).data(), &zero), kCoarseReject);

  // A sum that stays under every limit up to the last block but not there.
  std::vector<uint8_t> spread(64, 128);
  for (int d = 0; d < 64; d += 8) spread[d] = 128 - 13;  // 169 per block
  EXPECT_EQ(CoarseDistance(spread.data(), &zero), 8 * 169);
  spread[63] = 128 - 104;  // + 10816 in the last block: 12168
  EXPECT_EQ(CoarseDistance(spread.data(), &zero), kCoarseReject);

  // The record bytes of a projection are at distance 0 from it, at both ends
  // of the value range.
  ProjectedFeatures p;
  uint8_t bytes[64];
  for (int d = 0; d < 64; ++d) {
    p.value[d] = d % 2 == 0 ? 255 + d : 510 - d;
    bytes[d] = CoarseFeatureByte(p.value[d]);
  }
  EXPECT_EQ(CoarseDistance(bytes, &p), 0);
  const std::vector<uint8_t> far0(64, 0), far255(64, 255);
  ProjectedFeatures high = Flat(510), low = Flat(255);
  EXPECT_EQ(CoarseDistance(far0.data(), &high), kCoarseReject);
  EXPECT_EQ(CoarseDistance(far255.data(), &low), kCoarseReject);
}

struct Entry {
  ClassIndex cls;
  int32_t distance;
  bool operator==(const Entry& o) const { return cls == o.cls && distance == o.distance; }
};

void PrintTo(const Entry& e, std::ostream* os) { *os << "(" << e.cls << ", " << e.distance << ")"; }

struct InsertCase {
  std::string name;
  int capacity;
  std::vector<Entry> inserted;
  std::vector<Entry> list;
  Entry fallen;  // the entry at index capacity after the last insertion; cls -1 when unused
};

class InsertCandidateTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertCandidateTest, KeepsTheSmallestWithEarlierEntriesFirstAmongTies) {
  const InsertCase& c = GetParam();
  std::vector<ClassIndex> classes(c.capacity + 1, -1);
  std::vector<int32_t> distances(c.capacity + 1, -1);
  int count = 0;
  for (const Entry& e : c.inserted)
    count = InsertCandidate(e.cls, e.distance, classes.data(), distances.data(), count, c.capacity);
  std::vector<Entry> list;
  for (int i = 0; i < count; ++i) list.push_back({classes[i], distances[i]});
  EXPECT_EQ(list, c.list);
  if (c.fallen.cls != -1) {
    EXPECT_EQ((Entry{classes[c.capacity], distances[c.capacity]}), c.fallen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, InsertCandidateTest,
    ::testing::Values(
        InsertCase{"SortsAndKeepsTies", 5, {{1, 9}, {2, 3}, {3, 9}, {4, 0}, {5, 3}},
                   {{4, 0}, {2, 3}, {5, 3}, {1, 9}, {3, 9}}, {-1, 0}},
        InsertCase{"TieAtTheCutDropsTheNewcomer", 3, {{1, 5}, {2, 7}, {3, 7}, {4, 7}},
                   {{1, 5}, {2, 7}, {3, 7}}, {4, 7}},
        InsertCase{"BetterEntryPushesTheLastOut", 3, {{1, 5}, {2, 7}, {3, 7}, {4, 6}},
                   {{1, 5}, {4, 6}, {2, 7}}, {3, 7}},
        InsertCase{"EqualToFirstGoesBehindIt", 2, {{1, 4}, {2, 8}, {3, 4}}, {{1, 4}, {3, 4}}, {2, 8}},
        InsertCase{"WorseThanAllOfAFullList", 2, {{1, 4}, {2, 8}, {3, 9}}, {{1, 4}, {2, 8}}, {3, 9}},
        InsertCase{"CapacityZeroKeepsNothing", 0, {{1, 4}, {2, 1}}, {}, {2, 1}}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return info.param.name; });

// A model whose projection is zero (every projected value 383, whatever the
// ink), so a template's distance is set by its bytes alone.
class MatchCoarseTest : public ::testing::Test {
 protected:
  static constexpr int kCapacity = 100;

  static int FirstSlot(int group) {
    int slot = 0;
    for (int g = 0; g < group; ++g) slot += kCoarseGroups[g].records;
    return slot;
  }

  // Gives slot `slot` a template at distance `distance` (<= 4573) from the
  // zero projection.
  void SetDistance(int slot, int32_t distance) {
    builder_.SetCoarseTemplate(slot, test::DefaultSlotClass(slot), BytesWithBlockSum(0, distance).data());
  }

  int Match(uint32_t mask, const InkPoint* ink = nullptr, int capacity = kCapacity) {
    image_ = std::make_unique<test::AlignedImage>(builder_.Build());
    bank_ = TemplateDb{};
    bank_.data = image_->data() + kCoarseRecordsOffset;
    bank_.table = image_->data() + kProjectionMatrixOffset;
    bank_.linkedStore = linked_;
    classes_.assign(capacity + 1, 0x7777);
    distances_.assign(capacity + 1, 0x7777);
    static const InkPoint kStroke[] = {{10, 20}, {50, 20}, kPenUp, kInkEnd};
    return MatchCoarse(&bank_, ink ? ink : kStroke, classes_.data(), distances_.data(), capacity, mask);
  }

  std::vector<Entry> List(int count) const {
    std::vector<Entry> list;
    for (int i = 0; i < count; ++i) list.push_back({classes_[i], distances_[i]});
    return list;
  }

  // Appends a user record of class `cls` at `distance` (<= 4573, or 4574 to
  // be given up) from the zero projection to the linked store.
  void AddUserRecord(ClassIndex cls, int32_t distance) {
    const std::vector<uint8_t> bytes = BytesWithBlockSum(0, distance);
    userRecords_.push_back(static_cast<uint8_t>(cls & 0xFF));
    userRecords_.push_back(static_cast<uint8_t>((cls >> 8) & 0xFF));
    userRecords_.push_back(1);
    userRecords_.insert(userRecords_.end(), bytes.begin(), bytes.end());
    store_.data = userRecords_.data();
    store_.dataSize = static_cast<int32_t>(userRecords_.size());
    store_.count = store_.dataSize / kCoarseRecordSize;
  }

  test::ModelImageBuilder builder_;
  std::unique_ptr<test::AlignedImage> image_;
  TemplateDb bank_{};
  TemplateDb store_{};
  TemplateDb* linked_ = nullptr;
  std::vector<uint8_t> userRecords_;
  std::vector<ClassIndex> classes_;
  std::vector<int32_t> distances_;
};

TEST_F(MatchCoarseTest, MaskWithoutGroupBitsFindsNothingAndLeavesTheArrays) {
  for (int slot = 0; slot < kCoarseTemplateCount; ++slot) SetDistance(slot, 0);
  for (uint32_t mask : {0x00u, 0x10u, 0x80u, 0x1000u, 0x1090u, ~0x6Fu}) {
    SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << mask);
    EXPECT_EQ(Match(mask), 0);
    for (int i = 0; i <= kCapacity; ++i) {
      ASSERT_EQ(classes_[i], 0x7777);
      ASSERT_EQ(distances_[i], 0x7777);
    }
  }
}

// Every template of every group matches at distance 0; a mask brings in
// exactly its groups, in group and record order.
TEST_F(MatchCoarseTest, MaskSelectsExactlyItsGroups) {
  for (int slot = 0; slot < kCoarseTemplateCount; ++slot) SetDistance(slot, 0);
  const uint32_t masks[] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x1041, 0x0C, 0x6F, 0xFFFFFFFF};
  for (uint32_t mask : masks) {
    SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << mask);
    std::vector<ClassIndex> expected;
    for (int g = 0; g < kCoarseGroupCount; ++g) {
      if ((mask & kCoarseGroups[g].rangeBit) == 0) continue;
      for (int r = 0; r < kCoarseGroups[g].records && expected.size() < kCapacity; ++r)
        expected.push_back(test::DefaultSlotClass(FirstSlot(g) + r));
    }
    const int count = Match(mask);
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    EXPECT_EQ(std::vector<ClassIndex>(classes_.begin(), classes_.begin() + count), expected);
    for (int i = 0; i < count; ++i) ASSERT_EQ(distances_[i], 0);
  }
}

// Only the digit group is read with mask 0x01: a bank whose records end
// after the digits is enough (the sanitizer build catches any read beyond).
TEST_F(MatchCoarseTest, DigitsAloneReadOnlyTheDigitRecords) {
  for (int slot = 0; slot < 10; ++slot) SetDistance(slot, 100 - slot * slot);
  Match(0x01);  // builds the image
  std::vector<uint8_t> digits(image_->data() + kCoarseRecordsOffset,
                              image_->data() + kCoarseRecordsOffset + 10 * kCoarseRecordSize);
  bank_.data = digits.data();
  const InkPoint ink[] = {kInkEnd};
  const int count = MatchCoarse(&bank_, ink, classes_.data(), distances_.data(), kCapacity, 0x01);
  ASSERT_EQ(count, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(classes_[i], test::DefaultSlotClass(9 - i));
    EXPECT_EQ(distances_[i], 100 - (9 - i) * (9 - i));
  }
}

// Close templates in the unselected groups never come out; the selected
// group's own templates rank by distance, ties in record order, and the
// capacity cut keeps the earlier of equal distances.
TEST_F(MatchCoarseTest, RanksTheSelectedGroupAcrossTheCapacityCut) {
  for (int slot = 0; slot < kCoarseTemplateCount; ++slot) SetDistance(slot, 0);
  const int first = FirstSlot(5);  // the last group, 3018 records
  for (int r = 0; r < kCoarseGroups[5].records; ++r) SetDistance(first + r, r % 2 == 0 ? 4 : 1);
  SetDistance(first + 3000, 4574);  // given up
  const int count = Match(0x40);
  ASSERT_EQ(count, kCapacity);
  for (int i = 0; i < kCapacity; ++i) {
    // All 1509 odd records tie at distance 1: the first 100 of them stay.
    EXPECT_EQ(classes_[i], test::DefaultSlotClass(first + 2 * i + 1)) << i;
    EXPECT_EQ(distances_[i], 1) << i;
  }
}

// The features of the ink go through the bank's projection matrix: a weight
// on the feature of the top scans of columns 8..15 (index 9) moves dimension
// 0 by that count, which the horizontal stroke sets to 6.
TEST_F(MatchCoarseTest, InkFeaturesReachTheDistance) {
  builder_.SetProjectionWeight(0, 9, 16384);  // v0 = 6 * 16384 >> 14 = 6
  std::vector<uint8_t> bytes(64, 128);
  bytes[0] = 128 + 6;
  builder_.SetCoarseTemplate(97, 1410, bytes.data());  // first GB1 record: exact
  bytes[0] = 128 + 1;
  builder_.SetCoarseTemplate(98, 1411, bytes.data());  // 25 away
  bytes[0] = 128;
  builder_.SetCoarseTemplate(99, 1412, bytes.data());  // 36 away
  const int count = Match(0x20);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(classes_[0], 1410);
  EXPECT_EQ(distances_[0], 0);
  EXPECT_EQ(classes_[1], 1411);
  EXPECT_EQ(distances_[1], 25);
  EXPECT_EQ(classes_[2], 1412);
  EXPECT_EQ(distances_[2], 36);

  // Without ink the feature is 0 and the order turns round.
  const InkPoint empty[] = {kInkEnd};
  ASSERT_EQ(Match(0x20, empty), 3);
  EXPECT_EQ(classes_[0], 1412);
  EXPECT_EQ(distances_[0], 0);
}

// Once the list is full the matcher gives templates up as soon as they
// cannot enter it any more. Over many close templates, with ties around
// the cut, the list must be the one that every template's CoarseDistance
// and InsertCandidate make, for several capacities.
TEST_F(MatchCoarseTest, FullListShortcutKeepsTheSameCandidates) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> spread(0, 20);
  for (int slot = 0; slot < kCoarseTemplateCount; ++slot) {
    const int s = spread(rng);
    std::uniform_int_distribution<int> offset(-s, s);
    std::vector<uint8_t> bytes(64);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(128 + offset(rng) / 4 * 4);  // coarse steps: ties
    builder_.SetCoarseTemplate(slot, test::DefaultSlotClass(slot), bytes.data());
  }
  Match(0x6F);  // builds the image
  const ProjectedFeatures zero = Flat(383);
  for (int capacity : {1, 7, 100, 500}) {
    SCOPED_TRACE(::testing::Message() << "capacity " << capacity);
    std::vector<ClassIndex> refClasses(capacity + 1), classes(capacity + 1);
    std::vector<int32_t> refDistances(capacity + 1), distances(capacity + 1);
    int refCount = 0;
    for (int slot = 0; slot < kCoarseTemplateCount; ++slot) {
      const uint8_t* record = bank_.data + slot * kCoarseRecordSize;
      const int32_t d = CoarseDistance(record + kCoarseFeatureOffset, &zero);
      if (d < kCoarseReject)
        refCount = InsertCandidate(CoarseRecordClass(record), d, refClasses.data(), refDistances.data(),
                                   refCount, capacity);
    }
    const InkPoint ink[] = {kInkEnd};
    const int count = MatchCoarse(&bank_, ink, classes.data(), distances.data(), capacity, 0x6F);
    ASSERT_EQ(count, refCount);
    ASSERT_EQ(count, capacity);
    classes.resize(count);
    refClasses.resize(count);
    distances.resize(count);
    refDistances.resize(count);
    EXPECT_EQ(classes, refClasses);
    EXPECT_EQ(distances, refDistances);
  }
}

// The user's coarse records follow the templates when the mask has
// kUseUserSamples and a store is linked: a record takes part when its class
// has a template in a selected group (or none at all, under GB2), and enters
// with one entry per class.
TEST_F(MatchCoarseTest, UserRecordsJoinTheTemplatesOfTheirGroups) {
  const ClassIndex gb1a = test::DefaultSlotClass(97), gb1b = test::DefaultSlotClass(98);
  const ClassIndex gb1Far = test::DefaultSlotClass(200);  // a template no ink passes
  const ClassIndex digit = test::DefaultSlotClass(3);
  const ClassIndex untemplated = 9000;  // an extension code no slot holds
  SetDistance(97, 4);
  SetDistance(98, 9);
  AddUserRecord(gb1a, 1);          // closer than its template: moves up
  AddUserRecord(gb1b, 16);         // farther than its template: changes nothing
  AddUserRecord(gb1Far, 4);        // a new class, behind the template at 4
  AddUserRecord(untemplated, 4);   // counts as GB2; behind the record at 4
  AddUserRecord(digit, 0);         // only with the digits
  AddUserRecord(gb1Far, 4574);     // given up by the first block limit
  AddUserRecord(untemplated, 2);   // moves its own entry up past gb1Far
  linked_ = &store_;

  struct Case {
    uint32_t mask;
    bool linked;
    int capacity;
    std::vector<Entry> list;
  };
  const Case cases[] = {
      {0x20, true, kCapacity, {{gb1a, 4}, {gb1b, 9}}},
      {0x1020, false, kCapacity, {{gb1a, 4}, {gb1b, 9}}},
      {0x1020, true, kCapacity, {{gb1a, 1}, {gb1Far, 4}, {gb1b, 9}}},
      {0x1060, true, kCapacity, {{gb1a, 1}, {untemplated, 2}, {gb1Far, 4}, {gb1b, 9}}},
      {0x1060, true, 2, {{gb1a, 1}, {untemplated, 2}}},
      {0x1040, true, kCapacity, {{untemplated, 2}}},
      {0x1001, true, kCapacity, {{digit, 0}}},
      {0x106F, true, 3, {{digit, 0}, {gb1a, 1}, {untemplated, 2}}},
      {0x1000, true, kCapacity, {}},
      {0x1010, true, kCapacity, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << c.mask << std::dec
                                      << (c.linked ? "" : ", no store") << ", capacity " << c.capacity);
    linked_ = c.linked ? &store_ : nullptr;
    const int count = Match(c.mask, nullptr, c.capacity);
    EXPECT_EQ(List(count), c.list);
  }
}

// A record whose class is already listed at the same distance leaves the
// list as it is, whatever its position; an empty store and a store whose
// size ends inside a record read nothing beyond their data.
TEST_F(MatchCoarseTest, UserRecordsKeepTheListWhenTheyBringNothingNew) {
  SetDistance(97, 4);
  SetDistance(98, 4);
  linked_ = &store_;
  EXPECT_EQ(Match(0x1020), 2) << "empty store";
  AddUserRecord(test::DefaultSlotClass(98), 4);
  AddUserRecord(test::DefaultSlotClass(97), 4);
  ASSERT_EQ(Match(0x1020), 2);
  EXPECT_EQ(List(2), (std::vector<Entry>{{test::DefaultSlotClass(97), 4}, {test::DefaultSlotClass(98), 4}}));

  AddUserRecord(test::DefaultSlotClass(99), 0);
  std::vector<uint8_t> cut(userRecords_.begin(), userRecords_.end() - 1);  // last record short by a byte
  store_.data = cut.data();
  store_.dataSize = static_cast<int32_t>(cut.size());
  EXPECT_EQ(Match(0x1020), 2);
}

}  // namespace
}  // namespace orvo
