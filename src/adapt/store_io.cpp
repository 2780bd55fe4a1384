// File access of the user stores.
#include "adapt/store_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/alloc.h"
#include "core/bytes.h"
#include "core/template_db.h"

namespace orvo {
namespace {

long g_writeBudget = -1;  // bytes still allowed before writes fail; -1 = no limit

bool WriteBytes(std::FILE* file, const uint8_t* bytes, size_t size) {
  if (size == 0) return true;
  if (g_writeBudget >= 0 && static_cast<unsigned long>(g_writeBudget) < size) {
    std::fwrite(bytes, 1, static_cast<size_t>(g_writeBudget), file);
    g_writeBudget = 0;
    return false;
  }
  if (g_writeBudget >= 0) g_writeBudget -= static_cast<long>(size);
  return std::fwrite(bytes, 1, size, file) == size;
}

}  // namespace

StoreReadResult ReadStoreFile(const char* path, int32_t* count, uint8_t** data,
                              int32_t* dataSize) {
  errno = 0;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    // Only a file that is not there is an empty store. One that exists but
    // cannot be opened (no permission, ...) is refused, so that a later save
    // never replaces data we could not read. A runtime that sets no errno is
    // taken at its word that the file is missing.
    return errno == 0 || errno == ENOENT ? StoreReadResult::kMissing
                                         : StoreReadResult::kUnusable;
  }
  StoreReadResult result = StoreReadResult::kUnusable;
  uint8_t header[kStoreDataOffset];
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  if (length >= kStoreDataOffset && length <= 0x7FFFFFFFL && std::fseek(file, 0, SEEK_SET) == 0 &&
      std::fread(header, 1, sizeof header, file) == sizeof header) {
    const int32_t size = static_cast<int32_t>(length - kStoreDataOffset);
    auto* buffer = static_cast<uint8_t*>(Allocate(static_cast<size_t>(size)));
    if (buffer == nullptr) {
      result = StoreReadResult::kNoMemory;
    } else if (std::fread(buffer, 1, static_cast<size_t>(size), file) !=
               static_cast<size_t>(size)) {
      Release(buffer);
    } else {
      *count = ReadLe32(header + kStoreHeaderSize);
      *data = buffer;
      *dataSize = size;
      result = StoreReadResult::kRead;
    }
  }
  std::fclose(file);
  return result;
}

namespace {

// path + kTempSuffix into `temp`; false when the path is too long.
bool TempPath(const char* path, char (&temp)[kStorePathSize + sizeof kTempSuffix]) {
  const size_t length = std::strlen(path);
  if (length >= kStorePathSize) return false;
  std::memcpy(temp, path, length);
  std::memcpy(temp + length, kTempSuffix, sizeof kTempSuffix);
  return true;
}

}  // namespace

bool WriteStoreTemp(const char* path, int32_t count, const uint8_t* data, int32_t dataSize) {
  char temp[kStorePathSize + sizeof kTempSuffix];
  if (!TempPath(path, temp)) return false;
  std::FILE* file = std::fopen(temp, "wb");
  if (file == nullptr) return false;
  uint8_t header[kStoreDataOffset] = {};
  WriteLe32(header + kStoreHeaderSize, count);
  bool ok = WriteBytes(file, header, sizeof header) &&
            WriteBytes(file, data, static_cast<size_t>(dataSize)) && std::fflush(file) == 0;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(temp);
  return ok;
}

bool CommitStoreTemp(const char* path) {
  char temp[kStorePathSize + sizeof kTempSuffix];
  if (!TempPath(path, temp)) return false;
  bool keepTemp = false;
#if defined(_WIN32)
  // A rename does not replace an existing file here: remove the old one
  // first. If the rename then fails (or the process dies in between), the
  // new content survives in the temporary file, which is therefore kept.
  keepTemp = std::remove(path) == 0;
#endif
  const bool ok = std::rename(temp, path) == 0;
  if (!ok && !keepTemp) std::remove(temp);
  return ok;
}

void DiscardStoreTemp(const char* path) {
  char temp[kStorePathSize + sizeof kTempSuffix];
  if (TempPath(path, temp)) std::remove(temp);
}

bool WriteStoreFile(const char* path, int32_t count, const uint8_t* data, int32_t dataSize) {
  return WriteStoreTemp(path, count, data, dataSize) && CommitStoreTemp(path);
}

namespace testing {

void FailFileWritesAfter(long bytes) { g_writeBudget = bytes < 0 ? -1 : bytes; }

}  // namespace testing
}  // namespace orvo
