// orvo model (placeholder until the command is built).
#include <cstdio>

#include "orvo/commands.h"

namespace orvo::cli {

void AddModelCommand(CLI::App& app, int& exitCode) {
  app.add_subcommand("model", "(not built yet)")->callback([&exitCode] {
    std::fprintf(stderr, "orvo model: not built yet\n");
    exitCode = kExitUsage;
  });
}

}  // namespace orvo::cli
