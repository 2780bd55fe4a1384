// File access of the user stores: reading a store file whole (regular files
// only), writing a store's new content to a temporary file of its own beside
// it, and putting that file in the store's place. Failures are noted with
// their reason (store_failure.h). Tests can make writes fail after a number
// of bytes, as a full disk would, and stop a save at any step, as a killed
// process would.
//
// A save never opens an existing name: its temporary file is created
// exclusively under a fresh name, path + ".tmp-" + 8 hex digits, readable by
// the owner only until it takes the mode of the file it replaces. Its data
// is flushed to disk before it replaces the store, and the folder after.
#ifndef ORVO_ADAPT_STORE_IO_H
#define ORVO_ADAPT_STORE_IO_H

#include <cstddef>
#include <cstdint>

#include "core/template_db.h"

namespace orvo {

// Bytes before a store's records: a 32-byte header and the int32 count.
inline constexpr int32_t kStoreHeaderSize = 32;
inline constexpr int32_t kStoreDataOffset = 36;
// Added to a store's path to name its temporary files and its lock file.
inline constexpr char kTempInfix[] = ".tmp-";
inline constexpr char kLockSuffix[] = ".lock";
// Room for a store's path with either added.
inline constexpr size_t kStoreSidePathSize = kStorePathSize + 16;

enum class StoreReadResult {
  kRead,      // count, data and size hold the file's content
  kMissing,   // the file does not exist: an empty store
  kUnusable,  // it exists but cannot be read, is not a regular file, is
              // shorter than 36 bytes or longer than an int32 can count
  kNoMemory,  // no buffer for the records
};

// Reads the count at offset 32 and the records from offset 36 to the end of
// the file into a new buffer (Allocate'd, owned by the caller; a valid block
// even for 0 bytes). Nothing is written on any result but kRead.
StoreReadResult ReadStoreFile(const char* path, int32_t* count, uint8_t** data,
                              int32_t* dataSize);

struct StoreTemp {
  char path[kStoreSidePathSize];
};

// Writes 32 zero bytes, count and the records to a new temporary file beside
// `path` (named in `temp`), with the mode of the file at `path` (owner-only
// when there is none), flushed to disk and closed, checking every step.
// Returns true when the temporary file holds the new content; on failure it
// is removed. `path` is not touched.
bool WriteStoreTemp(const char* path, int32_t count, const uint8_t* data, int32_t dataSize,
                    StoreTemp* temp);

// Puts the temporary file in the place of `path` in one step. On failure
// both are left as they were.
bool CommitStoreTemp(const StoreTemp& temp, const char* path);

void DiscardStoreTemp(const StoreTemp& temp);

// Flushes the folder entries of `path` to disk.
bool SyncStoreFolder(const char* path);

// Calls `visit` for every temporary file beside `path` (of saves that did
// not finish).
void ForEachStoreTemp(const char* path, void (*visit)(const char* tempPath, void* context),
                      void* context);
void RemoveStoreTemps(const char* path);

// WriteStoreTemp, CommitStoreTemp and SyncStoreFolder: replaces `path`
// safely on its own.
bool WriteStoreFile(const char* path, int32_t count, const uint8_t* data, int32_t dataSize);

namespace testing {

// Lets the next `bytes` bytes of store writes succeed and fails every write
// after them (a write that crosses the limit writes only what fits), with
// ENOSPC. A negative value turns the failure off, which is the default.
void FailFileWritesAfter(long bytes);

// Makes a save stop at its n-th step from now (1 = the next), as if the
// process were killed there: the step's change is on disk, nothing after it
// is done and nothing is cleaned up. The steps are: a temporary file
// created, a temporary file written and flushed, a file replaced, a folder
// flushed. 0 turns it off (the default).
void StopSaveAt(long n);

// True once a stop has fired, until the next StopSaveAt.
bool SaveStopped();

}  // namespace testing
}  // namespace orvo

#endif  // ORVO_ADAPT_STORE_IO_H
