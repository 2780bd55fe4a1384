// Composes valid model images in memory for tests: projection weights, coarse
// templates per slot and packed fine records per class.
#ifndef ORVO_TESTS_SUPPORT_MODEL_IMAGE_BUILDER_H
#define ORVO_TESTS_SUPPORT_MODEL_IMAGE_BUILDER_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/types.h"

namespace orvo::test {

// A model image buffer aligned to 8 bytes, as a host would hold it.
class AlignedImage {
 public:
  explicit AlignedImage(size_t size);
  uint8_t* data() { return reinterpret_cast<uint8_t*>(words_.get()); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words_.get()); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint64_t[]> words_;
  size_t size_;
};

// The class that the default repertoire gives coarse slot `slot` (0..6869):
// full-width digits and Latin letters, 35 symbols of row A1, GB2312 level 1,
// level 2 and the first 10 extension codes.
ClassIndex DefaultSlotClass(int slot);

class ModelImageBuilder {
 public:
  // Every class without fine prototypes, a zero matrix, and every coarse
  // slot holding DefaultSlotClass(slot) with all feature bytes 0 (far from
  // anything: such a template never passes the coarse limits).
  ModelImageBuilder();

  void SetProjectionWeight(int row, int feature, int16_t weight);
  // The 64 feature bytes (w + 128) of coarse slot `slot`, and its class.
  void SetCoarseTemplate(int slot, ClassIndex cls, const uint8_t bytes[64]);
  void SetCoarseClass(int slot, ClassIndex cls);
  // Appends a packed SegmentRecord (class bytes, endCount, 3 bytes a segment)
  // to the fine area. All records of a class must be appended one after
  // another; the first sets the class's ClassOffsetTable entry.
  void AddFineRecord(const std::vector<uint8_t>& record);
  // Convenience: a record of class `cls` from segments {x1, y1, x2, y2}.
  static std::vector<uint8_t> PackRecord(ClassIndex cls,
                                         const std::vector<std::array<int, 4>>& segments);

  // Overrides the two count words (by default: records added, 6870).
  void SetCounts(int32_t fineCount, int32_t coarseCount);

  // The image, exactly kModelImageSize bytes plus `extra` trailing bytes.
  AlignedImage Build(size_t extra = 0) const;
  std::vector<uint8_t> BuildBytes() const;

 private:
  std::vector<uint8_t> bytes_;
  int32_t fineUsed_ = 0;
  int32_t fineRecords_ = 0;
  int32_t fineCountOverride_ = -1;
  int32_t coarseCount_ = 6870;
};

}  // namespace orvo::test

#endif  // ORVO_TESTS_SUPPORT_MODEL_IMAGE_BUILDER_H
