// The model image writer: layout of what it writes, what the library's loader
// accepts, the parts it refuses, and the atomic file write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder/model_writer.h"
#include "core/bytes.h"
#include "core/model_image.h"
#include "core/model_layout.h"
#include "orvo.h"

namespace orvo::tools {
namespace {

// A well-formed record whose segment bytes are all 0x41. Two segments give 3 + 6 = 9 bytes and an
// end count of 4.
std::vector<uint8_t> Record(int16_t cls, int segments) {
  std::vector<uint8_t> r(static_cast<size_t>(3 + 3 * segments), 0x41);
  WriteLe16(r.data(), cls);
  r[2] = static_cast<uint8_t>(2 * segments);
  return r;
}

// The valid content that the tests start from. Its classes are deliberately out of numeric order
// and one has no records, so the offsets show that runs follow the order given.
ModelContent SmallContent() {
  ModelContent content;
  content.projection.assign(64 * 1024 * 2, 0);
  // Weight 5 of the first row, at bytes 10 and 11.
  WriteLe16(&content.projection[2 * 5], -77);
  for (int s = 0; s < kCoarseTemplateCount; ++s) content.coarse.push_back(UnreachableTemplate(static_cast<int16_t>(s)));
  // Gives slot 3 recognizable feature bytes for the layout test.
  content.coarse[3].bytes.fill(128);
  content.fine.push_back({1410, {Record(1410, 2), Record(1410, 1)}});
  content.fine.push_back({12, {}});
  content.fine.push_back({7, {Record(7, 3)}});
  return content;
}

TEST(ModelWriter, WritesTheLayoutAndLoads) {
  const std::vector<uint8_t> image = ComposeModelImage(SmallContent());
  ASSERT_EQ(image.size(), static_cast<size_t>(kModelImageSize));
  // Reading as a C string also requires a zero byte right after the text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data())), "orvo model");
  auto offset = [&](int cls) { return ReadLe32(&image[static_cast<size_t>(kClassOffsetTableOffset + 4 * cls)]); };
  EXPECT_EQ(offset(1410), 0);
  // Class 7 starts behind the two records of class 1410, which take 9 and 6 bytes.
  EXPECT_EQ(offset(7), 9 + 6);
  EXPECT_EQ(offset(12), -1);  // no records: no run
  EXPECT_EQ(offset(0), -1);
  EXPECT_EQ(ReadLe16(&image[kProjectionMatrixOffset + 10]), -77);
  // Counts records, not classes: two of class 1410, none of class 12 and one of class 7.
  EXPECT_EQ(ReadLe32(&image[kFineCountOffset]), 3);
  // The record of class 7 starts at 15 and takes 3 + 3 * 3 = 12 bytes, so this is the first byte
  // after it.
  EXPECT_EQ(image[kFineRecordsOffset + 15 + 12], 0xFF);  // filler after the last record
  EXPECT_EQ(image[kFineRecordsOffset + kFineAreaSize - 1], 0xFF);
  EXPECT_EQ(ReadLe32(&image[kCoarseCountOffset]), kCoarseTemplateCount);
  const uint8_t* slot3 = &image[kCoarseRecordsOffset + 3 * kCoarseRecordSize];
  EXPECT_EQ(ReadLe16(slot3), 3);
  EXPECT_EQ(slot3[2], 1);
  EXPECT_EQ(slot3[3], 128);

  EXPECT_TRUE(ValidateModelImage(image.data(), static_cast<int64_t>(image.size())));
  // The bank counts are read while the model is loaded, and must agree with the count words
  // checked above.
  ASSERT_EQ(OrvoInitCharacterRecognition(image.data(), kModelInMemory), 1);
  EXPECT_EQ(g_fineBank->count, 3);
  EXPECT_EQ(g_coarseBank->count, kCoarseTemplateCount);
  OrvoExitCharacterRecognition();
}

TEST(ModelWriter, RefusesPartsThatBreakTheLayout) {
  struct Case {
    const char* name;
    void (*spoil)(ModelContent*);
  };
  // Each case breaks one rule of otherwise valid content. For example, class 7 already has an
  // entry in SmallContent, and the lengthened record has 10 bytes where its end count of 4 calls
  // for 9.
  const Case cases[] = {
      {"short matrix", [](ModelContent* c) { c->projection.pop_back(); }},
      {"missing slot", [](ModelContent* c) { c->coarse.pop_back(); }},
      {"coarse class out of range", [](ModelContent* c) { c->coarse[0].classIndex = 10836; }},
      {"class given twice", [](ModelContent* c) { c->fine.push_back({7, {Record(7, 1)}}); }},
      {"record of another class", [](ModelContent* c) { c->fine[0].records.push_back(Record(8, 1)); }},
      {"length disagrees", [](ModelContent* c) { c->fine[0].records[0].push_back(0); }},
      {"odd endCount", [](ModelContent* c) { c->fine[0].records[0][2] = 3; }},
      {"fine area overflow",
       [](ModelContent* c) {
         // A record of 75 segments takes 3 + 225 = 228 bytes, so one more than the quotient
         // overfills even an empty area.
         for (int k = 0; k < kFineAreaSize / 228 + 1; ++k) c->fine[0].records.push_back(Record(1410, 75));
       }},
  };
  for (const Case& c : cases) {
    // Fresh content for each case, so that no earlier damage can cause the exception.
    ModelContent content = SmallContent();
    c.spoil(&content);
    EXPECT_THROW(ComposeModelImage(content), std::invalid_argument) << c.name;
  }
}

TEST(ModelWriter, FillsTheFineAreaExactly) {
  ModelContent content = SmallContent();
  content.fine.clear();
  // 2557 records of 228 bytes leave 40 bytes: one more record of 12 segments.
  ClassPrototypes big{100, {}};
  for (int k = 0; k < kFineAreaSize / 228; ++k) big.records.push_back(Record(100, 75));
  content.fine.push_back(big);
  const int64_t left = kFineAreaSize - MeasureFine(content.fine).bytes;
  // The 40 bytes left hold a header and (40 - 3) / 3 = 12 segments, 39 bytes in all. It goes under
  // a class of its own, as a new run.
  content.fine.push_back({101, {Record(101, static_cast<int>((left - 3) / 3))}});
  const std::vector<uint8_t> image = ComposeModelImage(content);
  // Records grow in steps of 3 bytes, so the remainder of 37 / 3, one byte, stays unused.
  EXPECT_EQ(MeasureFine(content.fine).bytes, kFineAreaSize - (left - 3) % 3);
  EXPECT_TRUE(ValidateModelImage(image.data(), static_cast<int64_t>(image.size())));
}

TEST(ModelWriter, WritesFilesAtomically) {
  // The process id keeps test runs that overlap out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvo_writer_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "m.orvo").string();
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, {1, 2, 3}, &error)) << error;
  // The second content is shorter on purpose: a write over the old bytes without replacing the
  // file would leave the 3 at the end.
  ASSERT_TRUE(WriteFileAtomically(path, {4, 5}, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, (std::vector<char>{4, 5}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left

  // A missing parent folder must be reported through the return value and the message, not by an
  // exception.
  EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "m.orvo").string(), {1}, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvo::tools
