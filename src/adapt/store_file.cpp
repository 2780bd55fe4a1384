// Opening, saving and closing user stores.
#include "adapt/store_file.h"

#include <cstring>

#include "adapt/store_failure.h"
#include "core/alloc.h"

namespace orvo {

// Ties a store's record buffer to its file: opening reads the file into a new store, each change
// swaps in a whole new buffer and marks the store modified, and saving or closing writes it back
// if marked. The store owns its buffer, so a replacement or a close releases the old one.
TemplateDb* OpenStore(const char* path) {
  if (path == nullptr) {
    NoteStoreFailure(StoreProblem::kBadPath, 0, path);
    return nullptr;
  }
  const size_t length = std::strlen(path);
  if (length >= static_cast<size_t>(kStorePathSize)) {
    NoteStoreFailure(StoreProblem::kBadPath, 0, path);
    return nullptr;
  }
  auto* store = static_cast<TemplateDb*>(Allocate(sizeof(TemplateDb)));
  if (store == nullptr) {
    NoteStoreFailure(StoreProblem::kNoMemory, 0, path);
    return nullptr;
  }
  // Zeroing makes the store valid before the file is read: empty, unmodified and without a table.
  std::memset(store, 0, sizeof *store);
  std::memcpy(store->path, path, length + 1);

  int32_t count = 0, size = 0;
  uint8_t* data = nullptr;
  switch (ReadStoreFile(path, &count, &data, &size)) {
    case StoreReadResult::kMissing:
      return store;
    case StoreReadResult::kRead:
      store->count = count;
      store->data = data;
      store->dataSize = size;
      return store;
    case StoreReadResult::kUnusable:
    case StoreReadResult::kNoMemory:
      break;
  }
  // The store is still unmodified here, so closing releases it without writing to the file.
  CloseStore(store);
  return nullptr;
}

bool SaveStore(TemplateDb* store) {
  if (store == nullptr || store->modified == 0) return true;
  if (!WriteStoreFile(store->path, store->count, store->data, store->dataSize)) return false;
  store->modified = 0;
  return true;
}

bool CloseStore(TemplateDb* store) {
  if (store == nullptr) return true;
  const bool saved = SaveStore(store);
  Release(store->data);
  // A store owns no table; the coarse store's borrowed matrix is cleared by
  // its owner before closing, and is never released here.
  Release(store);
  return saved;
}

uint8_t* AllocateStoreData(int64_t size) {
  // Callers pass differences and sums formed in 64 bits, so both ends of the range are tested
  // here.
  if (size < 0 || size > 0x7FFFFFFF) return nullptr;
  return static_cast<uint8_t*>(Allocate(static_cast<size_t>(size)));
}

void ReplaceStoreData(TemplateDb* store, uint8_t* data, int32_t size, int32_t count) {
  // The new records must already be complete in a separate buffer, since the old one goes away
  // here.
  Release(store->data);
  store->data = data;
  store->dataSize = size;
  store->count = count;
  store->modified = 1;
}

}  // namespace orvo
