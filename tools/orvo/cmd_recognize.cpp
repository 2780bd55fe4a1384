// orvo recognize (placeholder until the command is built).
#include <cstdio>

#include "orvo/commands.h"

namespace orvo::cli {

void AddRecognizeCommand(CLI::App& app, int& exitCode) {
  app.add_subcommand("recognize", "(not built yet)")->callback([&exitCode] {
    std::fprintf(stderr, "orvo recognize: not built yet\n");
    exitCode = kExitUsage;
  });
}

}  // namespace orvo::cli
