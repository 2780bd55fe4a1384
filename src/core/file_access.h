// The operating system's file operations that the library needs beyond the
// C runtime's streams: opening only regular files for reading (never
// blocking on a FIFO or a device), creating a new file exclusively (never
// through an existing name or a link), flushing a file and its folder entry
// to disk, replacing one file by another in one step, listing a folder, and
// an advisory lock that another process cannot take while it is held.
//
// Results are 0 for success or an errno value (ENOENT, EACCES, ENOSPC,
// EEXIST, EWOULDBLOCK ...); on Windows the runtime's mapping of the
// system's codes. A handle is a file descriptor of the platform's runtime.
#ifndef ORVO_CORE_FILE_ACCESS_H
#define ORVO_CORE_FILE_ACCESS_H

#include <cstddef>
#include <cstdint>

namespace orvo::file {

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// Returned for a path that exists but is not a regular file (a folder, a
// FIFO, a device, a socket). Not an errno value.
inline constexpr int kNotRegularFile = -2;

// Opens the existing regular file at `path` for reading and gives its size.
// ENOENT when nothing is there, kNotRegularFile for anything that is not a
// regular file (without waiting for a FIFO's writer), else the system's
// reason.
int OpenForReading(const char* path, Handle* handle, int64_t* size);

// Reads exactly `size` bytes; EIO when the file ends first.
int ReadExactly(Handle handle, uint8_t* bytes, size_t size);

// Creates `path` as a new, empty file for writing, readable and writable
// by its owner only. EEXIST when the name exists in any form (a file, a
// link, even one that points nowhere): nothing is ever opened through it.
int CreateExclusive(const char* path, Handle* handle);

int WriteAll(Handle handle, const uint8_t* bytes, size_t size);

// Flushes the file's data to the disk.
int SyncFile(Handle handle);

// Closes the handle; its result reports a write that failed late.
int CloseFile(Handle handle);

// Gives the file of `handle` the permission bits of the regular file at
// `original`; nothing when `original` does not exist (or on Windows).
int CopyModeOf(Handle handle, const char* original);

// Replaces `to` by `from` in one step (a reader sees one or the other).
int ReplaceFile(const char* from, const char* to);

// Flushes the entries of the folder that holds `path` to the disk, so that
// a replacement survives a power cut (nothing to do on Windows, whose
// replacement writes through).
int SyncFolderOf(const char* path);

int RemoveFile(const char* path);

// Calls `visit` with the path of every entry of the folder of `prefix`
// whose name starts with the last component of `prefix`.
int ForEachEntryStartingWith(const char* prefix, void (*visit)(const char* path, void* context),
                             void* context);

// Takes the advisory lock of the file `path` (created, owner-only, when
// missing). EWOULDBLOCK while another holder has it, whatever process that
// is (another open of the same process counts as another holder).
int LockFile(const char* path, Handle* handle);

// Releases the lock; with `remove` the file is removed first, as a clean
// close does (a killed process leaves it, which is harmless: the next taker
// reuses it).
void UnlockFile(const char* path, Handle handle, bool remove);

// A number that differs between processes and between calls, for naming
// temporary files.
uint32_t UniqueNumber();

}  // namespace orvo::file

#endif  // ORVO_CORE_FILE_ACCESS_H
