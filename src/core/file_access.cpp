// File operations over POSIX or the Windows runtime.
// Large-file interfaces on 32-bit POSIX systems: 64-bit sizes and offsets,
// and a folder listing that works on file systems whose entry offsets do
// not fit 32 bits (readdir fails there with EOVERFLOW otherwise).
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif
#include "core/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>
// Declared here rather than through <windows.h>, whose inline intrinsics do
// not compile without the vector registers.
extern "C" __declspec(dllimport) int __stdcall MoveFileExA(const char* from, const char* to,
                                                           unsigned long flags);
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvo::file {
namespace {

// The folder part of `path` ("." when it has none) into `folder`; the
// position of the last component in `path`.
size_t SplitFolder(const char* path, char* folder, size_t room) {
  size_t last = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/'
#if defined(_WIN32)
        || path[i] == '\\' || path[i] == ':'
#endif
    ) {
      last = i + 1;
    }
  }
  if (last == 0) {
    std::memcpy(folder, ".", 2);
  } else {
    const size_t length = last < room ? last : room - 1;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
  }
  return last;
}

constexpr size_t kFolderRoom = 1024;

}  // namespace

#if defined(_WIN32)

int OpenForReading(const char* path, Handle* handle, int64_t* size) {
  const int fd = _open(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) return errno;
  struct _stat64 status;
  if (_fstat64(fd, &status) != 0) {
    const int error = errno;
    _close(fd);
    return error;
  }
  if ((status.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    return kNotRegularFile;
  }
  *handle = fd;
  *size = status.st_size;
  return 0;
}

int ReadExactly(Handle handle, uint8_t* bytes, size_t size) {
  while (size > 0) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int got = _read(handle, bytes, chunk);
    if (got < 0) return errno;
    if (got == 0) return EIO;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return 0;
}

int CreateExclusive(const char* path, Handle* handle) {
  const int fd = _sopen(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) return errno;
  *handle = fd;
  return 0;
}

int WriteAll(Handle handle, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int put = _write(handle, bytes, chunk);
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

int SyncFile(Handle handle) { return _commit(handle) == 0 ? 0 : errno; }

int CloseFile(Handle handle) { return _close(handle) == 0 ? 0 : errno; }

int CopyModeOf(Handle, const char*) { return 0; }

int ReplaceFile(const char* from, const char* to) {
  constexpr unsigned long kReplaceExisting = 0x1, kWriteThrough = 0x8;
  return MoveFileExA(from, to, kReplaceExisting | kWriteThrough) != 0 ? 0 : EACCES;
}

int SyncFolderOf(const char*) { return 0; }

int RemoveFile(const char* path) { return _unlink(path) == 0 ? 0 : errno; }

int ForEachEntryStartingWith(const char* prefix, void (*visit)(const char*, void*),
                             void* context) {
  char pattern[kFolderRoom + 2];
  const size_t length = std::strlen(prefix);
  if (length + 2 > sizeof pattern) return ENAMETOOLONG;
  std::memcpy(pattern, prefix, length);
  std::memcpy(pattern + length, "*", 2);
  char folder[kFolderRoom];
  const size_t name = SplitFolder(prefix, folder, sizeof folder);
  _finddata_t found;
  const intptr_t search = _findfirst(pattern, &found);
  if (search == -1) return errno == ENOENT ? 0 : errno;
  do {
    char path[kFolderRoom + 260];
    const size_t nameLength = std::strlen(found.name);
    if (name + nameLength + 1 > sizeof path) continue;
    std::memcpy(path, prefix, name);
    std::memcpy(path + name, found.name, nameLength + 1);
    visit(path, context);
  } while (_findnext(search, &found) == 0);
  _findclose(search);
  return 0;
}

int LockFile(const char* path, Handle* handle) {
  // The open itself is the lock: no one else may open the file while we
  // hold it, and it goes when the last handle closes.
  const int fd = _sopen(path, _O_CREAT | _O_RDWR | _O_BINARY | _O_TEMPORARY, _SH_DENYRW,
                        _S_IREAD | _S_IWRITE);
  if (fd >= 0) {
    *handle = fd;
    return 0;
  }
  const int error = errno;
  constexpr unsigned long kSharingViolation = 32, kAccessDenied = 5;
  // Held by another (sharing violation), or being removed by its last
  // holder (access denied to a file that is there).
  if (_doserrno == kSharingViolation ||
      (_doserrno == kAccessDenied && _access(path, 0) == 0)) {
    return EWOULDBLOCK;
  }
  return error;
}

void UnlockFile(const char*, Handle handle, bool) { _close(handle); }

uint32_t ProcessNumber() { return static_cast<uint32_t>(_getpid()); }

#else  // POSIX

int OpenForReading(const char* path, Handle* handle, int64_t* size) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return kNotRegularFile;
  }
  *handle = fd;
  *size = static_cast<int64_t>(status.st_size);
  return 0;
}

int ReadExactly(Handle handle, uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t got = read(handle, bytes, size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return EIO;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return 0;
}

int CreateExclusive(const char* path, Handle* handle) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  *handle = fd;
  return 0;
}

int WriteAll(Handle handle, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t put = write(handle, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return ENOSPC;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

int SyncFile(Handle handle) { return fsync(handle) == 0 ? 0 : errno; }

int CloseFile(Handle handle) { return close(handle) == 0 ? 0 : errno; }

int CopyModeOf(Handle handle, const char* original) {
  struct stat status;
  if (stat(original, &status) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISREG(status.st_mode)) return 0;
  return fchmod(handle, status.st_mode & 07777) == 0 ? 0 : errno;
}

int ReplaceFile(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : errno; }

int SyncFolderOf(const char* path) {
  char folder[kFolderRoom];
  SplitFolder(path, folder, sizeof folder);
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  // Some file systems cannot flush a folder; there is nothing more to do.
  if (error == EINVAL || error == EROFS) error = 0;
  close(fd);
  return error;
}

int RemoveFile(const char* path) { return unlink(path) == 0 ? 0 : errno; }

int ForEachEntryStartingWith(const char* prefix, void (*visit)(const char*, void*),
                             void* context) {
  char folder[kFolderRoom];
  const size_t name = SplitFolder(prefix, folder, sizeof folder);
  const char* start = prefix + name;
  const size_t startLength = std::strlen(start);
  DIR* dir = opendir(folder);
  if (dir == nullptr) return errno == ENOENT ? 0 : errno;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, start, startLength) != 0) continue;
    char path[kFolderRoom + 256];
    const size_t nameLength = std::strlen(entry->d_name);
    if (name + nameLength + 1 > sizeof path) continue;
    std::memcpy(path, prefix, name);
    std::memcpy(path + name, entry->d_name, nameLength + 1);
    visit(path, context);
  }
  closedir(dir);
  return 0;
}

int LockFile(const char* path, Handle* handle) {
  // A holder removes the file before it lets go, so a lock taken on a file
  // that is no longer at `path` is no lock: take it again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    struct stat held, named;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return kNotRegularFile;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      return error == EWOULDBLOCK || error == EAGAIN ? EWOULDBLOCK : error;
    }
    if (stat(path, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      *handle = fd;
      return 0;
    }
    close(fd);
  }
  return EWOULDBLOCK;
}

void UnlockFile(const char* path, Handle handle, bool remove) {
  if (remove) unlink(path);
  close(handle);
}

uint32_t ProcessNumber() { return static_cast<uint32_t>(getpid()); }

#endif

uint32_t UniqueNumber() {
  static uint32_t calls = 0;
  ++calls;
  return ProcessNumber() * 2654435761u ^ static_cast<uint32_t>(std::time(nullptr)) ^
         calls * 0x9E3779B9u;
}

}  // namespace orvo::file
