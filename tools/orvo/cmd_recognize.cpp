// orvo recognize: the candidates for every ink in the given files.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/range_mask.h"
#include "common/scored_recognition.h"
#include "orvo/cli_util.h"

namespace orvo::cli {
namespace {

struct RecognizeOptions {
  std::string model;
  std::string range = "all";
  std::string user;
  int top = 10;
  std::string format = "text";
  tools::InkFormat inkFormat = tools::InkFormat::kAuto;
  std::vector<std::string> files;
};

void PrintText(const tools::ParsedInk& in, const tools::ScoredAnswer& answer, int top) {
  // File names and labels are the user's bytes: escaped, so that one ink
  // stays one line.
  std::string line = tools::EscapeControls(in.file) + ":" + std::to_string(in.line);
  if (!in.ink.label.empty()) line += " [" + tools::EscapeControls(in.ink.label) + "]";
  line += ":";
  if (answer.candidates.empty()) line += " (no candidate)";
  for (size_t k = 0; k < answer.candidates.size() && k < static_cast<size_t>(top); ++k) {
    line += "  " + CodeText(answer.candidates[k].code);
    // When the answer carries no scores they are left out here, while PrintJson writes null, so
    // that a number is never shown that was not computed.
    if (answer.scored) line += " " + std::to_string(answer.candidates[k].score);
  }
  std::printf("%s\n", line.c_str());
}

// Prints one ink as one compact JSON object on its own line, so the output can be read line by
// line.
void PrintJson(const tools::ParsedInk& in, const tools::ScoredAnswer& answer, int top) {
  nlohmann::json j;
  j["file"] = in.file;
  j["line"] = in.line;
  if (!in.ink.label.empty()) {
    j["label"] = in.ink.label;
    // The label's code as the repertoire holds it (ASCII as full-width).
    if (const auto code = tools::CharacterToCode(in.ink.label)) j["label_code"] = tools::CodeHex(*code);
  }
  // Made an array explicitly: a default json value is null, and an ink without candidates should
  // print [] instead.
  nlohmann::json candidates = nlohmann::json::array();
  for (size_t k = 0; k < answer.candidates.size() && k < static_cast<size_t>(top); ++k) {
    const tools::ScoredCandidate& c = answer.candidates[k];
    nlohmann::json cj;
    const auto text = tools::CodeToUtf8(c.code);
    // A code without a UTF-8 form keeps its place in the list with a null "char"; "code" still
    // identifies it.
    cj["char"] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    cj["code"] = tools::CodeHex(c.code);
    cj["score"] = answer.scored ? nlohmann::json(c.score) : nlohmann::json(nullptr);
    candidates.push_back(cj);
  }
  j["candidates"] = candidates;
  // The indent of -1 keeps the object on one line. File names and labels may hold bytes that are
  // not valid UTF-8, on which dump would throw by default; `replace` writes the replacement
  // character for them.
  std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// Loads the model and, if asked, the user store once, then recognizes the files in order. A model
// or store that does not open ends the run, but a problem in an ink file only worsens the exit
// code, and the remaining inks and files are still processed.
int RunRecognize(const RecognizeOptions& o) {
  const char* kName = "recognize";
  tools::Session session;
  std::string error;
  if (!session.LoadModel(o.model.empty() ? tools::DefaultModelPath() : o.model, &error)) {
    Error(kName, error);
    return kExitIo;
  }
  // Dereferenced without a test because the check on --range has already run the same parser. The
  // default does not pass through that check, so it must stay a name ParseRangeMask accepts.
  int mask = *tools::ParseRangeMask(o.range);
  if (!o.user.empty()) {
    if (!session.OpenUser(o.user, false, &error)) {
      Error(kName, error);
      return kExitIo;
    }
    // Opening the store is not enough for its samples to count; this bit in the mask asks for
    // them.
    mask |= kUseUserSamples;
  }
  // Without file arguments the list becomes a single "-", so standard input takes the same path as
  // a named file.
  const std::vector<std::string> files = o.files.empty() ? std::vector<std::string>{"-"} : o.files;
  int exitCode = kExitOk;
  for (const std::string& file : files) {
    std::vector<tools::InkProblem> problems;
    const std::vector<tools::ParsedInk> inks = tools::ReadInks(file, &problems, o.inkFormat);
    // Problems of a file are reported before its inks are printed, and WorseExit keeps a later
    // clean file from hiding an earlier failure.
    exitCode = WorseExit(exitCode, ReportProblems(kName, problems));
    for (const tools::ParsedInk& in : inks) {
      const tools::ScoredAnswer answer = tools::RecognizeWithScores(tools::ToInkWords(in.ink), mask);
      if (o.format == "json")
        PrintJson(in, answer, o.top);
      else
        PrintText(in, answer, o.top);
    }
  }
  std::fflush(stdout);
  return exitCode;
}

}  // namespace

void AddRecognizeCommand(CLI::App& app, int& exitCode) {
  // The parser writes into this object after the function has returned, so ownership is shared
  // with the callback.
  auto o = std::make_shared<RecognizeOptions>();
  CLI::App* cmd = app.add_subcommand(
      "recognize", "Recognize every ink in the files and print the candidates, best first, "
                   "with their fused scores (larger is better)");
  cmd->add_option("--model", o->model, ModelHelp());
  cmd->add_option("--range", o->range,
                  std::string("character groups that take part: ") + tools::kRangeNames)
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& s) {
            // A validator returns an empty string to accept and a message to refuse, so a bad
            // group list stops at parsing, before a model is loaded.
            return tools::ParseRangeMask(s) ? std::string() : "unknown group list: " + s;
          },
          "GROUPS"));
  cmd->add_option("--user", o->user,
                  UserHelp() + "; its stored samples take part in the recognition");
  cmd->add_option("--top", o->top, "candidates to print, 1..10")
      ->capture_default_str()
      ->check(CLI::Range(1, 10));
  cmd->add_option("--format", o->format,
                  "text: one line an ink, file:line [label]: candidates with scores; json: one "
                  "object an ink with file, line, label and label_code (when the ink has one) "
                  "and candidates (char, GBK code in hex, score)")
      ->capture_default_str()
      ->check(CLI::IsMember({"text", "json"}));
  AddInkFormatOption(cmd, &o->inkFormat);
  cmd->add_option("files", o->files, "ink files; - or none reads standard input");
  cmd->footer(std::string(InkFormatsHelp()) + "\n" + ExitCodesHelp());
  cmd->callback([o, &exitCode] { exitCode = RunRecognize(*o); });
}

}  // namespace orvo::cli
