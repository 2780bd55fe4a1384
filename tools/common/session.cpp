#include "common/session.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/model_image.h"
#include "core/model_layout.h"

namespace orvo::tools {

std::string StorePath(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}

Session::~Session() {
  if (userOpen_) {
    std::string ignored;
    CloseUser(&ignored);
  }
  if (modelLoaded_) OrvoExitCharacterRecognition();
}

bool Session::LoadModel(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "model " + path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "model " + path + ": cannot read";
    return false;
  }
  if (bytes.size() < static_cast<size_t>(kModelImageSize)) {
    *error = "model " + path + ": " + std::to_string(bytes.size()) +
             " bytes, too short for a model (at least " + std::to_string(kModelImageSize) + ")";
    return false;
  }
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
  for (const std::filesystem::path& p : made) std::filesystem::remove(p, ignored);  // only if empty
}

}  // namespace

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
    if (ec) {
      RemoveFolders(made);
      *error = "cannot create user folder " + folder + ": " + ec.message();
      return false;
    }
  }
  if (OrvoInitAdaptation(fine.c_str(), coarse.c_str(), ink.c_str()) != 1) {
    RemoveFolders(made);
    *error = "cannot open the user stores in " + folder + " (" + kFineStoreName + ", " +
             kCoarseStoreName + ", " + kInkStoreName +
             "): a file is damaged, unreadable or the path is too long";
    return false;
  }
  userOpen_ = true;
  folder_ = folder;
  return true;
}

bool Session::CloseUser(std::string* error) {
  if (!userOpen_) return true;
  if (OrvoExitAdaptation() != 1) {
    *error = "could not save the user stores in " + folder_;
    // Nothing more can be done; close without saving rather than keep them
    // open past the model's release.
    userOpen_ = false;
    return false;
  }
  userOpen_ = false;
  return true;
}

int Session::SampleCount() const { return OrvoGetAdaptationCharacterNumber(); }

std::optional<StoredSample> Session::Sample(int index) const {
  const int words = OrvoGetAdaptationCharacterBufferLength(index);
  if (words <= 0) return std::nullopt;
  std::vector<int16_t> buffer(static_cast<size_t>(words) + 1, 0);
  StoredSample sample;
  sample.code = static_cast<uint16_t>(OrvoGetAdaptationCharacter(index, buffer.data()));
  for (int i = 0; i + 1 < words; i += 2) sample.ink.push_back({buffer[i], buffer[i + 1]});
  if (sample.ink.empty() || sample.ink.back().x != -1 || sample.ink.back().y != -1)
    sample.ink.push_back({-1, -1});
  return sample;
}

}  // namespace orvo::tools
