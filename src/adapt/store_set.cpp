// Locking, saving and opening the three user stores as one set.
#include "adapt/store_set.h"

#include <cerrno>
#include <cstring>

#include "adapt/store_check.h"
#include "adapt/store_failure.h"
#include "adapt/store_file.h"
#include "adapt/store_io.h"
#include "core/alloc.h"
#include "core/file_access.h"

namespace orvo {
namespace {

constexpr int kFine = 0, kCoarse = 1, kInk = 2;

// The lock of each store file while its set is open (one set per process).
file::Handle g_locks[3] = {file::kNoHandle, file::kNoHandle, file::kNoHandle};
char g_lockPaths[3][kStoreSidePathSize];

bool LockPath(const char* path, char (&out)[kStoreSidePathSize]) {
  const size_t length = std::strlen(path);
  if (length >= kStorePathSize) return false;
  std::memcpy(out, path, length);
  std::memcpy(out + length, kLockSuffix, sizeof kLockSuffix);
  return true;
}

void ReleaseLocks(bool remove) {
  for (int k = 0; k < 3; ++k) {
    if (g_locks[k] != file::kNoHandle) file::UnlockFile(g_lockPaths[k], g_locks[k], remove);
    g_locks[k] = file::kNoHandle;
  }
}

// Takes the lock of each path. False (noted) when one is held elsewhere or
// cannot be taken for another reason than the folder refusing new files;
// *all says whether every lock is held.
bool TakeLocks(const char* const (&paths)[3], bool* all) {
  *all = true;
  for (int k = 0; k < 3; ++k) {
    if (!LockPath(paths[k], g_lockPaths[k])) {
      ReleaseLocks(true);
      return NoteStoreFailure(StoreProblem::kBadPath, ENAMETOOLONG, paths[k]);
    }
    const int error = file::LockFile(g_lockPaths[k], &g_locks[k]);
    if (error == 0) continue;
    g_locks[k] = file::kNoHandle;
    if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT ||
        error == ENOTDIR) {
      *all = false;
      continue;
    }
    ReleaseLocks(true);
    if (error == EWOULDBLOCK) return NoteStoreFailure(StoreProblem::kInUse, error, paths[k]);
    if (error == file::kNotRegularFile) {
      return NoteStoreFailure(StoreProblem::kNotRegular, 0, g_lockPaths[k]);
    }
    return NoteStoreFailure(StoreProblem::kUnreadable, error, g_lockPaths[k]);
  }
  return true;
}

bool SameFolder(const char* a, const char* b) {
  const char* endA = std::strrchr(a, '/');
  const char* endB = std::strrchr(b, '/');
  const size_t lengthA = endA == nullptr ? 0 : static_cast<size_t>(endA - a);
  const size_t lengthB = endB == nullptr ? 0 : static_cast<size_t>(endB - b);
  return lengthA == lengthB && std::strncmp(a, b, lengthA) == 0;
}

bool AnyTemp(const char* path) {
  bool any = false;
  ForEachStoreTemp(path, [](const char*, void* found) { *static_cast<bool*>(found) = true; },
                   &any);
  return any;
}

// Reads a temporary file as a store of no path; a damaged or unreadable one
// is no candidate.
struct Candidate {
  bool (*valid)(const TemplateDb* temp, const TemplateDb* fine);
  const TemplateDb* fine;
  char path[kStoreSidePathSize];
  bool found;
};

void Consider(const char* tempPath, void* context) {
  auto* candidate = static_cast<Candidate*>(context);
  if (candidate->found) return;
  TemplateDb temp = {};
  if (ReadStoreFile(tempPath, &temp.count, &temp.data, &temp.dataSize) != StoreReadResult::kRead) {
    return;
  }
  if (candidate->valid(&temp, candidate->fine)) {
    std::strncpy(candidate->path, tempPath, sizeof candidate->path - 1);
    candidate->path[sizeof candidate->path - 1] = '\0';
    candidate->found = true;
  }
  Release(temp.data);
}

// Finishes a save that replaced the fine file and not yet the ink file.
// True when it did; the coarse and ink stores must then be read again.
bool FinishInterruptedSave(const char* const (&paths)[3], const TemplateDb* fine) {
  if (AnyTemp(paths[kFine]) || !FineStoreValid(fine)) return false;
  Candidate ink = {[](const TemplateDb* temp, const TemplateDb* f) {
                     return InkStoreValid(temp) && StorePairValid(f, temp);
                   },
                   fine, {}, false};
  ForEachStoreTemp(paths[kInk], Consider, &ink);
  if (!ink.found) return false;
  Candidate coarse = {[](const TemplateDb* temp, const TemplateDb*) {
                        return CoarseStoreValid(temp);
                      },
                      nullptr, {}, false};
  ForEachStoreTemp(paths[kCoarse], Consider, &coarse);
  // The ink file goes last: until it is in place, this can be done again.
  if (coarse.found && file::ReplaceFile(coarse.path, paths[kCoarse]) != 0) return false;
  if (file::ReplaceFile(ink.path, paths[kInk]) != 0) return false;
  file::SyncFolderOf(paths[kInk]);
  return true;
}

void RemoveTemps(const char* const (&paths)[3]) {
  // The fine store's temporary files go last: while one exists, the others
  // are never taken for the rest of a save.
  RemoveStoreTemps(paths[kInk]);
  RemoveStoreTemps(paths[kCoarse]);
  RemoveStoreTemps(paths[kFine]);
}

bool CheckStores(const StoreSet& set) {
  if (!FineStoreValid(set.fine)) {
    return NoteStoreFailure(StoreProblem::kDamaged, 0, set.fine->path);
  }
  if (!CoarseStoreValid(set.coarse)) {
    return NoteStoreFailure(StoreProblem::kDamaged, 0, set.coarse->path);
  }
  if (!InkStoreValid(set.ink)) return NoteStoreFailure(StoreProblem::kDamaged, 0, set.ink->path);
  if (!StorePairValid(set.fine, set.ink)) {
    return NoteStoreFailure(StoreProblem::kOutOfStep, 0, set.fine->path);
  }
  return true;
}

// Flushes the folder of each store that is marked (once per folder when
// they share one, which is the usual case).
bool SyncFolders(TemplateDb* const (&stores)[3], const bool (&marked)[3]) {
  for (int k = 0; k < 3; ++k) {
    if (!marked[k] || stores[k] == nullptr) continue;
    bool done = false;
    for (int j = 0; j < k; ++j) {
      done = done || (marked[j] && stores[j] != nullptr &&
                      SameFolder(stores[j]->path, stores[k]->path));
    }
    if (!done && !SyncStoreFolder(stores[k]->path)) return false;
  }
  return true;
}

}  // namespace

bool OpenStoreSet(const char* finePath, const char* coarsePath, const char* inkPath,
                  StoreSet* set) {
  *set = StoreSet();
  const char* const paths[3] = {finePath, coarsePath, inkPath};
  for (const char* path : paths) {
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(kStorePathSize)) {
      return NoteStoreFailure(StoreProblem::kBadPath, 0, path);
    }
  }
  bool locked = false;
  if (!TakeLocks(paths, &locked)) return false;
  set->fine = OpenStore(finePath);
  set->coarse = OpenStore(coarsePath);
  set->ink = OpenStore(inkPath);
  bool ok = set->fine != nullptr && set->coarse != nullptr && set->ink != nullptr;
  // Only the holder of every lock may finish or clean up after a save.
  if (ok && locked) {
    if (FinishInterruptedSave(paths, set->fine)) {
      CloseStore(set->coarse);
      CloseStore(set->ink);
      set->coarse = OpenStore(coarsePath);
      set->ink = OpenStore(inkPath);
      ok = set->coarse != nullptr && set->ink != nullptr;
    }
    if (ok) RemoveTemps(paths);
  }
  if (ok && CheckStores(*set)) return true;
  CloseStoreSet(set, true);
  return false;
}

SaveResult SaveStoreSet(const StoreSet& set) {
  // Written in this order, the fine store's first; replaced fine, coarse, ink.
  TemplateDb* const written[3] = {set.fine, set.ink, set.coarse};
  StoreTemp temps[3];
  bool pending[3] = {false, false, false};
  auto discard = [&]() {
    for (int k = 2; k >= 0; --k) {
      if (pending[k]) DiscardStoreTemp(temps[k]);
    }
  };
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    TemplateDb* store = written[k];
    if (store == nullptr || store->modified == 0) continue;
    if (!WriteStoreTemp(store->path, store->count, store->data, store->dataSize, &temps[k])) {
      if (testing::SaveStopped()) return SaveResult::kStopped;
      discard();
      return SaveResult::kFailed;
    }
    pending[k] = any = true;
  }
  if (!any) return SaveResult::kSaved;
  if (!SyncFolders(written, pending)) {
    if (testing::SaveStopped()) return SaveResult::kStopped;
    discard();
    return SaveResult::kFailed;
  }
  const int order[3] = {0, 2, 1};  // fine, coarse, ink
  bool replacedAny = false;
  for (int k : order) {
    if (!pending[k]) continue;
    if (!CommitStoreTemp(temps[k], written[k]->path)) {
      if (testing::SaveStopped()) return SaveResult::kStopped;
      // Before the first replacement nothing has changed on disk. After it,
      // the temporary files left finish this save at the next open.
      if (!replacedAny) discard();
      return SaveResult::kFailed;
    }
    pending[k] = false;
    replacedAny = true;
    written[k]->modified = 0;
  }
  const bool replaced[3] = {true, true, true};
  if (!SyncFolders(written, replaced)) {
    return testing::SaveStopped() ? SaveResult::kStopped : SaveResult::kFailed;
  }
  // Temporary files kept by an earlier failed replacement are stale now.
  const char* const paths[3] = {set.fine->path, set.coarse->path, set.ink->path};
  RemoveTemps(paths);
  return SaveResult::kSaved;
}

void CloseStoreSet(StoreSet* set, bool removeLocks) {
  TemplateDb* const stores[3] = {set->fine, set->coarse, set->ink};
  for (TemplateDb* store : stores) {
    if (store == nullptr) continue;
    store->modified = 0;  // released without saving
    store->table = nullptr;
    CloseStore(store);
  }
  *set = StoreSet();
  ReleaseLocks(removeLocks);
}

}  // namespace orvo
