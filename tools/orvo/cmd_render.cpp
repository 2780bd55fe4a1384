// orvo render (placeholder until the command is built).
#include <cstdio>

#include "orvo/commands.h"

namespace orvo::cli {

void AddRenderCommand(CLI::App& app, int& exitCode) {
  app.add_subcommand("render", "(not built yet)")->callback([&exitCode] {
    std::fprintf(stderr, "orvo render: not built yet\n");
    exitCode = kExitUsage;
  });
}

}  // namespace orvo::cli
