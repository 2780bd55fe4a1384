// Why the last opening or saving of the user stores failed: the problem, the
// file, and the system's reason. The exports report only 0; a program built
// with the library's sources (the orvo tool) reads this to say which file
// failed and why.
#ifndef ORVO_ADAPT_STORE_FAILURE_H
#define ORVO_ADAPT_STORE_FAILURE_H

#include "core/template_db.h"

namespace orvo {

enum class StoreProblem {
  kNone,
  kInUse,       // another process (or another open) holds the stores' lock
  kUnreadable,  // the file exists but cannot be read; `error` says why
  kNotRegular,  // a folder, FIFO, device or socket where a file belongs
  kDamaged,     // the file's size or records do not follow its layout
  kOutOfStep,   // the fine and ink files describe different samples
  kBadPath,     // no path, or longer than 511 bytes
  kNoMemory,
  kUnwritable,  // a save failed; `error` says why
};

struct StoreFailure {
  StoreProblem problem = StoreProblem::kNone;
  int error = 0;                 // errno value, 0 when the system gave none
  char path[kStorePathSize + 16] = {};  // the store file (or its lock or temporary file)
};

// The first failure noted since the last ClearStoreFailure.
const StoreFailure& LastStoreFailure();
void ClearStoreFailure();
// Notes a failure unless one is already noted. Returns false, for use in
// failure paths.
bool NoteStoreFailure(StoreProblem problem, int error, const char* path);

}  // namespace orvo

#endif  // ORVO_ADAPT_STORE_FAILURE_H
