/*
 * Wraps the library's process-wide model and user stores in a Session that opens them in order and
 * releases them in reverse. LoadModel checks the file's bytes before the library loads it,
 * OpenUser then opens the three stores of a folder, and CloseUser saves them. The flags
 * modelLoaded_ and userOpen_ record what has succeeded, so the destructor undoes just that.
 * Failures come back as text, with StoreFailureText wording the library's last store failure.
 */
#include "common/session.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "adapt/store_failure.h"
#include "core/model_image.h"
#include "core/model_layout.h"

namespace orvo::tools {

std::string StorePath(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}

std::string StoreFailureText(const std::string& folder) {
  const StoreFailure& failure = LastStoreFailure();
  const std::string path = failure.path;
  // An error number of 0 means there is no system reason to quote; the kUnwritable case then also
  // drops the colon.
  const std::string reason = failure.error != 0 ? std::strerror(failure.error) : "";
  switch (failure.problem) {
    case StoreProblem::kInUse:
      return "the folder is in use: another process has its stores open (" + path +
             " is locked); try again when it has finished";
    case StoreProblem::kUnreadable:
      return "cannot read " + path + ": " + reason;
    case StoreProblem::kNotRegular:
      return path + " is not a regular file";
    case StoreProblem::kDamaged:
      return path + " is damaged: its size or records do not follow the store layout";
    case StoreProblem::kOutOfStep:
      return StorePath(folder, kFineStoreName) + " and " + StorePath(folder, kInkStoreName) +
             " describe different samples";
    case StoreProblem::kBadPath:
      return "a store path is longer than 511 bytes";
    case StoreProblem::kNoMemory:
      return "out of memory";
    case StoreProblem::kUnwritable:
      return "cannot write " + path + (reason.empty() ? "" : ": " + reason);
    case StoreProblem::kNone:
      break;
  }
  // Reached for kNone, when no particular file is to blame, so all three names are listed.
  return std::string("a store file (") + kFineStoreName + ", " + kCoarseStoreName + ", " +
         kInkStoreName + ") could not be used";
}

Session::~Session() {
  // The stores are closed while the model is still loaded. A save error is dropped here, so
  // callers that need to know about it must call CloseUser themselves.
  if (userOpen_) {
    std::string ignored;
    CloseUser(&ignored);
  }
  if (modelLoaded_) OrvoExitCharacterRecognition();
}

bool ReadModelBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // Only a regular file: a FIFO would wait for a writer, a device never ends.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec) {
    *error = "model " + path + ": cannot open: " + ec.message();
    return false;
  }
  // status() follows symbolic links, so a link to a regular file is accepted.
  if (!std::filesystem::is_regular_file(status)) {
    *error = "model " + path + ": not a regular file";
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    *error = "model " + path + ": cannot open: " + ec.message();
    return false;
  }
  // Only a lower bound: a longer file passes, and its extra bytes are ignored.
  if (size < static_cast<uintmax_t>(kModelImageSize)) {
    *error = "model " + path + ": " + std::to_string(size) +
             " bytes, too short for a model (at least " + std::to_string(kModelImageSize) + ")";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "model " + path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  // The layout's bytes and no more: what follows is never used.
  bytes->assign(static_cast<size_t>(kModelImageSize), 0);
  // The read can still come up short if the file shrank after its size was taken.
  if (!in.read(reinterpret_cast<char*>(bytes->data()), kModelImageSize)) {
    *error = "model " + path + ": cannot read";
    return false;
  }
  return true;
}

bool Session::LoadModel(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadModelBytes(path, &bytes, error)) return false;
  // The bytes serve only this check and are then discarded; the library is given the path and
  // loads the file itself.
  if (!ValidateModelImage(bytes.data(), static_cast<int64_t>(bytes.size()))) {
    *error = "model " + path +
             ": does not follow the model layout (class offsets, fine or coarse records)";
    return false;
  }
  if (OrvoInitCharacterRecognition(path.c_str(), kModelFile) != 1) {
    *error = "model " + path + ": the library refused to load it";
    return false;
  }
  modelLoaded_ = true;
  return true;
}

namespace {

// The longest store path the library takes.
constexpr size_t kMaxStorePathBytes = 511;

// Creates `folder` and its missing parents; returns the folders it made,
// deepest first, so that a refusal can take them back.
std::vector<std::filesystem::path> CreateFolders(const std::filesystem::path& folder,
                                                 std::error_code& ec) {
  // Climbs from the folder towards the root until something exists. For a/b/c with only a present,
  // `made` is a/b/c, a/b. A relative path ends at the empty path, and an absolute one at the root,
  // which is its own parent.
  std::vector<std::filesystem::path> made;
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec);
       p = p.parent_path()) {
    made.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::filesystem::create_directories(folder, ec);
  return made;
}

void RemoveFolders(const std::vector<std::filesystem::path>& made) {
  std::error_code ignored;
  // Relies on the deepest-first order, as a parent becomes empty only once its child is gone. A
  // folder that has gained other content stays, and the failure is ignored.
  for (const std::filesystem::path& p : made) std::filesystem::remove(p, ignored);  // only if empty
}

}  // namespace

// Either ends with the stores open and userOpen_ set, or returns false after trying to remove the
// folders it made itself; a folder that was there before is never removed.
bool Session::OpenUser(const std::string& folder, bool create, std::string* error) {
  const std::string fine = StorePath(folder, kFineStoreName);
  const std::string coarse = StorePath(folder, kCoarseStoreName);
  const std::string ink = StorePath(folder, kInkStoreName);
  // Refused before anything is created.
  for (const std::string* path : {&fine, &coarse, &ink})
    if (path->size() > kMaxStorePathBytes) {
      *error = "user folder path too long: the store file " + *path + " is " +
               std::to_string(path->size()) + " bytes, more than " +
               std::to_string(kMaxStorePathBytes);
      return false;
    }
  std::error_code ec;
  std::vector<std::filesystem::path> made;
  if (!std::filesystem::is_directory(folder, ec)) {
    if (!create) {
      *error = "user folder " + folder + " does not exist";
      return false;
    }
    made = CreateFolders(folder, ec);
    // Creation may have failed halfway, so the parents already made are taken back too.
    if (ec) {
      RemoveFolders(made);
      *error = "cannot create user folder " + folder + ": " + ec.message();
      return false;
    }
  }
  // Another process that has the stores open holds their locks: wait a
  // little for it to finish, then give up.
  const auto deadline = std::chrono::steady_clock::now() + kUserFolderWait;
  while (OrvoInitAdaptation(fine.c_str(), coarse.c_str(), ink.c_str()) != 1) {
    // Only a lock held elsewhere is worth retrying, every 20 ms until the deadline. Other
    // problems, such as a damaged file, end the loop at once.
    if (LastStoreFailure().problem == StoreProblem::kInUse &&
        std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    RemoveFolders(made);
    *error = "cannot open the user stores in " + folder + ": " + StoreFailureText(folder);
    return false;
  }
  userOpen_ = true;
  // Kept for CloseUser, which names the folder in its error text.
  folder_ = folder;
  return true;
}

bool Session::CloseUser(std::string* error) {
  // Closing when nothing is open counts as success, so a second call does no harm.
  if (!userOpen_) return true;
  if (OrvoExitAdaptation() != 1) {
    *error = "could not save the user stores in " + folder_ + ": " + StoreFailureText(folder_) +
             "; the stores on disk are as they were before this run";
    // Nothing more can be done; close without saving rather than keep them
    // open past the model's release.
    userOpen_ = false;
    return false;
  }
  userOpen_ = false;
  return true;
}

int Session::SampleCount() const { return OrvoGetAdaptationCharacterNumber(); }

// Asks for the length first, so that the buffer is big enough before the library fills it; a
// length of 0 or less gives nullopt.
std::optional<StoredSample> Session::Sample(int index) const {
  const int words = OrvoGetAdaptationCharacterBufferLength(index);
  if (words <= 0) return std::nullopt;
  std::vector<int16_t> buffer(static_cast<size_t>(words) + 1, 0);
  StoredSample sample;
  sample.code = static_cast<uint16_t>(OrvoGetAdaptationCharacter(index, buffer.data()));
  // Words are x, y pairs. An odd last word is left out: 7 words give 3 points.
  for (int i = 0; i + 1 < words; i += 2) sample.ink.push_back({buffer[i], buffer[i + 1]});
  // The end marker is added only if the stored ink lacks it, so the result is always terminated,
  // exactly as StoredSample promises.
  if (sample.ink.empty() || sample.ink.back().x != -1 || sample.ink.back().y != -1)
    sample.ink.push_back({-1, -1});
  return sample;
}

}  // namespace orvo::tools
