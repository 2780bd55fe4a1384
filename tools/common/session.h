// What the orvo subcommands share around the library: finding and loading the
// model, and opening one user's stores in a folder. The library keeps one
// model and one set of user stores per process; a Session loads them and
// releases them when it goes out of scope.
//
// A user folder holds three store files with fixed names:
//   fine.db    the stored samples' segment records
//   coarse.db  the coarse records of samples the coarse stage missed
//   ink.db     the stored samples' ink, as taught
#ifndef ORVO_TOOLS_COMMON_SESSION_H
#define ORVO_TOOLS_COMMON_SESSION_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvo.h"

namespace orvo::tools {

inline constexpr const char* kFineStoreName = "fine.db";
inline constexpr const char* kCoarseStoreName = "coarse.db";
inline constexpr const char* kInkStoreName = "ink.db";

// Reads the model file at `path` for checking: a regular file of at least
// the layout's size, of which only the layout's bytes are read. On failure
// `error` says why.
bool ReadModelBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// The path of one store file inside a user folder.
std::string StorePath(const std::string& folder, const char* name);

// What the library noted about its last failure to open or save the stores
// of `folder`, as a sentence part naming the file and the system's reason.
std::string StoreFailureText(const std::string& folder);

// How long opening a user folder waits while another process has it open.
inline constexpr std::chrono::seconds kUserFolderWait{5};

// One stored sample as the library hands it back.
struct StoredSample {
  uint16_t code = 0;
  std::vector<OrvoInkPoint> ink;  // end marker included
};

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Closes adaptation (saving) if still open, then releases the model.
  ~Session();

  // Loads the model at `path`. On failure `error` says why.
  bool LoadModel(const std::string& path, std::string* error);

  // Opens the stores of `folder`. With `create`, a missing folder is made;
  // without it, a missing folder is an error. While another process has the
  // stores open, waits up to kUserFolderWait for it. Needs a loaded model.
  bool OpenUser(const std::string& folder, bool create, std::string* error);

  // Saves the modified stores and closes them. False (with `error`) when a
  // save failed.
  bool CloseUser(std::string* error);

  bool userOpen() const { return userOpen_; }

  // The stored samples (needs open stores).
  int SampleCount() const;
  std::optional<StoredSample> Sample(int index) const;

 private:
  bool modelLoaded_ = false;
  bool userOpen_ = false;
  std::string folder_;
};

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_SESSION_H
