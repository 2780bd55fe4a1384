// File access of the user stores.
#include "adapt/store_io.h"

#include <cerrno>
#include <cstring>

#include "adapt/store_failure.h"
#include "core/alloc.h"
#include "core/bytes.h"
#include "core/file_access.h"

namespace orvo {
namespace {

// Reads a store file whole and replaces it in stages: write and flush a temporary file, put it in
// the store's place, then flush the folder. WriteStoreFile runs the stages for one store, and they
// can also be called one by one in that order. The three variables below are shared by all saves
// and let tests cut writes short or stop a save between stages. A stage that stops this way
// returns false without noting a failure.
long g_writeBudget = -1;  // bytes still allowed before writes fail; -1 = no limit
long g_stopAt = 0;        // steps until a save stops; 0 = never
bool g_stopped = false;

// Counts one step of a save; true when the save must stop here.
bool StopHere() {
  // Once fired, the stop holds for every later step until StopSaveAt resets it.
  if (g_stopped) return true;
  if (g_stopAt <= 0) return false;
  // With g_stopAt at 2, the first step counts down to 1 and goes on, and the second reaches 0 and
  // stops.
  if (--g_stopAt == 0) g_stopped = true;
  return g_stopped;
}

int WriteBytes(file::Handle file, const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  // With a budget of 100, the 36-byte header leaves 64. A following write of 67 bytes then puts 64
  // in the file and reports a full disk.
  if (g_writeBudget >= 0 && static_cast<unsigned long>(g_writeBudget) < size) {
    file::WriteAll(file, bytes, static_cast<size_t>(g_writeBudget));
    g_writeBudget = 0;
    return ENOSPC;
  }
  if (g_writeBudget >= 0) g_writeBudget -= static_cast<long>(size);
  return file::WriteAll(file, bytes, size);
}

// path + suffix into `out`; false when the path is too long.
bool SidePath(const char* path, const char* suffix, char (&out)[kStoreSidePathSize]) {
  const size_t length = std::strlen(path), extra = std::strlen(suffix);
  // The path must fit a store's own limit as well as the longer side path. A 511-byte path with a
  // 13-byte suffix makes 524 bytes, which leaves room for the terminator in 528.
  if (length >= kStorePathSize || length + extra >= kStoreSidePathSize) return false;
  std::memcpy(out, path, length);
  std::memcpy(out + length, suffix, extra + 1);
  return true;
}

}  // namespace

StoreReadResult ReadStoreFile(const char* path, int32_t* count, uint8_t** data,
                              int32_t* dataSize) {
  file::Handle file = file::kNoHandle;
  int64_t length = 0;
  const int error = file::OpenForReading(path, &file, &length);
  // Only a file that is not there is an empty store. One that exists but
  // cannot be read (no permission, a folder, a FIFO ...) is refused, so that
  // a later save never replaces data we could not read.
  if (error == ENOENT) return StoreReadResult::kMissing;
  if (error == file::kNotRegularFile) {
    NoteStoreFailure(StoreProblem::kNotRegular, 0, path);
    return StoreReadResult::kUnusable;
  }
  if (error != 0) {
    NoteStoreFailure(StoreProblem::kUnreadable, error, path);
    return StoreReadResult::kUnusable;
  }
  StoreReadResult result = StoreReadResult::kUnusable;
  uint8_t header[kStoreDataOffset];
  // These limits keep the record size below from being negative and let it fit an int32. A file of
  // exactly 36 bytes is accepted and has 0 record bytes.
  if (length < kStoreDataOffset || length > 0x7FFFFFFF) {
    NoteStoreFailure(StoreProblem::kDamaged, 0, path);
  } else if (const int readError = file::ReadExactly(file, header, sizeof header)) {
    NoteStoreFailure(StoreProblem::kUnreadable, readError, path);
  } else {
    const int32_t size = static_cast<int32_t>(length - kStoreDataOffset);
    auto* buffer = static_cast<uint8_t*>(Allocate(static_cast<size_t>(size)));
    if (buffer == nullptr) {
      NoteStoreFailure(StoreProblem::kNoMemory, 0, path);
      result = StoreReadResult::kNoMemory;
    } else if (const int recordsError = file::ReadExactly(file, buffer, static_cast<size_t>(size))) {
      NoteStoreFailure(StoreProblem::kUnreadable, recordsError, path);
      Release(buffer);
    } else {
      *count = ReadLe32(header + kStoreHeaderSize);
      *data = buffer;
      *dataSize = size;
      // From here on the caller owns the buffer; the failure branches have released it or had
      // none.
      result = StoreReadResult::kRead;
    }
  }
  file::CloseFile(file);
  return result;
}

bool WriteStoreTemp(const char* path, int32_t count, const uint8_t* data, int32_t dataSize,
                    StoreTemp* temp) {
  file::Handle file = file::kNoHandle;
  int error = EEXIST;
  // Another round is made just for a name that is already taken; any other error ends the loop at
  // once.
  for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
    // The array size counts the infix's terminator, so there is room for 5 + 8 characters and a
    // final zero.
    char suffix[sizeof kTempInfix + 8];
    std::memcpy(suffix, kTempInfix, sizeof kTempInfix - 1);
    const uint32_t number = file::UniqueNumber();
    for (int digit = 0; digit < 8; ++digit) {
      // The highest four bits come first and leading zeros are kept, so the number 0x1F becomes
      // 0000001f.
      suffix[sizeof kTempInfix - 1 + digit] = "0123456789abcdef"[(number >> (28 - 4 * digit)) & 15];
    }
    suffix[sizeof suffix - 1] = '\0';
    if (!SidePath(path, suffix, temp->path)) {
      return NoteStoreFailure(StoreProblem::kBadPath, ENAMETOOLONG, path);
    }
    error = file::CreateExclusive(temp->path, &file);
  }
  if (error != 0) return NoteStoreFailure(StoreProblem::kUnwritable, error, temp->path);
  // A stop leaves the empty temporary file behind, as a killed process would.
  if (StopHere()) {
    file::CloseFile(file);
    return false;
  }
  uint8_t header[kStoreDataOffset] = {};
  WriteLe32(header + kStoreHeaderSize, count);
  error = WriteBytes(file, header, sizeof header);
  if (error == 0) error = WriteBytes(file, data, static_cast<size_t>(dataSize));
  // The mode is copied before the file can replace the store, so the store does not change its
  // permissions through a save.
  if (error == 0) error = file::CopyModeOf(file, path);
  if (error == 0) error = file::SyncFile(file);
  // The file is closed even after an error. A close can itself report a failed write, so its
  // result counts, but it does not replace an earlier error.
  const int closeError = file::CloseFile(file);
  if (error == 0) error = closeError;
  if (error != 0) {
    file::RemoveFile(temp->path);
    return NoteStoreFailure(StoreProblem::kUnwritable, error, path);
  }
  // A stop here leaves a complete temporary file beside the untouched store.
  return !StopHere();
}

bool CommitStoreTemp(const StoreTemp& temp, const char* path) {
  const int error = file::ReplaceFile(temp.path, path);
  if (error != 0) return NoteStoreFailure(StoreProblem::kUnwritable, error, path);
  // When this returns false because of a stop, the new file is already in place.
  return !StopHere();
}

void DiscardStoreTemp(const StoreTemp& temp) { file::RemoveFile(temp.path); }

bool SyncStoreFolder(const char* path) {
  // Flushing the file does not cover its directory entry, so without this step a power loss could
  // bring back the old file. A failure here returns false although the store already has its new
  // content.
  const int error = file::SyncFolderOf(path);
  if (error != 0) return NoteStoreFailure(StoreProblem::kUnwritable, error, path);
  return !StopHere();
}

void ForEachStoreTemp(const char* path, void (*visit)(const char*, void*), void* context) {
  char prefix[kStoreSidePathSize];
  // If the path is too long to form the prefix, nothing is visited.
  if (SidePath(path, kTempInfix, prefix)) file::ForEachEntryStartingWith(prefix, visit, context);
}

void RemoveStoreTemps(const char* path) {
  ForEachStoreTemp(path, [](const char* temp, void*) { file::RemoveFile(temp); }, nullptr);
}

bool WriteStoreFile(const char* path, int32_t count, const uint8_t* data, int32_t dataSize) {
  StoreTemp temp;
  // No cleanup is needed here, because WriteStoreTemp removes its own file when a write fails.
  if (!WriteStoreTemp(path, count, data, dataSize, &temp)) return false;
  if (!CommitStoreTemp(temp, path)) {
    // After a simulated stop nothing may be cleaned up, or the test would not see the state a
    // killed process leaves.
    if (!g_stopped) DiscardStoreTemp(temp);
    return false;
  }
  return SyncStoreFolder(path);
}

namespace testing {

void FailFileWritesAfter(long bytes) { g_writeBudget = bytes < 0 ? -1 : bytes; }

void StopSaveAt(long n) {
  g_stopAt = n < 0 ? 0 : n;
  // Setting a new stop also clears one that has fired, so later saves can run again.
  g_stopped = false;
}

bool SaveStopped() { return g_stopped; }

}  // namespace testing
}  // namespace orvo
