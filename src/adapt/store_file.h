// A user store and its file: opening a store from its file (a missing file is
// an empty store), saving it when modified, closing it, and replacing its
// record buffer as every change does.
//
// File: 32-byte header (written as zeros, never read), int32 count at offset
// 32, the records from offset 36 to the end of the file, little-endian.
#ifndef ORVO_ADAPT_STORE_FILE_H
#define ORVO_ADAPT_STORE_FILE_H

#include <cstdint>

#include "adapt/store_io.h"
#include "core/template_db.h"

namespace orvo {

// The most records (samples) a store keeps; an addition to a full store
// first drops the oldest.
inline constexpr int32_t kMaxUserSamples = 500;

// A new store over the file at `path`, not modified. A file that does not
// exist gives an empty store (count 0, dataSize 0, no data). Returns nullptr
// when `path` is null or longer than 511 bytes, when the file exists but
// cannot be read, is not a regular file or is shorter than 36 bytes, or when
// memory runs out (the reason is noted, see store_failure.h). The file is
// only read. The content is not checked here (see store_check.h).
TemplateDb* OpenStore(const char* path);

// Writes a modified store on its own to its file (safely, see
// WriteStoreFile; the adaptation saves its three stores as one set, see
// store_set.h) and
// clears `modified`. Returns true when nothing is left unsaved, false when
// the write failed (the store stays modified, the file as it was).
bool SaveStore(TemplateDb* store);

// Saves the store if it is modified, then releases it and its records
// (whether or not the save succeeded). Harmless on nullptr, which counts as
// saved. Returns SaveStore's result.
bool CloseStore(TemplateDb* store);

// A buffer for `size` bytes of new records, or nullptr when memory runs out
// or the size is outside 0..INT32_MAX.
uint8_t* AllocateStoreData(int64_t size);

// Makes `data` (size bytes, `count` records) the store's records, releases
// the old buffer and marks the store modified.
void ReplaceStoreData(TemplateDb* store, uint8_t* data, int32_t size, int32_t count);

}  // namespace orvo

#endif  // ORVO_ADAPT_STORE_FILE_H
