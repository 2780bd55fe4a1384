// orvo teach (placeholder until the command is built).
#include <cstdio>

#include "orvo/commands.h"

namespace orvo::cli {

void AddTeachCommand(CLI::App& app, int& exitCode) {
  app.add_subcommand("teach", "(not built yet)")->callback([&exitCode] {
    std::fprintf(stderr, "orvo teach: not built yet\n");
    exitCode = kExitUsage;
  });
}

}  // namespace orvo::cli
