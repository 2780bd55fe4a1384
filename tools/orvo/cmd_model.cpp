// orvo model info: validates a model file and summarizes it.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/model_summary.h"
#include "orvo/cli_util.h"

namespace orvo::cli {
namespace {

// Loads the model through a session purely as the validity test, then reads the raw bytes
// separately, because the summary is computed from the file image. Failure of either step prints
// its error and gives kExitIo.
int RunModelInfo(const std::string& path) {
  const char* kName = "model info";
  tools::Session session;
  std::string error;
  if (!session.LoadModel(path, &error)) {
    Error(kName, error);
    return kExitIo;
  }
  std::vector<uint8_t> image;
  if (!tools::ReadModelBytes(path, &image, &error)) {
    Error(kName, error);
    return kExitIo;
  }
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  std::printf("model %s: %ju bytes, loads\n%s", path.c_str(), size,
              tools::FormatModelSummary(tools::SummarizeModel(image)).c_str());
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace

void AddModelCommand(CLI::App& app, int& exitCode) {
  // Outlives this function through the callback's copy, since the path is filled in only when the
  // command line is parsed.
  auto path = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("model", "Inspect model files");
  // Plain `model` without a subcommand is a usage error, so the parent needs no callback of its
  // own.
  cmd->require_subcommand(1);
  CLI::App* info = cmd->add_subcommand(
      "info", "Validate a model file and summarize it: classes with coarse templates per "
              "group, fine prototypes per class, bytes used of the fine area");
  info->add_option("file", *path, "model file")->required();
  info->footer(std::string("A model that does not load gives exit code 3.\n") + ExitCodesHelp());
  info->callback([path, &exitCode] { exitCode = RunModelInfo(*path); });
}

}  // namespace orvo::cli
