/*
 * Works out where the program's data lies by starting from the running executable and testing a
 * few folders on disk. ProgramDir is the root of it: InstalledDataDir and CheckoutDir each step
 * from it to one folder, and return nullopt unless they find proof on disk. The remaining
 * functions try the installed folder first, then the checkout. Nothing is cached, so each call
 * looks at the disk again.
 */
#include "common/locations.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

// Set by the build, both relative: ORVO_DATA_FROM_BIN leads from the
// installed program's folder to the installed data folder, and
// ORVO_CHECKOUT_FROM_BUILD from the build folder to the source checkout.
#ifndef ORVO_DATA_FROM_BIN
#define ORVO_DATA_FROM_BIN "../share/orvo"
#endif
#ifndef ORVO_CHECKOUT_FROM_BUILD
#define ORVO_CHECKOUT_FROM_BUILD ".."
#endif

namespace orvo::tools {
namespace {

namespace fs = std::filesystem;

// The error_code overloads keep a failed lookup, such as a folder without search permission, from
// throwing; it simply counts as not found.
bool Exists(const fs::path& p, bool directory) {
  std::error_code ec;
  return directory ? fs::is_directory(p, ec) : fs::is_regular_file(p, ec);
}

std::string Normal(const fs::path& p) { return p.lexically_normal().string(); }

}  // namespace

std::optional<std::string> ProgramDir() {
  std::error_code ec;
  // On Linux this link names the running executable itself, so neither the working directory nor
  // PATH affects the result.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path().string();
}

std::optional<std::string> InstalledDataDir() {
  const std::optional<std::string> bin = ProgramDir();
  if (!bin) return std::nullopt;
  // With the default, /opt/x/bin gives /opt/x/bin/../share/orvo, which Normal later shortens to
  // /opt/x/share/orvo.
  const fs::path dir = fs::path(*bin) / ORVO_DATA_FROM_BIN;
  if (!Exists(dir, true)) return std::nullopt;
  return Normal(dir);
}

std::optional<std::string> CheckoutDir() {
  const std::optional<std::string> bin = ProgramDir();
  if (!bin) return std::nullopt;
  // The program must sit exactly one folder below the build folder: for build/tools, build is the
  // folder tested for CMakeCache.txt.
  const fs::path build = fs::path(*bin).parent_path();
  if (!Exists(build / "CMakeCache.txt", false)) return std::nullopt;
  const fs::path checkout = build / ORVO_CHECKOUT_FROM_BUILD;
  if (!Exists(checkout / "include" / "orvo.h", false)) return std::nullopt;
  return Normal(checkout);
}

std::vector<ModelCandidate> ModelCandidates() {
  const char* env = std::getenv("ORVO_MODEL");
  // Taken without a check that the file exists, so DefaultModelPath returns a mistyped path as it
  // is and does not fall back to another model.
  if (env != nullptr && *env != '\0') return {{env, "$ORVO_MODEL"}};
  std::vector<ModelCandidate> out;
  if (const auto data = InstalledDataDir()) out.push_back({Normal(fs::path(*data) / "default.orvo"), "installed"});
  if (const auto checkout = CheckoutDir())
    out.push_back({Normal(fs::path(*checkout) / "models" / "default.orvo"), "checkout"});
  return out;
}

std::string DefaultModelPath() {
  const std::vector<ModelCandidate> candidates = ModelCandidates();
  for (const ModelCandidate& c : candidates)
    if (Exists(c.path, false)) return c.path;
  if (!candidates.empty()) return candidates.front().path;
  const std::optional<std::string> bin = ProgramDir();
  return Normal(fs::path(bin ? *bin : ".") / ORVO_DATA_FROM_BIN / "default.orvo");
}

std::string RepoDataDir() {
  // A data folder without symbols.txt is passed over in favour of the checkout, whose own data
  // folder is returned untested.
  if (const auto data = InstalledDataDir())
    if (Exists(fs::path(*data) / "data" / "symbols.txt", false)) return Normal(fs::path(*data) / "data");
  if (const auto checkout = CheckoutDir()) return Normal(fs::path(*checkout) / "data");
  return "data";
}

std::string DerivedSkeletonDir() {
  if (const auto data = InstalledDataDir())
    if (Exists(fs::path(*data) / "skeletons", true)) return Normal(fs::path(*data) / "skeletons");
  if (const auto checkout = CheckoutDir()) return Normal(fs::path(*checkout) / "tools" / "skeletons");
  return "tools/skeletons";
}

std::string CheckoutStrokeDataDir() {
  const std::optional<std::string> checkout = CheckoutDir();
  if (!checkout) return "";
  return Normal(fs::path(*checkout) / ".cache" / "data" / "node_modules" / "hanzi-writer-data");
}

}  // namespace orvo::tools
