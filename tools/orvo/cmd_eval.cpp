// orvo eval (placeholder until the command is built).
#include <cstdio>

#include "orvo/commands.h"

namespace orvo::cli {

void AddEvalCommand(CLI::App& app, int& exitCode) {
  app.add_subcommand("eval", "(not built yet)")->callback([&exitCode] {
    std::fprintf(stderr, "orvo eval: not built yet\n");
    exitCode = kExitUsage;
  });
}

}  // namespace orvo::cli
