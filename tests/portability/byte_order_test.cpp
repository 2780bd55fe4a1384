// Byte order of stored fields: ReadLe*/WriteLe* read and write the least
// significant byte first at any address, whatever the host's own byte order
// and alignment rules, and touch no byte beyond the field. The model's and
// the user files' readers and writers, and the tests' image and file
// builders, all rest on these, so pinning them to literal bytes here makes
// every other test's round trip a little-endian one on a big-endian host.
#include "core/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvo {
namespace {

TEST(ByteOrder, ReadsLeastSignificantByteFirstAtEveryOffset) {
  const uint8_t field[4] = {0xF4, 0x83, 0x12, 0x9A};
  for (int offset = 0; offset < 4; ++offset) {
    uint8_t buffer[12] = {0};
    for (int k = 0; k < 4; ++k) buffer[offset + k] = field[k];
    EXPECT_EQ(ReadLeU16(buffer + offset), 0x83F4) << offset;
    EXPECT_EQ(ReadLe16(buffer + offset), -31756) << offset;  // 0x83F4 as int16
    EXPECT_EQ(ReadLe32(buffer + offset), static_cast<int32_t>(0x9A1283F4u)) << offset;
  }
}

TEST(ByteOrder, WritesLeastSignificantByteFirstAndNothingElse) {
  const struct {
    int32_t value;
    std::vector<uint8_t> le16, le32;
  } cases[] = {
      {0x12345678, {0x78, 0x56}, {0x78, 0x56, 0x34, 0x12}},
      {-2, {0xFE, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
      {-1, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x00FF00, {0x00, 0xFF}, {0x00, 0xFF, 0x00, 0x00}},
      {INT32_MIN, {0x00, 0x00}, {0x00, 0x00, 0x00, 0x80}},
  };
  for (const auto& c : cases) {
    for (int offset = 1; offset < 4; ++offset) {
      std::vector<uint8_t> buffer(10, 0xAA);
      WriteLe16(buffer.data() + offset, c.value);
      std::vector<uint8_t> expected(10, 0xAA);
      std::copy(c.le16.begin(), c.le16.end(), expected.begin() + offset);
      EXPECT_EQ(buffer, expected) << c.value << " at " << offset;

      buffer.assign(10, 0xAA);
      WriteLe32(buffer.data() + offset, c.value);
      expected.assign(10, 0xAA);
      std::copy(c.le32.begin(), c.le32.end(), expected.begin() + offset);
      EXPECT_EQ(buffer, expected) << c.value << " at " << offset;
      EXPECT_EQ(ReadLe32(buffer.data() + offset), c.value);
    }
  }
}

}  // namespace
}  // namespace orvo
