// orvo: recognize, teach, inspect, synthesize, build and evaluate.
#include <CLI/CLI.hpp>

#include "common/version.h"
#include "orvo/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"orvo - handwritten character recognition"};
  app.set_version_flag("--version", std::string("orvo ") + orvo::tools::ToolVersion());
  app.require_subcommand(1);
  // The subcommand callbacks hold a reference to this variable, so it is declared ahead of them
  // and lives through the parse.
  int exitCode = orvo::cli::kExitOk;
  orvo::cli::AddRecognizeCommand(app, exitCode);
  orvo::cli::AddTeachCommand(app, exitCode);
  orvo::cli::AddSamplesCommand(app, exitCode);
  orvo::cli::AddModelCommand(app, exitCode);
  orvo::cli::AddRenderCommand(app, exitCode);
  orvo::cli::AddSynthCommand(app, exitCode);
  orvo::cli::AddBuildModelCommand(app, exitCode);
  orvo::cli::AddEvalCommand(app, exitCode);
  try {
    // Parsing also runs the chosen subcommand's callback, so all the work happens inside this
    // call.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests arrive here as well, with code 0. CLI11's various error codes are
    // all folded into kExitUsage.
    const int code = app.exit(e);
    return code == 0 ? 0 : orvo::cli::kExitUsage;
  }
  return exitCode;
}
