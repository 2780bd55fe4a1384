// Loading and releasing the model: reading a model file, checking an image
// against the layout, the two bank records over it, and the two exports
// OrvoInitCharacterRecognition / OrvoExitCharacterRecognition.
#include "core/model_image.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/alloc.h"
#include "core/bytes.h"
#include "core/file_access.h"
#include "core/model_layout.h"
#include "core/types.h"
#include "orvo.h"

namespace orvo {

uint8_t* g_modelImage = nullptr;
TemplateDb* g_fineBank = nullptr;
TemplateDb* g_coarseBank = nullptr;

TemplateDb* OpenBank(const uint8_t* countWord, const uint8_t* table) {
  void* block = Allocate(sizeof(TemplateDb));
  if (block == nullptr) return nullptr;
  TemplateDb* bank = new (block) TemplateDb();  // every field zero
  bank->count = ReadLe32(countWord);
  // Banks only read through `data`; the image may lie in read-only memory.
  bank->data = const_cast<uint8_t*>(countWord + 4);
  bank->table = table;
  return bank;
}

void CloseBank(TemplateDb* bank) { Release(bank); }

namespace {

// Walks the run of class `cls` that starts `offset` bytes into the fine area,
// the way the fine matcher walks it: records follow while their class bytes
// equal the first record's, until the end of the area (a walk never reads a
// record header that would cross it). Every record of the run must have an
// even endCount of at most 150 and lie wholly inside the area.
bool ValidFineRun(const uint8_t* fine, int32_t offset, int32_t cls) {
  if (offset < 0 || offset > kFineAreaSize - 3) return false;
  if (ReadLe16(fine + offset) != cls) return false;
  int32_t pos = offset;
  while (pos <= kFineAreaSize - 3 && ReadLe16(fine + pos) == cls) {
    const int32_t endCount = fine[pos + 2];
    if ((endCount & 1) != 0 || endCount > kMaxEndCount) return false;
    const int32_t size = 3 + endCount + endCount / 2;  // at most 228
    if (size > kFineAreaSize - pos) return false;
    pos += size;
  }
  return true;
}

// Reads the model at `path` into a block from Allocate: the layout's bytes
// and no more, so that a huge file costs no more than a model. Refuses what
// is not a regular file (a FIFO would block, a device never ends), files
// shorter than the layout, and short reads.
bool ReadModelFile(const char* path, uint8_t** image) {
  file::Handle handle = file::kNoHandle;
  int64_t length = 0;
  if (file::OpenForReading(path, &handle, &length) != 0) return false;
  uint8_t* buffer = nullptr;
  bool ok = false;
  if (length >= kModelImageSize) {
    buffer = static_cast<uint8_t*>(Allocate(static_cast<size_t>(kModelImageSize)));
    ok = buffer != nullptr &&
         file::ReadExactly(handle, buffer, static_cast<size_t>(kModelImageSize)) == 0;
  }
  file::CloseFile(handle);
  if (!ok) {
    Release(buffer);
    return false;
  }
  *image = buffer;
  return true;
}

}  // namespace

bool ValidateModelImage(const uint8_t* image, int64_t size) {
  if (image == nullptr || size < kModelImageSize) return false;
  const uint8_t* offsets = image + kClassOffsetTableOffset;
  const uint8_t* fine = image + kFineRecordsOffset;
  for (int32_t cls = 0; cls < kClassCount; ++cls) {
    const int32_t offset = ReadLe32(offsets + 4 * cls);
    if (offset != -1 && !ValidFineRun(fine, offset, cls)) return false;
  }
  const uint8_t* coarse = image + kCoarseRecordsOffset;
  for (int32_t k = 0; k < kCoarseTemplateCount; ++k) {
    const uint8_t* record = coarse + k * kCoarseRecordSize;
    const int32_t cls = ReadLe16(record);
    if (cls < 0 || cls >= kClassCount || record[2] != 1) return false;
  }
  return true;
}

}  // namespace orvo

using orvo::g_coarseBank;
using orvo::g_fineBank;
using orvo::g_modelImage;

extern "C" ORVO_API int OrvoInitCharacterRecognition(const void* source, int kind) {
  if (source == nullptr) return 0;
  const uint8_t* image = nullptr;
  uint8_t* owned = nullptr;  // the new image, when read from a file
  if (kind == kModelFile) {
    if (!orvo::ReadModelFile(static_cast<const char*>(source), &owned)) return 0;
    if (!orvo::ValidateModelImage(owned, orvo::kModelImageSize)) {
      orvo::Release(owned);
      return 0;
    }
    image = owned;
  } else if (kind == kModelInMemory) {
    // The host's image has no length argument: it must hold the fixed layout.
    image = static_cast<const uint8_t*>(source);
    if (!orvo::ValidateModelImage(image, orvo::kModelImageSize)) return 0;
  } else {
    return 0;
  }

  orvo::TemplateDb* fine =
      orvo::OpenBank(image + orvo::kFineCountOffset, image + orvo::kClassOffsetTableOffset);
  orvo::TemplateDb* coarse =
      orvo::OpenBank(image + orvo::kCoarseCountOffset, image + orvo::kProjectionMatrixOffset);
  if (fine == nullptr || coarse == nullptr) {
    orvo::CloseBank(fine);
    orvo::CloseBank(coarse);
    orvo::Release(owned);
    return 0;
  }

  // Replacing a loaded model: open adaptation stays linked to the new banks,
  // and a coarse store that borrowed the old matrix borrows the new one.
  if (g_fineBank != nullptr) fine->linkedStore = g_fineBank->linkedStore;
  if (g_coarseBank != nullptr) {
    coarse->linkedStore = g_coarseBank->linkedStore;
    if (coarse->linkedStore != nullptr && coarse->linkedStore->table == g_coarseBank->table) {
      coarse->linkedStore->table = coarse->table;
    }
  }
  orvo::CloseBank(g_fineBank);
  orvo::CloseBank(g_coarseBank);
  orvo::Release(g_modelImage);
  g_fineBank = fine;
  g_coarseBank = coarse;
  g_modelImage = owned;
  return 1;
}

extern "C" ORVO_API int OrvoExitCharacterRecognition(void) {
  orvo::CloseBank(g_fineBank);
  g_fineBank = nullptr;
  orvo::CloseBank(g_coarseBank);
  g_coarseBank = nullptr;
  orvo::Release(g_modelImage);
  g_modelImage = nullptr;
  return 1;
}
