// The subcommands of the orvo tool. Each Add*Command function adds one
// subcommand to the app; when that subcommand is chosen, its callback does
// the work and stores the process exit code in `exitCode`.
//
// Exit codes shared by every subcommand:
//   0  success
//   1  the work ran but some input was bad (a malformed record, an unknown
//      character); the rest was still processed
//   2  usage error (bad option or argument; CLI11 reports it)
//   3  a file could not be read or written, or the model did not load
#ifndef ORVO_TOOLS_ORVO_COMMANDS_H
#define ORVO_TOOLS_ORVO_COMMANDS_H

#include <CLI/CLI.hpp>

namespace orvo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitIo = 3;

void AddRecognizeCommand(CLI::App& app, int& exitCode);
void AddTeachCommand(CLI::App& app, int& exitCode);
void AddSamplesCommand(CLI::App& app, int& exitCode);
void AddModelCommand(CLI::App& app, int& exitCode);
void AddRenderCommand(CLI::App& app, int& exitCode);
void AddSynthCommand(CLI::App& app, int& exitCode);
void AddBuildModelCommand(CLI::App& app, int& exitCode);
void AddEvalCommand(CLI::App& app, int& exitCode);

}  // namespace orvo::cli

#endif  // ORVO_TOOLS_ORVO_COMMANDS_H
