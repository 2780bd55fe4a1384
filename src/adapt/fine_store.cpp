// The paired fine and ink user stores.
#include "adapt/fine_store.h"

#include <cstring>

#include "adapt/store_file.h"
#include "core/alloc.h"
#include "core/bytes.h"
#include "core/class_code_table.h"
#include "fine/segment_record.h"

namespace orvo {
namespace {

// Adds, deletes and reads taught samples held in two parallel stores, where index k means the same
// sample in both. Fine records lie back to back without an index, so reaching one means summing
// the sizes before it. Ink records are reached through offsets at the front of their data, and
// these must be rewritten whenever a record comes or goes. Both kinds of change allocate the two
// new buffers before installing either, so running out of memory cannot leave the stores out of
// step. Reading a sample back needs the ink store alone.
int32_t FineRecordSize(const uint8_t* record) {
  const int32_t endCount = record[2];
  return 3 + endCount + endCount / 2;
}

// The offset counts from the start of the data, index included, so it can be added to the data
// pointer directly.
int32_t InkOffset(const TemplateDb* inks, int k) { return ReadLe32(inks->data + 4 * k); }
int32_t InkWords(const TemplateDb* inks, int k) { return ReadLe32(inks->data + InkOffset(inks, k) + 2); }

bool ValidIndex(const TemplateDb* inks, int k) {
  return inks != nullptr && k >= 0 && k < inks->count;
}

}  // namespace

int AddFineSample(TemplateDb* fine, TemplateDb* inks, CharCode code, const InkPoint* ink,
                  int32_t words, InkPoint* gridInk) {
  if (fine == nullptr || inks == nullptr) return 0;
  const ClassIndex cls = LookupClassIndex(code);
  // This runs before the sizes and count are read below, because a deletion changes all of them.
  if (fine->count >= kMaxUserSamples && DeleteSample(fine, inks, 0) == 0) return 0;

  SegmentSet set;
  // The segments are built before any allocation, so an ink without segments leaves with nothing
  // to release.
  const int32_t endCount = BuildSegmentSet(&set, cls, gridInk);
  if (endCount == 0) return 0;

  const int32_t fineSize = fine->dataSize;
  const int32_t inkSize = inks->dataSize;
  const int32_t n = inks->count;
  uint8_t* fineData = AllocateStoreData(int64_t{fineSize} + SegmentRecordSize(endCount));
  // The extra 4 bytes are the new index entry. An ink of 10 words adds 4 + 6 + 20 = 30 bytes.
  uint8_t* inkData = AllocateStoreData(int64_t{inkSize} + 4 + kInkRecordHeader + 2 * int64_t{words});
  if (fineData == nullptr || inkData == nullptr) {
    Release(fineData);
    Release(inkData);
    return 0;
  }

  if (fineSize > 0) std::memcpy(fineData, fine->data, static_cast<size_t>(fineSize));
  const int32_t fineEnd = PackSegmentRecord(fineData, &set, fineSize);
  ReplaceStoreData(fine, fineData, fineEnd, fine->count + 1);

  // Every old record moves back by the one new index entry.
  for (int32_t i = 0; i < n; ++i) WriteLe32(inkData + 4 * i, InkOffset(inks, i) + 4);
  // The new record starts where the old data ended, plus the 4 bytes the index grew by. With two
  // records of 14 and 18 bytes the old size is 40: offsets 8 and 22 become 12 and 26, and the new
  // record starts at 44.
  WriteLe32(inkData + 4 * n, inkSize + 4);
  // The first sample finds no old records, and the store may have no buffer to copy from.
  if (inkSize > 4 * n) {
    std::memcpy(inkData + 4 * (n + 1), inks->data + 4 * n, static_cast<size_t>(inkSize - 4 * n));
  }
  uint8_t* record = inkData + inkSize + 4;
  WriteLe16(record, cls);
  WriteLe32(record + 2, words);
  // Each entry takes two words, x then y. The end marker is among the counted words, so it is
  // stored too.
  for (int32_t i = 0; i < words / 2; ++i) {
    WriteLe16(record + kInkRecordHeader + 4 * i, ink[i].x);
    WriteLe16(record + kInkRecordHeader + 4 * i + 2, ink[i].y);
  }
  // The old ink buffer is released here, so its offsets and records must have been copied by now.
  ReplaceStoreData(inks, inkData, inkSize + 4 + kInkRecordHeader + 2 * words, n + 1);
  return 1;
}

int DeleteSample(TemplateDb* fine, TemplateDb* inks, int k) {
  if (fine == nullptr || inks == nullptr || k < 0 || k >= fine->count || k >= inks->count) {
    return 1;
  }
  // The sizes are summed from the records themselves, so the walk relies on every earlier endCount
  // being intact.
  int32_t position = 0;  // byte position of fine record k
  for (int i = 0; i < k; ++i) position += FineRecordSize(fine->data + position);
  const int32_t fineRecord = FineRecordSize(fine->data + position);
  const int32_t n = inks->count;
  const int32_t inkRecord = kInkRecordHeader + 2 * InkWords(inks, k);
  const int32_t inkOffset = InkOffset(inks, k);  // 4n + the sizes of records 0..k-1

  uint8_t* fineData = AllocateStoreData(fine->dataSize - fineRecord);
  uint8_t* inkData = AllocateStoreData(inks->dataSize - inkRecord - 4);
  if (fineData == nullptr || inkData == nullptr) {
    Release(fineData);
    Release(inkData);
    return 0;
  }

  std::memcpy(fineData, fine->data, static_cast<size_t>(position));
  std::memcpy(fineData + position, fine->data + position + fineRecord,
              static_cast<size_t>(fine->dataSize - position - fineRecord));
  ReplaceStoreData(fine, fineData, fine->dataSize - fineRecord, fine->count - 1);

  // Records before k move forward by the one index entry that disappears; records after k also
  // close the gap left by record k. With records of 14 and 18 bytes at offsets 8 and 22, deleting
  // sample 0 puts the other at 22 - 4 - 14 = 4, right behind the one-entry index.
  for (int32_t i = 0; i < k; ++i) WriteLe32(inkData + 4 * i, InkOffset(inks, i) - 4);
  for (int32_t i = k + 1; i < n; ++i) {
    WriteLe32(inkData + 4 * (i - 1), InkOffset(inks, i) - 4 - inkRecord);
  }
  const int32_t before = inkOffset - 4 * n;  // bytes of records 0..k-1
  const int32_t after = inks->dataSize - inkOffset - inkRecord;
  // The records are copied in two runs, around record k, to just behind the shortened index of n -
  // 1 entries.
  std::memcpy(inkData + 4 * (n - 1), inks->data + 4 * n, static_cast<size_t>(before));
  std::memcpy(inkData + 4 * (n - 1) + before, inks->data + inkOffset + inkRecord,
              static_cast<size_t>(after));
  ReplaceStoreData(inks, inkData, inks->dataSize - inkRecord - 4, n - 1);
  return 1;
}

int SampleCount(const TemplateDb* store) { return store == nullptr ? -1 : store->count; }

int32_t SampleInkLength(const TemplateDb* inks, int k) {
  return ValidIndex(inks, k) ? InkWords(inks, k) : -1;
}

CharCode FetchSample(const TemplateDb* inks, int k, int16_t* buffer) {
  if (buffer == nullptr || !ValidIndex(inks, k)) return LookupCharCode(0);
  const uint8_t* record = inks->data + InkOffset(inks, k);
  const int32_t words = ReadLe32(record + 2);
  // The caller's buffer must have room for SampleInkLength words, as no size is passed in.
  for (int32_t i = 0; i < words; ++i) buffer[i] = ReadLe16(record + kInkRecordHeader + 2 * i);
  return LookupCharCode(ReadLe16(record));
}

CharCode FetchSampleInk(const TemplateDb* inks, int k, InkPoint* ink) {
  if (ink == nullptr || !ValidIndex(inks, k)) return LookupCharCode(0);
  const uint8_t* record = inks->data + InkOffset(inks, k);
  const int32_t entries = ReadLe32(record + 2) / 2;
  for (int32_t i = 0; i < entries; ++i) {
    ink[i].x = ReadLe16(record + kInkRecordHeader + 4 * i);
    ink[i].y = ReadLe16(record + kInkRecordHeader + 4 * i + 2);
  }
  return LookupCharCode(ReadLe16(record));
}

// The ink must contain an end entry, since nothing else stops the loop. Two points and the end
// marker give 6 words, and an ink holding just the marker gives 2.
int32_t InkWordCount(const InkPoint* ink) {
  int32_t entries = 0;
  while (!IsInkEnd(ink[entries])) ++entries;
  return 2 * (entries + 1);
}

}  // namespace orvo
