/*
 * Lays out a recognition model as one fixed-size byte image and puts finished images on disk.
 * ComposeModelImage checks the two fixed-size parts, then fills the image region by region at the
 * layout's offsets, throwing at the first part that does not fit, so a caller receives a complete
 * image or none. MeasureFine adds up the same fine records without composing anything.
 * WriteFileAtomically knows nothing of the layout and takes whatever bytes it is given.
 */
#include "builder/model_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

#include "common/model_summary.h"
#include "core/bytes.h"
#include "core/model_layout.h"
#include "core/types.h"

namespace orvo::tools {

FineUsage MeasureFine(const std::vector<ClassPrototypes>& fine) {
  FineUsage usage;
  for (const ClassPrototypes& c : fine)
    for (const std::vector<uint8_t>& r : c.records) {
      usage.bytes += static_cast<int64_t>(r.size());
      ++usage.records;
    }
  return usage;
}

std::vector<uint8_t> ComposeModelImage(const ModelContent& content) {
  if (content.projection.size() != static_cast<size_t>(kProjectedCount * kFeatureCount * 2))
    throw std::invalid_argument("projection matrix must be 64 x 1024 int16 values");
  if (content.coarse.size() != static_cast<size_t>(kCoarseTemplateCount))
    throw std::invalid_argument("there must be one coarse template per slot (6870)");

  // The zero fill pads a short header text; a longer one is cut at kModelHeaderSize.
  std::vector<uint8_t> image(static_cast<size_t>(kModelImageSize), 0);
  const size_t headerBytes = std::min<size_t>(content.headerText.size(), kModelHeaderSize);
  std::memcpy(image.data(), content.headerText.data(), headerBytes);

  // Every entry starts at -1 because the loop below skips classes without records; a leftover 0
  // would point at the first run.
  for (int k = 0; k < kClassCount; ++k) WriteLe32(&image[kClassOffsetTableOffset + 4 * k], -1);
  std::memcpy(&image[kProjectionMatrixOffset], content.projection.data(), content.projection.size());

  // Fine records, one run per class; the unused tail stays 0xFF, whose class
  // bytes (0xFFFF) end any walk.
  std::memset(&image[kFineRecordsOffset], 0xFF, kFineAreaSize);
  std::set<int> seen;
  int64_t used = 0;
  int32_t records = 0;
  for (const ClassPrototypes& c : content.fine) {
    // An entry without records is skipped before the checks, so it is neither range-checked nor
    // counted as seen.
    if (c.records.empty()) continue;
    if (c.classIndex < 0 || c.classIndex >= kClassCount)
      throw std::invalid_argument("fine prototypes of a class index out of range");
    // A second run for a class would overwrite the offset of its first.
    if (!seen.insert(c.classIndex).second)
      throw std::invalid_argument("fine prototypes of one class given twice");
    // Offsets count from the start of the fine area, not of the image, and are taken before the
    // class's first record is copied.
    WriteLe32(&image[kClassOffsetTableOffset + 4 * c.classIndex], static_cast<int32_t>(used));
    for (const std::vector<uint8_t>& r : c.records) {
      // The size test comes first because the class and endCount are read from bytes 0 to 2.
      if (r.size() < 3 || ReadLe16(r.data()) != c.classIndex)
        throw std::invalid_argument("a fine record names another class");
      const int endCount = r[2];
      // A record is 3 bytes, then endCount bytes, then half as many again: an endCount of 10 needs
      // 3 + 10 + 5 = 18 bytes.
      if (endCount > 150 || endCount % 2 != 0 || r.size() != static_cast<size_t>(3 + endCount + endCount / 2))
        throw std::invalid_argument("a fine record's length disagrees with its endCount");
      // Tested before each copy, so a record is never written past the area; filling it exactly is
      // allowed.
      if (used + static_cast<int64_t>(r.size()) > kFineAreaSize)
        throw std::invalid_argument("fine prototypes exceed the fine area (583036 bytes)");
      std::memcpy(&image[static_cast<size_t>(kFineRecordsOffset + used)], r.data(), r.size());
      used += static_cast<int64_t>(r.size());
      ++records;
    }
  }
  // This counts records, not classes.
  WriteLe32(&image[kFineCountOffset], records);

  WriteLe32(&image[kCoarseCountOffset], kCoarseTemplateCount);
  for (int s = 0; s < kCoarseTemplateCount; ++s) {
    const CoarseTemplate& t = content.coarse[static_cast<size_t>(s)];
    if (t.classIndex < 0 || t.classIndex >= kClassCount)
      throw std::invalid_argument("a coarse template's class index is out of range");
    // The position in content.coarse is the slot number, so the order of the templates must be
    // kept.
    uint8_t* record = &image[static_cast<size_t>(kCoarseRecordsOffset + s * kCoarseRecordSize)];
    WriteLe16(record, t.classIndex);
    record[2] = 1;
    std::memcpy(record + 3, t.bytes.data(), 64);
  }
  return image;
}

// The index must still be a valid class, since ComposeModelImage range-checks every slot.
CoarseTemplate UnreachableTemplate(int16_t classIndex) {
  CoarseTemplate t;
  t.classIndex = classIndex;
  // Projected values stay well inside -128..127 for real ink, so each of the
  // first eight dimensions alone costs far more than the first block's limit.
  t.bytes = PlaceholderTemplateBytes();
  return t;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error) {
  // Staying in the same directory keeps the rename within one file system, and the process id
  // keeps concurrent writers apart.
  const std::string temp = path + ".tmp." + std::to_string(getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fsync sees only what has left the stdio buffer, so fflush goes first; both precede the rename
  // so that the new name does not appear before its data is stored.
  const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  // Closed even after a failed write, so the handle is released on every path.
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed) {
    *error = "cannot write " + temp;
    std::remove(temp.c_str());
    return false;
  }
  // The rename replaces an existing file in one step: readers find the old contents or the new,
  // not a mixture.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace orvo::tools
