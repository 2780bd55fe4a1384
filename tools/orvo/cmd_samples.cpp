// orvo samples (placeholder until the command is built).
#include <cstdio>

#include "orvo/commands.h"

namespace orvo::cli {

void AddSamplesCommand(CLI::App& app, int& exitCode) {
  app.add_subcommand("samples", "(not built yet)")->callback([&exitCode] {
    std::fprintf(stderr, "orvo samples: not built yet\n");
    exitCode = kExitUsage;
  });
}

}  // namespace orvo::cli
