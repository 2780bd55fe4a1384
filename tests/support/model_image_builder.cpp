/*
 * Keeps the image as one flat byte buffer and writes each part straight to its place in the model
 * layout. The constructor lays down defaults, the setters overwrite single fields, and fine
 * records are appended one behind another while fineUsed_ tracks the next free byte. The two count
 * words are written only into the copy that BuildBytes returns, so a builder can be built, changed
 * and built again. Build moves that copy into 8-byte aligned storage.
 */
#include "support/model_image_builder.h"

#include <cstring>
#include <stdexcept>

#include "core/bytes.h"
#include "core/model_layout.h"

namespace orvo::test {

// Rounds up to whole words plus a spare one. The trailing () zeroes them, so Build's extra bytes
// read as 0.
AlignedImage::AlignedImage(size_t size)
    : words_(new uint64_t[(size + 7) / 8 + 1]()), size_(size) {}

ClassIndex DefaultSlotClass(int slot) {
  // Counts 94 codes to a lead byte from A1A1 on: slot 0 is A3B0, so 2 * 94 + 15 = class 203.
  auto grid = [](int lead, int trail) { return static_cast<ClassIndex>((lead - 0xA1) * 94 + (trail - 0xA1)); };
  if (slot < 10) return grid(0xA3, 0xB0 + slot);                   // full-width 0..9
  if (slot < 36) return grid(0xA3, 0xC1 + (slot - 10));            // A..Z
  if (slot < 62) return grid(0xA3, 0xE1 + (slot - 36));            // a..z
  if (slot < 97) return grid(0xA1, 0xA2 + (slot - 62));            // row A1 signs
  if (slot < 97 + 3755) return static_cast<ClassIndex>(1410 + (slot - 97));
  const int k = slot - (97 + 3755);
  if (k < 3008) return static_cast<ClassIndex>(5170 + k);
  return static_cast<ClassIndex>(8178 + (k - 3008));
}

ModelImageBuilder::ModelImageBuilder() : bytes_(kModelImageSize, 0) {
  // -1 marks a class without records, because 0 is the offset of the first record.
  for (int k = 0; k < kClassCount; ++k) WriteLe32(&bytes_[kClassOffsetTableOffset + 4 * k], -1);
  for (int slot = 0; slot < kCoarseTemplateCount; ++slot) {
    uint8_t* r = &bytes_[kCoarseRecordsOffset + slot * kCoarseRecordSize];
    WriteLe16(r, DefaultSlotClass(slot));
    r[2] = 1;
  }
  // Filler after the last fine record.
  std::memset(&bytes_[kFineRecordsOffset], 0xFF, kFineAreaSize);
}

void ModelImageBuilder::SetProjectionWeight(int row, int feature, int16_t weight) {
  WriteLe16(&bytes_[kProjectionMatrixOffset + 2 * (row * kFeatureCount + feature)], weight);
}

void ModelImageBuilder::SetCoarseTemplate(int slot, ClassIndex cls, const uint8_t bytes[64]) {
  uint8_t* r = &bytes_[kCoarseRecordsOffset + slot * kCoarseRecordSize];
  WriteLe16(r, cls);
  r[2] = 1;
  std::memcpy(r + 3, bytes, 64);
}

void ModelImageBuilder::SetCoarseClass(int slot, ClassIndex cls) {
  WriteLe16(&bytes_[kCoarseRecordsOffset + slot * kCoarseRecordSize], cls);
}

void ModelImageBuilder::AddFineRecord(const std::vector<uint8_t>& record) {
  // Checked before any write, so a refused record leaves the builder unchanged.
  if (record.size() < 3 || fineUsed_ + static_cast<int32_t>(record.size()) > kFineAreaSize)
    throw std::runtime_error("fine record does not fit");
  const int cls = ReadLe16(record.data());
  uint8_t* entry = &bytes_[kClassOffsetTableOffset + 4 * cls];
  if (ReadLe32(entry) == -1) WriteLe32(entry, fineUsed_);
  std::memcpy(&bytes_[kFineRecordsOffset + fineUsed_], record.data(), record.size());
  fineUsed_ += static_cast<int32_t>(record.size());
  ++fineRecords_;
}

std::vector<uint8_t> ModelImageBuilder::PackRecord(ClassIndex cls,
                                                   const std::vector<std::array<int, 4>>& segments) {
  std::vector<uint8_t> r(3 + 3 * segments.size());
  WriteLe16(r.data(), cls);
  r[2] = static_cast<uint8_t>(2 * segments.size());
  for (size_t k = 0; k < segments.size(); ++k) {
    const auto& s = segments[k];
    // Four 6-bit coordinates share 24 bits, x1 lowest, so each must lie in 0..63 or it spills into
    // its neighbour. {1, 2, 3, 4} gives 0x103081, stored as 81 30 10.
    const uint32_t v = static_cast<uint32_t>(s[0] | (s[1] << 6) | (s[2] << 12) | (s[3] << 18));
    r[3 + 3 * k] = static_cast<uint8_t>(v & 0xFF);
    r[4 + 3 * k] = static_cast<uint8_t>((v >> 8) & 0xFF);
    r[5 + 3 * k] = static_cast<uint8_t>((v >> 16) & 0xFF);
  }
  return r;
}

void ModelImageBuilder::SetCounts(int32_t fineCount, int32_t coarseCount) {
  // A negative value keeps the number of records added.
  fineCountOverride_ = fineCount;
  coarseCount_ = coarseCount;
}

std::vector<uint8_t> ModelImageBuilder::BuildBytes() const {
  std::vector<uint8_t> out = bytes_;
  WriteLe32(&out[kFineCountOffset], fineCountOverride_ >= 0 ? fineCountOverride_ : fineRecords_);
  WriteLe32(&out[kCoarseCountOffset], coarseCount_);
  return out;
}

AlignedImage ModelImageBuilder::Build(size_t extra) const {
  const std::vector<uint8_t> bytes = BuildBytes();
  AlignedImage image(bytes.size() + extra);
  std::memcpy(image.data(), bytes.data(), bytes.size());
  return image;
}

}  // namespace orvo::test
