// The three user stores of one adaptation as one set on disk: a lock on each
// file while the set is open, so that no other process opens it at the same
// time; a save that replaces the files as one unit; and an open that
// finishes a save that was interrupted.
//
// A save writes and flushes the temporary files of every modified store,
// the fine store's first, flushes the folder, then replaces the fine, the
// coarse and last the ink file, and flushes the folder again. While the fine
// store's temporary file exists no file has been replaced yet; once it is
// gone, the ink store's temporary file (if still there) holds the ink file
// that belongs to the fine file on disk. An open therefore finishes the
// save when no fine temporary file is left and a complete ink temporary file
// agrees with the fine file: it puts the coarse and then the ink temporary
// file in place. Otherwise temporary files are left over from a save that
// replaced nothing, or everything, and are removed. So wherever a save is
// interrupted, the files open with the old content or the new.
#ifndef ORVO_ADAPT_STORE_SET_H
#define ORVO_ADAPT_STORE_SET_H

#include "core/template_db.h"

namespace orvo {

struct StoreSet {
  TemplateDb* fine = nullptr;
  TemplateDb* coarse = nullptr;
  TemplateDb* ink = nullptr;
};

// Locks the three files (fine, coarse, ink paths), finishes an interrupted
// save, opens the stores and checks them, each alone and the fine and ink
// stores together. On failure nothing stays open or locked, the reason is
// noted (store_failure.h) and `set` is empty. A folder where no lock file
// can be made (read-only, or missing) is opened without locks: nothing can
// be saved there either.
bool OpenStoreSet(const char* finePath, const char* coarsePath, const char* inkPath,
                  StoreSet* set);

enum class SaveResult {
  kSaved,    // nothing is left unsaved
  kFailed,   // noted; the stores still modified are those not saved
  kStopped,  // a test stopped the save (store_io.h): leave everything as it is
};

// Saves the modified stores of the set as one unit (see above). Clears
// `modified` of each store whose file was replaced.
SaveResult SaveStoreSet(const StoreSet& set);

// Releases the stores without saving, and the locks; `removeLocks` removes
// the lock files, as a clean close does.
void CloseStoreSet(StoreSet* set, bool removeLocks);

}  // namespace orvo

#endif  // ORVO_ADAPT_STORE_SET_H
