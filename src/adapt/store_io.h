// File access of the user stores: reading a store file whole, and replacing
// it safely (temporary file in the same folder, flushed, checked, renamed
// over the old one). Tests can make writes fail after a number of bytes, as
// a full disk would.
#ifndef ORVO_ADAPT_STORE_IO_H
#define ORVO_ADAPT_STORE_IO_H

#include <cstdint>

namespace orvo {

// Bytes before a store's records: a 32-byte header and the int32 count.
inline constexpr int32_t kStoreHeaderSize = 32;
inline constexpr int32_t kStoreDataOffset = 36;
// Added to a store's path to name the temporary file of a save.
inline constexpr char kTempSuffix[] = ".tmp";

enum class StoreReadResult {
  kRead,      // count, data and size hold the file's content
  kMissing,   // the file does not exist: an empty store
  kUnusable,  // it exists but cannot be read, or is shorter than 36 bytes
              // or longer than an int32 can count
  kNoMemory,  // no buffer for the records
};

// Reads the count at offset 32 and the records from offset 36 to the end of
// the file into a new buffer (Allocate'd, owned by the caller; a valid block
// even for 0 bytes). Nothing is written on any result but kRead.
StoreReadResult ReadStoreFile(const char* path, int32_t* count, uint8_t** data,
                              int32_t* dataSize);

// Writes 32 zero bytes, count and the records to path + kTempSuffix, flushes
// and closes it, checking every step. Returns true when the temporary file
// holds the new content; on failure it is removed. `path` is not touched.
bool WriteStoreTemp(const char* path, int32_t count, const uint8_t* data, int32_t dataSize);

// Renames the temporary file of WriteStoreTemp over `path` (on Windows, where
// a rename does not replace, the old file is removed first). Returns true
// when `path` holds the new content. On failure the temporary file is
// removed and `path` is left as it was (on Windows, a failure of the rename
// after the removal leaves the new content in the temporary file).
bool CommitStoreTemp(const char* path);

// Removes the temporary file that WriteStoreTemp left for `path`.
void DiscardStoreTemp(const char* path);

// WriteStoreTemp, then CommitStoreTemp: replaces `path` safely.
bool WriteStoreFile(const char* path, int32_t count, const uint8_t* data, int32_t dataSize);

namespace testing {

// Lets the next `bytes` bytes of store writes succeed and fails every write
// after them (a write that crosses the limit writes only what fits). A
// negative value turns the failure off, which is the default.
void FailFileWritesAfter(long bytes);

}  // namespace testing
}  // namespace orvo

#endif  // ORVO_ADAPT_STORE_IO_H
