// orvo synth: synthetic handwriting of repertoire characters as JSON lines
// {"label": "永", "strokes": [[[x, y], ...], ...]}.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "common/gbk.h"
#include "common/ink.h"
#include "data/repertoire.h"
#include "orvo/cli_util.h"
#include "orvo/commands.h"
#include "synth/synth.h"

namespace orvo::cli {
namespace {

struct SynthOptions {
  std::string chars;
  std::string group;
  bool all = false;
  std::string style = "normal";
  bool testVariant = false;
  bool heldOut = false;
  int count = 1;
  uint64_t seed = 1;
  std::string output;
  std::string dataDir;
};

// Checks the names, loads the repertoire, collects the entries to write, and only then opens the
// output and synthesizes. Characters that are not found do not stop the run; they turn the final
// exit code into kExitBadInput, unless an I/O failure returns kExitIo first.
int RunSynth(const SynthOptions& opt) {
  using namespace orvo::tools;
  const auto style = StyleFromName(opt.style);
  if (!style) {
    std::fprintf(stderr, "orvo synth: unknown style \"%s\" (neat, normal or cursive)\n", opt.style.c_str());
    return kExitUsage;
  }
  // Stays empty when no group was asked for, which the selection below tells apart from an unknown
  // name, refused here.
  std::optional<Group> group;
  if (!opt.group.empty()) {
    group = GroupFromName(opt.group);
    if (!group) {
      std::fprintf(stderr, "orvo synth: unknown group \"%s\" (digits, upper, lower, symbols, gb1, gb2)\n",
                   opt.group.c_str());
      return kExitUsage;
    }
  }
  // The parser keeps the three choices apart but does not demand one of them. This catches a
  // command with none, and also an empty --chars text.
  if (opt.chars.empty() && !group && !opt.all) {
    std::fprintf(stderr, "orvo synth: give --chars TEXT, --group NAME or --all\n");
    return kExitUsage;
  }
  Repertoire rep;
  // Loading reports failure by throwing; here that becomes a message and kExitIo.
  try {
    rep = LoadRepertoire(DataPaths::WithDataDir(opt.dataDir));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvo synth: %s\n", e.what());
    return kExitIo;
  }

  // Holds pointers to repertoire entries, not copies, so rep has to stay alive and unchanged until
  // the last ink is written.
  std::vector<const RepertoireEntry*> chosen;
  int status = kExitOk;
  if (!opt.chars.empty()) {
    // Entries follow the order of the text. A character given twice is chosen twice, and both
    // times SampleSeed gets the same arguments.
    for (const std::string& c : Utf8Characters(opt.chars)) {
      const RepertoireEntry* e = rep.FindText(c);
      if (!e) {
        // Half-width digits, letters and marks stand for their full-width forms.
        const auto* s = reinterpret_cast<const unsigned char*>(c.data());
        // Accepts the single bytes 0x21 to 0x7E. The space is left out because its full-width
        // form, U+3000, does not follow the fixed offset used below.
        if (c.size() == 1 && s[0] > 0x20 && s[0] < 0x7F) {
          // The full-width forms lie 0xFEE0 above their ASCII characters: "A" is 0x41 and becomes
          // 0xFF21.
          const uint32_t cp = 0xFEE0 + s[0];
          // Encodes the code point as three UTF-8 bytes, four, six and six bits from the top:
          // 0xFF21 gives EF BC A1.
          const std::string wide = {static_cast<char>(0xE0 | (cp >> 12)),
                                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                                    static_cast<char>(0x80 | (cp & 0x3F))};
          e = rep.FindText(wide);
        }
      }
      if (!e) {
        std::fprintf(stderr, "orvo synth: \"%s\" is not in the repertoire\n", c.c_str());
        // Remembered rather than returned, so the characters that were found are still written.
        status = kExitBadInput;
        continue;
      }
      chosen.push_back(e);
    }
  } else if (group) {
    chosen = rep.GroupEntries(*group);
  } else {
    for (const auto& e : rep.entries) chosen.push_back(&e);
  }

  // Declared outside the branch because out may point to it until the final flush.
  std::ofstream file;
  std::ostream* out = &std::cout;
  if (!opt.output.empty() && opt.output != "-") {
    // Opening empties an existing file, so it comes after the option checks and the loading: a run
    // refused by those leaves the file as it was.
    file.open(opt.output, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "orvo synth: cannot write %s\n", opt.output.c_str());
      return kExitIo;
    }
    out = &file;
  }
  // Training writes Chinese characters with settings of their own; the test
  // settings are the same for every group.
  const bool training = !opt.heldOut && !opt.testVariant;
  // One setting for all groups, except that a training run (neither flag given) swaps in
  // ChineseParamsFor for the gb1 and gb2 entries. With --held-out or --test-variant both variables
  // hold the same values.
  const SynthParams params =
      opt.heldOut ? HeldOutParamsFor(*style) : opt.testVariant ? TestParamsFor(*style) : ParamsFor(*style);
  const SynthParams chinese = training ? ChineseParamsFor(*style) : params;
  // Only --held-out changes the skeleton source; --test-variant keeps the training skeletons and
  // differs in its parameters alone.
  const SkeletonSet set = opt.heldOut ? SkeletonSet::kHeldOut : SkeletonSet::kTraining;
  // All inks of one character come together: two characters with a count of 2 give lines A, A, B,
  // B. The seed is made from the run seed, the entry's slot and the ink number, so it does not
  // depend on which other characters were chosen.
  for (const RepertoireEntry* e : chosen) {
    const bool isChinese = e->group == Group::kGb1 || e->group == Group::kGb2;
    for (int i = 0; i < opt.count; ++i)
      *out << ToJsonLine(SynthesizeEntry(*e, isChinese ? chinese : params, SampleSeed(opt.seed, e->slot, i), set))
           << '\n';
  }
  // Pushes out buffered text first, so that a write failure shows in the stream state tested next.
  out->flush();
  if (!*out) {
    std::fprintf(stderr, "orvo synth: writing the output failed\n");
    return kExitIo;
  }
  return status;
}

}  // namespace

// The callback's copy of opt keeps the options alive until parsing, which happens after this
// function returns.
void AddSynthCommand(CLI::App& app, int& exitCode) {
  auto opt = std::make_shared<SynthOptions>();
  CLI::App* cmd = app.add_subcommand("synth", "Synthetic handwriting of repertoire characters (JSON lines)");
  cmd->footer(std::string("Writes one JSON line {\"label\": \"X\", \"strokes\": [[[x, y], ...], ...]} per ink, "
                          "in screen pixels (y down). Half-width digits, letters and marks in --chars stand for "
                          "their full-width forms.\n") + ExitCodesHelp());
  auto* chars = cmd->add_option("--chars", opt->chars, "Characters to write (UTF-8 text)");
  auto* group = cmd->add_option("--group", opt->group, "A group: digits, upper, lower, symbols, gb1, gb2");
  auto* all = cmd->add_flag("--all", opt->all, "Every character of the repertoire");
  // Together with the next statement this makes each pair of --chars, --group and --all exclusive;
  // CLI11 applies an exclusion in both directions.
  chars->excludes(group)->excludes(all);
  group->excludes(all);
  cmd->add_option("--style", opt->style, "neat, normal or cursive")->capture_default_str();
  auto* testVariant = cmd->add_flag("--test-variant", opt->testVariant,
                                    "Use the test-set distortion setting (stronger than any used in training)");
  cmd->add_flag("--held-out", opt->heldOut,
                "Write as the held-out test set does: from the skeleton sources training never reads "
                "(where the character has one) with the held-out distortion family")
      ->excludes(testVariant);
  // The lower bound of 1 means each chosen character yields at least one ink.
  cmd->add_option("--count", opt->count, "Inks per character")->check(CLI::Range(1, 1000000))->capture_default_str();
  cmd->add_option("--seed", opt->seed, "Run seed")->capture_default_str();
  cmd->add_option("-o,--output", opt->output, "Output file (default: standard output)");
  cmd->add_option("--data", opt->dataDir, "Chinese stroke data folder (default: $ORVO_DATA_DIR or the fetched data)");
  cmd->callback([opt, &exitCode] { exitCode = RunSynth(*opt); });
}

}  // namespace orvo::cli
