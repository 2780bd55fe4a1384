// orvo synth (placeholder until the command is built).
#include <cstdio>

#include "orvo/commands.h"

namespace orvo::cli {

void AddSynthCommand(CLI::App& app, int& exitCode) {
  app.add_subcommand("synth", "(not built yet)")->callback([&exitCode] {
    std::fprintf(stderr, "orvo synth: not built yet\n");
    exitCode = kExitUsage;
  });
}

}  // namespace orvo::cli
