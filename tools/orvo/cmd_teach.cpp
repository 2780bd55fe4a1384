// orvo teach: teaches inks as a character to one user's stores.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "adapt/adaptation.h"
#include "common/scored_recognition.h"
#include "core/class_code_table.h"
#include "orvo/cli_util.h"

namespace orvo::cli {
namespace {

struct TeachOptions {
  std::string model;
  std::string user;
  std::string character;
  std::string file;
  tools::InkFormat inkFormat = tools::InkFormat::kAuto;
};

// Two missing samples count as the same, one missing sample as different. Otherwise the codes, the
// lengths and then every coordinate must match.
bool SameSample(const std::optional<tools::StoredSample>& a,
                const std::optional<tools::StoredSample>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // The lengths are compared before the loop, which indexes both inks with the size of the first.
  if (a->code != b->code || a->ink.size() != b->ink.size()) return false;
  for (size_t i = 0; i < a->ink.size(); ++i)
    if (a->ink[i].x != b->ink[i].x || a->ink[i].y != b->ink[i].y) return false;
  return true;
}

std::string Held(int samples) {
  return "the store holds " + std::to_string(samples) + (samples == 1 ? " sample" : " samples");
}

// How recognition (every group, the stored samples included) read the ink
// before it was taught as `code`.
std::string ReadAs(const tools::ScoredAnswer& answer, uint16_t code) {
  const auto& c = answer.candidates;
  if (c.empty()) return "it was not recognized at all";
  if (c[0].code == code) {
    // Only the second candidate is examined for a tie. With scores 120, 120, 120 the message names
    // the second and leaves out the third.
    if (c.size() > 1 && c[1].score == c[0].score)
      return "it was read as " + CodeText(code) + " tied with " + CodeText(c[1].code);
    return "it was already read as " + CodeText(code);
  }
  // k counts from 0 but the message counts from 1, so a match at k = 1 is reported as candidate 2.
  for (size_t k = 1; k < c.size(); ++k) {
    if (c[k].code == code)
      return "it was read as " + CodeText(c[0].code) + ", with " + CodeText(code) +
             " as candidate " + std::to_string(k + 1);
  }
  return "it was read as " + CodeText(c[0].code) + ", without " + CodeText(code) +
         " among the candidates";
}

// What one taught ink came to: stored (and why), or not needed.
std::string TeachReport(bool stored, int index, uint16_t code, const tools::ScoredAnswer& answer,
                        const std::string& stores, int held) {
  if (stored)
    return "stored as sample " + std::to_string(index) + " of " + CodeText(code) + " in " + stores +
           " (" + ReadAs(answer, code) + "; " + Held(held) + ")";
  // For an ink that was not stored, a correct first candidate is given as the reason, even if it
  // was tied. Every other case falls to the message below, including an empty candidate list.
  if (!answer.candidates.empty() && answer.candidates[0].code == code)
    return "not needed: already recognized as " + CodeText(code) + " first (" + Held(held) + ")";
  return "not stored: the ink has no strokes to learn from (" + Held(held) + ")";
}

// Checks the character, reads the inks, loads the model and looks up the class before it opens the
// user, so bad input ends the run with the stores unopened. Teaching then goes ink by ink, and
// nothing is reported until the user has been closed.
int RunTeach(const TeachOptions& o) {
  const char* kName = "teach";
  const std::optional<uint16_t> code = tools::CharacterToCode(o.character);
  if (!code) {
    Error(kName, "\"" + o.character + "\" is not one character with a GBK code");
    return kExitBadInput;
  }
  std::vector<tools::InkProblem> problems;
  const std::vector<tools::ParsedInk> inks = tools::ReadInks(o.file, &problems, o.inkFormat);
  // Bad records do not end the run unless the result is kExitIo. The code is kept and returned at
  // the end, so a run that taught all its good inks can still exit with kExitBadInput.
  int exitCode = ReportProblems(kName, problems);
  if (exitCode == kExitIo) return exitCode;
  if (inks.empty()) {
    Error(kName, o.file + ": no ink to teach");
    return WorseExit(exitCode, kExitBadInput);
  }

  tools::Session session;
  std::string error;
  if (!session.LoadModel(o.model.empty() ? tools::DefaultModelPath() : o.model, &error)) {
    Error(kName, error);
    return kExitIo;
  }
  // Comes before OpenUser, which is asked to create a missing user: a character outside the
  // repertoire thus creates nothing.
  if (LookupClassIndex(*code) < 0) {
    Error(kName, "\"" + CodeText(*code) + "\" (" + tools::CodeHex(*code) +
                     ") is not in the repertoire");
    return kExitBadInput;
  }
  if (!session.OpenUser(o.user, true, &error)) {
    Error(kName, error);
    return kExitIo;
  }
  const std::string stores = tools::StorePath(o.user, tools::kFineStoreName) + " and " +
                             tools::StorePath(o.user, tools::kInkStoreName);
  // A sample is reported as stored only once the stores are saved.
  std::vector<std::string> reports;
  int stored = 0;
  for (const tools::ParsedInk& in : inks) {
    const std::vector<OrvoInkPoint> words = tools::ToInkWords(in.ink);
    // The count and the last sample are noted before teaching and compared with their values
    // afterwards; that comparison is how the loop learns whether the ink was stored.
    const int before = session.SampleCount();
    // An empty store has no last sample, so the index -1 is never asked for.
    const auto lastBefore = before > 0 ? session.Sample(before - 1) : std::nullopt;
    const std::string where = tools::EscapeControls(in.file) + ":" + std::to_string(in.line);
    // The comparison is between codes, so a label of ASCII "A" matches its full-width form. A
    // label without a code also differs and is warned about. The ink is taught all the same, and
    // the exit code does not change.
    if (!in.ink.label.empty() && tools::CharacterToCode(in.ink.label) != code)
      Error(kName, "warning: " + where + ": the ink is labelled " +
                       tools::EscapeControls(in.ink.label) + ", taught as " + CodeText(*code));
    // Has to run before the adaptation call, because the report tells how the ink was read without
    // its own sample. Inks from earlier turns of this loop have already been taught by then.
    const tools::ScoredAnswer answer = tools::RecognizeWithScores(words, kTeachingMask);
    OrvoCharacterAdaptation(*code, words.data());
    const int after = session.SampleCount();
    const auto lastAfter = after > 0 ? session.Sample(after - 1) : std::nullopt;
    // At the store's limit the oldest sample makes room, so the count stays;
    // the last sample then differs.
    const bool storedHere = after > before || !SameSample(lastBefore, lastAfter);
    if (storedHere) ++stored;
    // The newest sample is the last, hence the index after - 1. TeachReport uses the index only
    // for a stored ink.
    reports.push_back(where + ": " +
                      TeachReport(storedHere, after - 1, *code, answer, stores, after));
  }
  // On failure none of the collected reports is printed. The error says how many samples were lost
  // instead, for example "; 2 samples were not stored", and adds nothing when there were none.
  if (!session.CloseUser(&error)) {
    Error(kName, error + (stored > 0 ? "; " + std::to_string(stored) +
                                           (stored == 1 ? " sample was" : " samples were") +
                                           " not stored"
                                     : ""));
    return kExitIo;
  }
  for (const std::string& report : reports) std::printf("%s\n", report.c_str());
  std::fflush(stdout);
  return exitCode;
}

}  // namespace

// CLI11 writes into the fields of o during parsing, after this function has returned, so the
// callback's copy of the pointer keeps them alive.
void AddTeachCommand(CLI::App& app, int& exitCode) {
  auto o = std::make_shared<TeachOptions>();
  CLI::App* cmd = app.add_subcommand(
      "teach", "Teach the inks of FILE as CHAR to a user's stores; a sample is stored only "
               "where the recognizer would have misread it");
  cmd->add_option("--model", o->model, ModelHelp());
  cmd->add_option("--user", o->user, UserHelp() + "; created when missing")->required();
  cmd->add_option("char", o->character,
                  "the character (UTF-8; ASCII stands for its full-width form; or four hex "
                  "digits of the GBK code in byte order, e.g. B0A1)")
      ->required();
  cmd->add_option("file", o->file, "ink file (- reads standard input)")->required();
  AddInkFormatOption(cmd, &o->inkFormat);
  cmd->footer(std::string("The stores are saved when teaching ends. ") + InkFormatsHelp() +
              "\n" + ExitCodesHelp());
  cmd->callback([o, &exitCode] { exitCode = RunTeach(*o); });
}

}  // namespace orvo::cli
