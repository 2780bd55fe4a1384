// Running the built orvo program as a user would, and the files its tests
// need: a scratch folder, a small model composed in memory, ink files.
#ifndef ORVO_TESTS_TOOLS_CLI_HARNESS_H
#define ORVO_TESTS_TOOLS_CLI_HARNESS_H

#include <string>
#include <vector>

#include "common/ink.h"

namespace orvo::test {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A folder under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs `orvo` with the arguments (each quoted for the shell), optionally
// feeding `input` on standard input and setting environment assignments
// ("NAME=value") for the run.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {});

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// A few plain inks in screen units: 十, 口 and 人.
tools::Ink CrossInk();
tools::Ink SquareInk();
tools::Ink PersonInk();

// A model in which every ink has 十 and 口 among its coarse candidates (zero
// projection, their templates at distance 0) and 十 has one fine prototype:
// the segments of CrossInk. Written to `path`.
void WriteTestModel(const std::string& path);

}  // namespace orvo::test

#endif  // ORVO_TESTS_TOOLS_CLI_HARNESS_H
