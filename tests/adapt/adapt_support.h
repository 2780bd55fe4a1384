// Helpers of the adaptation tests: the sample inks and composed models of
// tests/support, a scratch folder, whole-file access and the bytes of store
// files and records.
#ifndef ORVO_TESTS_ADAPT_ADAPT_SUPPORT_H
#define ORVO_TESTS_ADAPT_ADAPT_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "adapt/store_file.h"
#include "adapt/store_io.h"
#include "core/alloc.h"
#include "core/bytes.h"
#include "core/types.h"
#include "orvo.h"
#include "support/sample_inks.h"

namespace orvo::test {

using Bytes = std::vector<uint8_t>;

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
  // The names in the folder, without the lock files of stores held open.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      const std::string name = entry.path().filename().string();
      if (!EndsWith(name, kLockSuffix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool EndsWith(const std::string& name, const std::string& end) {
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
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
  Bytes file;
  file.reserve(36 + records.size());
  file.resize(36, 0);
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

// Loads, in memory, a composed model whose projection sums the features
// (SetSummingProjection) and returns its image, which must outlive the load.
inline std::unique_ptr<AlignedImage> LoadSummingModel() {
  ModelImageBuilder builder;
  SetSummingProjection(builder);
  auto image = std::make_unique<AlignedImage>(builder.Build());
  EXPECT_EQ(OrvoInitCharacterRecognition(image->data(), kModelInMemory), 1);
  return image;
}

// The three store files (fine, coarse, ink) of one sample of `ink` for each
// class of `classes`, oldest first, each sample with its coarse record.
struct StoreFiles {
  Bytes fine, coarse, ink;
  bool operator==(const StoreFiles& o) const {
    return fine == o.fine && coarse == o.coarse && ink == o.ink;
  }
};
inline StoreFiles StoresOf(const uint8_t* matrix, const Ink& ink,
                           const std::vector<ClassIndex>& classes) {
  const auto bytes = FeatureBytesOf(matrix, ink);
  Bytes fine, coarse;
  std::vector<std::pair<ClassIndex, Ink>> inks;
  for (ClassIndex cls : classes) {
    Append(fine, SegmentRecordOf(ink, cls));
    Append(coarse, CoarseRecord(cls, bytes));
    inks.push_back({cls, ink});
  }
  const auto count = static_cast<int32_t>(classes.size());
  return {StoreFile(count, fine), StoreFile(count, coarse), StoreFile(count, InkRecords(inks))};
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
