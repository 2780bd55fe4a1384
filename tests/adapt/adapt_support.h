// Helpers of the recognition and adaptation tests: inks in host coordinates,
// what the stages make of them (grid ink, segment record, coarse feature
// bytes), a model whose templates are placed relative to those, a scratch
// folder and whole-file access.
#ifndef ORVO_TESTS_ADAPT_ADAPT_SUPPORT_H
#define ORVO_TESTS_ADAPT_ADAPT_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "coarse/peripheral_features.h"
#include "coarse/projection.h"
#include "adapt/store_file.h"
#include "core/alloc.h"
#include "core/bytes.h"
#include "core/model_layout.h"
#include "core/recognize.h"
#include "core/types.h"
#include "fine/segment_record.h"
#include "orvo.h"
#include "support/model_image_builder.h"

namespace orvo::test {

using Bytes = std::vector<uint8_t>;
using Ink = std::vector<InkPoint>;

inline Ink MakeInk(const std::vector<std::vector<std::pair<int, int>>>& strokes) {
  Ink ink;
  for (const auto& stroke : strokes) {
    for (const auto& [x, y] : stroke) ink.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    ink.push_back(kPenUp);
  }
  ink.push_back(kInkEnd);
  return ink;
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
inline Ink GridInk(const Ink& ink) {
  InkPoint* working = nullptr;
  EXPECT_TRUE(PrepareInk(ink.data(), &working));
  Ink grid;
  for (int i = 0;; ++i) {
    grid.push_back(working[i]);
    if (IsInkEnd(working[i])) break;
  }
  Release(working);
  return grid;
}

// The packed segment record of the prepared ink under class `cls`.
inline Bytes SegmentRecordOf(const Ink& ink, ClassIndex cls) {
  Ink grid = GridInk(ink);
  SegmentSet set;
  BuildSegmentSet(&set, cls, grid.data());
  Bytes record(static_cast<size_t>(SegmentRecordSize(set.endCount)));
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

// A folder of its own under the system's temporary folder, removed at the
// end; unique per process, so that test programs of several builds can run
// at the same time.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static const unsigned long long run =
        std::random_device{}() ^
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string name = std::string("orvo-adapt-") + std::to_string(run) + "-" +
                       info->test_suite_name() + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A store file: 32 zero bytes, the count, the records.
inline Bytes StoreFile(int32_t count, const Bytes& records) {
  Bytes file(36, 0);
  WriteLe32(file.data() + 32, count);
  file.insert(file.end(), records.begin(), records.end());
  return file;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline void AppendLe16(Bytes& to, int32_t v) {
  to.push_back(static_cast<uint8_t>(v & 0xFF));
  to.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void AppendLe32(Bytes& to, int32_t v) {
  for (int shift = 0; shift < 32; shift += 8) to.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

// The coarse record of a user sample: class, block count 1, feature bytes.
inline Bytes CoarseRecord(ClassIndex cls, const std::array<uint8_t, 64>& bytes) {
  Bytes record;
  AppendLe16(record, cls);
  record.push_back(1);
  record.insert(record.end(), bytes.begin(), bytes.end());
  return record;
}

// The records of an ink store holding `samples` (class, host ink): the
// offset index, then class, word count and words of each.
inline Bytes InkRecords(const std::vector<std::pair<ClassIndex, Ink>>& samples) {
  Bytes index, records;
  const int32_t indexSize = static_cast<int32_t>(4 * samples.size());
  for (const auto& [cls, ink] : samples) {
    AppendLe32(index, indexSize + static_cast<int32_t>(records.size()));
    AppendLe16(records, cls);
    AppendLe32(records, static_cast<int32_t>(2 * ink.size()));
    for (const InkPoint& p : ink) {
      AppendLe16(records, p.x);
      AppendLe16(records, p.y);
    }
  }
  Append(index, records);
  return index;
}

// A store in memory holding `records` (never saved: its path leads nowhere).
inline TemplateDb* MakeStore(int32_t count, const Bytes& records) {
  TemplateDb* store = OpenStore("/nonexistent-orvo-folder/store");
  uint8_t* data = AllocateStoreData(static_cast<int64_t>(records.size()));
  std::copy(records.begin(), records.end(), data);
  ReplaceStoreData(store, data, static_cast<int32_t>(records.size()), count);
  store->modified = 0;
  return store;
}

inline Bytes DataOf(const TemplateDb* store) {
  return store->dataSize == 0 ? Bytes{} : Bytes(store->data, store->data + store->dataSize);
}

}  // namespace orvo::test

#endif  // ORVO_TESTS_ADAPT_ADAPT_SUPPORT_H
