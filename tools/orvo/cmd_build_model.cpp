// orvo build-model (placeholder until the command is built).
#include <cstdio>

#include "orvo/commands.h"

namespace orvo::cli {

void AddBuildModelCommand(CLI::App& app, int& exitCode) {
  app.add_subcommand("build-model", "(not built yet)")->callback([&exitCode] {
    std::fprintf(stderr, "orvo build-model: not built yet\n");
    exitCode = kExitUsage;
  });
}

}  // namespace orvo::cli
