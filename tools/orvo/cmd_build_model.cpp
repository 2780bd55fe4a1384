// orvo build-model: builds a recognition model from synthetic handwriting of
// the repertoire and writes it atomically.
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "builder/build_model.h"
#include "builder/model_writer.h"
#include "common/gbk.h"
#include "common/ink_io.h"
#include "orvo/cli_util.h"
#include "synth/synth.h"

namespace orvo::cli {
namespace {

// Turns the command line into build options, runs the build and maps its outcome to an exit code.
// AddBuildModelCommand binds the options to one shared BuildModelArgs, and its callback hands that
// to RunBuildModel. RunBuildModel translates the text fields first, so usage errors return before
// any data is read. It then loads the repertoire, adds the labelled inks to the build options and
// calls the builder. The report is printed and saved before its figures are held against the
// floors, so a run that misses a floor still leaves its figures behind.
struct BuildModelArgs {
  // Most command-line options write straight into this member, so the defaults of BuildOptions are
  // also the command's defaults. RunBuildModel fills in the fields that need translation or depend
  // on several flags.
  tools::BuildOptions options;
  // A name may be repeated to give it more weight, because the styles are cycled over each class's
  // samples. With this default, ten samples are four normal, two neat and four cursive.
  std::string styles = "normal,neat,normal,cursive,cursive";
  std::string testStyle = "normal";
  std::string testSet = "held-out";
  bool trainingDistortion = false;
  std::string output;
  std::string report;
  std::vector<std::string> inkFiles;
  tools::InkFormat inkFormat = tools::InkFormat::kAuto;
  bool inksOnly = false;
  // Floors on the test figures (0: none).
  double minTop1 = 0, minTop10 = 0, minCoarse = 0, minGroupTop1 = 0, minStageTop1 = 0;
};

// Prints every figure below its floor; true when none is.
bool MeetsFloors(const BuildModelArgs& args, const tools::BuildReport& report) {
  // A miss clears this flag but does not stop the checks, so one run lists all the figures that
  // fall short.
  bool ok = true;
  auto check = [&](const char* what, int64_t part, int64_t whole, double floor) {
    const double rate = tools::Rate(part, whole);
    // A floor of 0 switches the check off, and a figure without samples passes, as for a group
    // that has no class in a reduced build. The comparison is strict: 930 of 1000 against 0.95
    // fails and prints 93.00 % and 95.00 %, while 950 of 1000 passes.
    if (floor > 0 && whole > 0 && rate < floor) {
      std::fprintf(stderr, "orvo build-model: %s %.2f %% is below the floor of %.2f %%\n", what, 100 * rate,
                   100 * floor);
      ok = false;
    }
  };
  const tools::Tally& all = report.test.all;
  check("top-1", all.top1, all.samples, args.minTop1);
  check("top-10", all.top10, all.samples, args.minTop10);
  check("coarse recall", all.coarse, all.samples, args.minCoarse);
  // One floor covers both stages, each judged alone, so a strong fine stage cannot make up for a
  // weak coarse one.
  check("coarse stage top-1", all.coarseTop1, all.samples, args.minStageTop1);
  check("fine stage top-1", all.fineTop1, all.samples, args.minStageTop1);
  // Each group must reach the same floor by itself. Otherwise a small group such as the digits
  // could do badly without moving the overall rate much.
  for (tools::Group g : tools::kAllGroups) {
    const tools::Tally& t = report.test.groups[static_cast<size_t>(g)];
    const std::string what = std::string(tools::GroupName(g)) + " top-1";
    check(what.c_str(), t.top1, t.samples, args.minGroupTop1);
  }
  return ok;
}

// Fills `styles` in the order written, keeping repeats. Names are not trimmed, so "normal, neat"
// looks up " neat" with its space. On false the vector may already hold the names before the
// unknown one, so callers should not use it then.
bool ParseStyles(const std::string& text, std::vector<tools::Style>* styles) {
  styles->clear();
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) {
    const auto style = tools::StyleFromName(name);
    if (!style) return false;
    styles->push_back(*style);
  }
  // An empty text yields no names and is refused here, so the builder gets at least one style to
  // cycle through.
  return !styles->empty();
}

// Reads the labelled inks of the files into args.options.inks; reports
// every problem (unreadable files, malformed records, inks without a label
// or with one outside the repertoire) and returns the exit code they call for.
int ReadTrainingInks(BuildModelArgs& args, const tools::Repertoire& full) {
  // Inks carry a character while the builder wants a slot, so the repertoire is indexed by code
  // once for all files. Should two entries share a code, the later one would win.
  std::map<uint16_t, int32_t> slotOfCode;
  for (const tools::RepertoireEntry& e : full.entries) slotOfCode[e.code] = e.slot;
  std::vector<tools::InkProblem> problems;
  for (const std::string& file : args.inkFiles) {
    // The reader and the checks below add to the same problem list, so it is reported once, after
    // the last file. The loop variable is a mutable reference so that the ink can be moved out of
    // it.
    for (tools::ParsedInk& parsed : tools::ReadInks(file, &problems, args.inkFormat)) {
      const std::optional<uint16_t> code = tools::CharacterToCode(parsed.ink.label);
      // A label that has no code and a code that is not in the repertoire both end up as end(), so
      // a single test covers the two cases.
      const auto slot = code ? slotOfCode.find(*code) : slotOfCode.end();
      if (parsed.ink.label.empty() || slot == slotOfCode.end()) {
        problems.push_back({parsed.file, parsed.line,
                            parsed.ink.label.empty()
                                ? "the ink has no label, so it cannot be trained on"
                                : tools::Excerpt(parsed.ink.label) + " is not in the repertoire"});
        // A bad record costs only itself; later inks of the same file are still taken.
        continue;
      }
      // Inks are kept in file order, on which the promise of the same model for the same files
      // rests. The move comes last because the checks above still read the label.
      args.options.inks.push_back({std::move(parsed.ink), slot->second});
    }
  }
  // The worst problem decides the code: one unlabelled ink gives kExitBadInput, and an unreadable
  // file beside it raises that to kExitIo.
  return ReportProblems("build-model", problems);
}

// Takes the arguments by mutable reference because it completes args.options in place before
// passing them to the builder.
int RunBuildModel(BuildModelArgs& args) {
  if (!ParseStyles(args.styles, &args.options.styles)) {
    std::fprintf(stderr, "orvo build-model: --styles takes names out of neat, normal, cursive\n");
    return kExitUsage;
  }
  const auto testStyle = tools::StyleFromName(args.testStyle);
  if (!testStyle) {
    std::fprintf(stderr, "orvo build-model: unknown --test-style \"%s\"\n", args.testStyle.c_str());
    return kExitUsage;
  }
  args.options.testStyle = *testStyle;
  // The flag is stated the other way round from the option: asking for training's distortion turns
  // the separate test distortion off.
  args.options.testDistortion = !args.trainingDistortion;
  // Test inks with the training distortion are written from training's skeletons, so the flag
  // switches the held-out sources off even while --test-set stands at its held-out default. For a
  // plain "held-out" neither branch acts, and testHeldOut keeps the value BuildOptions gave it.
  if (args.testSet == "same-source" || args.trainingDistortion) {
    args.options.testHeldOut = false;
  } else if (args.testSet != "held-out") {
    std::fprintf(stderr, "orvo build-model: --test-set is held-out or same-source\n");
    return kExitUsage;
  }
  // Without files this flag would leave nothing to train on, since it also turns the synthetic
  // inks off below.
  if (args.inksOnly && args.inkFiles.empty()) {
    std::fprintf(stderr, "orvo build-model: --inks-only needs --inks FILE...\n");
    return kExitUsage;
  }
  args.options.synthetic = !args.inksOnly;
  tools::BuildReport report;
  int inkExit = kExitOk;
  try {
    const tools::Repertoire full =
        tools::LoadRepertoire(tools::DataPaths::WithDataDir(args.options.dataDir));
    inkExit = ReadTrainingInks(args, full);
    // Only an unreadable file stops the run, before any model is built. Bad records leave
    // kExitBadInput in inkExit, and the build goes on with the inks that were good.
    if (inkExit == kExitIo) return inkExit;
    // This holds with synthetic inks too: if files were named but none of their inks could be
    // used, the run ends rather than build a model that silently lacks them.
    if (!args.inkFiles.empty() && args.options.inks.empty()) {
      std::fprintf(stderr, "orvo build-model: no labelled ink to train on in the --inks files\n");
      return kExitBadInput;
    }
    report = tools::BuildModel(args.options, full, args.output);
  } catch (const std::exception& e) {
    // An exception from loading the repertoire, reading inks or building ends here as kExitIo,
    // with its text as the message.
    std::fprintf(stderr, "orvo build-model: %s\n", e.what());
    return kExitIo;
  }
  std::fputs(tools::ReportText(report).c_str(), stdout);
  // The JSON is written before the floors are checked, so a failed check can still be studied from
  // the file. If the write fails, kExitIo is returned at once and the floors are not judged.
  if (!args.report.empty()) {
    const std::string json = tools::ReportJson(report) + "\n";
    std::string error;
    if (!tools::WriteFileAtomically(args.report, std::vector<uint8_t>(json.begin(), json.end()), &error)) {
      std::fprintf(stderr, "orvo build-model: %s\n", error.c_str());
      return kExitIo;
    }
  }
  // Floors are judged only when the builder ran its test. The model was built before this point,
  // and a missed floor changes the exit code without removing the file.
  if (report.tested && !MeetsFloors(args, report)) return kExitBadInput;
  // Here inkExit is kExitOk or kExitBadInput, so a finished build still reports that some training
  // inks were skipped.
  return inkExit;
}

}  // namespace

// The arguments live on the heap because the parser fills them after this function has returned.
// The callback's copy of the shared pointer keeps them alive, and with them the reference `o`.
// `exitCode` is held by reference and must outlive the parse.
void AddBuildModelCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<BuildModelArgs>();
  tools::BuildOptions& o = args->options;
  CLI::App* cmd = app.add_subcommand(
      "build-model",
      "Build a recognition model from synthetic handwriting of the repertoire, and from\n"
      "real labelled inks (--inks) beside it or alone (--inks-only).\n"
      "Features come from the library's own stages; the coarse projection is a linear\n"
      "discriminant analysis, the coarse templates the class means, the fine prototypes\n"
      "the class samples that best cover each class within the fine area. The result is\n"
      "the same for the same data, options and seed, whatever the number of threads.");
  cmd->add_option("-o,--output", args->output, "model file to write (atomically)")->required();
  cmd->add_option("--data", o.dataDir, "stroke data folder (default: what scripts/fetch-data installs)");
  // capture_default_str copies the bound variable's present value into the help, so a default
  // changed in its struct shows up there without an edit here.
  cmd->add_option("--classes", o.classes,
                  "all; a number N: exactly N classes (all, when N is more than the repertoire's "
                  "6870), an equal share from each of the six groups as far as the group has "
                  "classes, spread evenly within it; or a file with one character a line. The "
                  "model's other classes get coarse placeholders that no ink reaches, so it "
                  "recognizes only the classes built")
      ->capture_default_str();
  // The upper count of -1 means no limit, so one --inks takes one or more files.
  cmd->add_option("--inks", args->inkFiles,
                  "labelled ink files (any form orvo reads) to train on beside the synthetic inks; "
                  "inks of classes not built are left out, in order, so the same files give the same model")
      ->expected(1, -1);
  AddInkFormatOption(cmd, &args->inkFormat);
  cmd->add_flag("--inks-only", args->inksOnly,
                "train on the --inks alone, without synthetic inks; the classes are those of "
                "--classes that have an ink");
  cmd->add_option("--samples-per-class", o.samplesPerClass, "training inks per class")
      ->check(CLI::Range(2, 1000))
      ->capture_default_str();
  cmd->add_option("--seed", o.seed, "seed of the training inks")->capture_default_str();
  cmd->add_option("--threads", o.threads, "worker processes and threads (0: every core)")
      ->check(CLI::Range(0, 1024))
      ->capture_default_str();
  cmd->add_option("--styles", args->styles, "training styles, cycled over each class's samples")
      ->capture_default_str();
  cmd->add_option("--tune-samples", o.tuneSamplesPerClass,
                  "fresh tuning inks per class (spread over the training styles) for choosing the coarse scale (0: 0.7 of the largest scale)")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  cmd->add_option("--tune-validation-setting", o.tuneValidationSetting,
                  "write the tuning inks under a distortion setting of their own, which neither training nor "
                  "the test sets use (false: training's)")
      ->capture_default_str();
  // The comma delimiter splits one argument into several values, so 0.5,0.7,1 gives three scales,
  // each checked against the range.
  cmd->add_option("--scale-shares", o.scaleShares, "scales tried, as shares of the largest that keeps the pass rate")
      ->delimiter(',')
      ->check(CLI::Range(0.05, 1.0))
      ->capture_default_str();
  cmd->add_option("--coarse-scale", o.coarseScale,
                  "projection scale (projected units per within-class deviation; 0: chosen by recognizing held-out inks)")
      ->check(CLI::Range(0.0, 64.0))
      ->capture_default_str();
  cmd->add_option("--coarse-pass", o.coarsePass,
                  "share of training samples that must stay within their own template's limits")
      ->check(CLI::Range(0.5, 1.0))
      ->capture_default_str();
  cmd->add_option("--regularization", o.regularization, "ridge on the within-class scatter (share of its mean)")
      ->check(CLI::Range(0.0, 10.0))
      ->capture_default_str();
  cmd->add_option("--fine-cap", o.fineCap,
                  "elastic distance beyond which a prototype no longer helps (Chinese classes)")
      ->check(CLI::Range(1000, 89101))
      ->capture_default_str();
  cmd->add_option("--small-fine-cap", o.smallFineCap,
                  "the same for digits, letters and symbols")
      ->check(CLI::Range(1000, 89101))
      ->capture_default_str();
  cmd->add_option("--max-prototypes", o.maxPrototypes, "most fine prototypes of one class")
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  cmd->add_option("--small-group-factor", o.smallGroupFactor,
                  "digits, letters and symbols get this many times the training, tuning and test inks")
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  cmd->add_option("--small-max-prototypes", o.smallMaxPrototypes, "most fine prototypes of a digit, letter or symbol")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  cmd->add_option("--small-weight", o.smallWeight,
                  "a digit, letter or symbol counts as this many Chinese classes in the discriminant analysis, the "
                  "pass rate, the scale's tuning inks and the fine area's share-out, whatever --small-group-factor (0: as "
                  "many as its samples make, the factor)")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  // Both bounds are spelled as int64_t so that the range template deduces a single 64-bit type for
  // them.
  cmd->add_option("--fine-budget", o.fineBudget, "bytes of fine records at most (the area holds 583036)")
      ->check(CLI::Range(int64_t{0}, int64_t{583036}))
      ->capture_default_str();
  cmd->add_option("--coarse-refine-epochs", o.coarseRefineEpochs,
                  "discriminative refinement steps of the coarse templates (0: class means)")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  cmd->add_option("--test-samples", o.testPerClass,
                  "after writing: recognize this many fresh inks per class and report (0: none)")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  cmd->add_option("--test-seed", o.testSeed, "seed of the test inks")->capture_default_str();
  cmd->add_option("--test-style", args->testStyle, "style of the test inks")->capture_default_str();
  // The parser accepts any text here; RunBuildModel compares the name and returns kExitUsage for
  // an unknown one.
  cmd->add_option("--test-set", args->testSet,
                  "held-out (skeleton sources and distortions that training never uses) or same-source "
                  "(training's skeletons under the test distortion setting)")
      ->capture_default_str();
  cmd->add_flag("--test-training-distortion", args->trainingDistortion,
                "write the test inks from training's skeletons with the training distortion setting");
  // The floors are fractions, not percentages: 0.9 asks for 90 %, and the range check refuses 90
  // as a usage error.
  cmd->add_option("--min-top1", args->minTop1, "fail (exit 1) when the test top-1 rate is below this")
      ->check(CLI::Range(0.0, 1.0));
  cmd->add_option("--min-top10", args->minTop10, "fail when the test top-10 rate is below this")
      ->check(CLI::Range(0.0, 1.0));
  cmd->add_option("--min-coarse", args->minCoarse, "fail when the test coarse recall is below this")
      ->check(CLI::Range(0.0, 1.0));
  cmd->add_option("--min-stage-top1", args->minStageTop1,
                  "fail when the coarse or the fine stage alone puts the true class first less often")
      ->check(CLI::Range(0.0, 1.0));
  cmd->add_option("--min-group-top1", args->minGroupTop1, "fail when any group's test top-1 rate is below this")
      ->check(CLI::Range(0.0, 1.0));
  cmd->add_option("--report", args->report, "also write the figures as JSON to this file");
  cmd->add_flag("-q,--quiet", o.quiet, "no progress output");
  // The result goes out through `exitCode`, since a parser callback has no return value to carry
  // it.
  cmd->callback([args, &exitCode] { exitCode = RunBuildModel(*args); });
}

}  // namespace orvo::cli
