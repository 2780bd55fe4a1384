// Pieces the orvo subcommands share: help texts, the --model and --user
// options, and reporting ink problems on stderr with the right exit code.
#ifndef ORVO_TOOLS_ORVO_CLI_UTIL_H
#define ORVO_TOOLS_ORVO_CLI_UTIL_H

#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "common/gbk.h"
#include "common/ink_io.h"
#include "common/locations.h"
#include "common/session.h"
#include "orvo/commands.h"

namespace orvo::cli {

inline const char* ExitCodesHelp() {
  return "Exit codes: 0 success; 1 some input was bad (reported on stderr, the rest was "
         "processed); 2 usage error; 3 a file could not be read or written, or the model "
         "did not load.";
}

inline std::string ModelHelp() {
  return "model file; without it: $ORVO_MODEL if set, else default.orvo in the installed data "
         "folder (<prefix>/share/orvo beside <prefix>/bin/orvo), else models/default.orvo of the "
         "checkout when run from its build tree (here: " +
         tools::DefaultModelPath() + ")";
}

inline std::string UserHelp() {
  return std::string("user folder holding up to three store files ") + tools::kFineStoreName +
         ", " + tools::kCoarseStoreName + " and " + tools::kInkStoreName;
}

inline const char* InkFormatsHelp() {
  return "Ink files are JSON lines {\"label\": \"X\", \"strokes\": [[[x, y], ...], ...]}, "
         "S-expressions (character (value X) (width W) (height H) (strokes ((x y) ...) ...)) "
         "one a line, the library's int16 ink words (little-endian, strokes closed by "
         "(-1, 0), each ink by (-1, -1)), CASIA .pot samples, UNIPEN files (one ink per "
         ".SEGMENT CHARACTER) or XML character collections (<character><utf8>X</utf8>"
         "<strokes><stroke><point x=\"..\" y=\"..\"/>...); the form is found from the start "
         "of each file unless --ink-format names it. Coordinates are the host's screen units, "
         "0..32767.";
}

// Adds --ink-format to a command that reads ink files.
inline void AddInkFormatOption(CLI::App* cmd, tools::InkFormat* format) {
  cmd->add_option_function<std::string>(
         "--ink-format", [format](const std::string& name) { *format = *tools::ParseInkFormat(name); },
         std::string("form of the ink files: ") + tools::kInkFormatNames +
             " (auto: found from the start of each file)")
      ->check(CLI::Validator(
          [](std::string& s) {
            return tools::ParseInkFormat(s) ? std::string() : "unknown ink format: " + s;
          },
          "FORMAT"));
}

// Prints an error message for the command on stderr.
inline void Error(const char* command, const std::string& message) {
  std::fprintf(stderr, "orvo %s: %s\n", command, message.c_str());
}

// Reports the problems on stderr and returns the exit code they call for
// (kExitOk when there are none).
inline int ReportProblems(const char* command, const std::vector<tools::InkProblem>& problems) {
  int code = kExitOk;
  for (const tools::InkProblem& p : problems) {
    Error(command, p.Message());
    code = std::max(code, p.unreadable ? kExitIo : kExitBadInput);
  }
  return code;
}

// The worse of two exit codes (usage and I/O errors outrank bad input).
inline int WorseExit(int a, int b) { return std::max(a, b); }

// A character's UTF-8 text, or its hex code when it has none.
inline std::string CodeText(uint16_t code) {
  const auto text = tools::CodeToUtf8(code);
  return text ? *text : "<" + tools::CodeHex(code) + ">";
}

}  // namespace orvo::cli

#endif  // ORVO_TOOLS_ORVO_CLI_UTIL_H
