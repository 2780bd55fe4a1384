// orvo eval: measures a model on a test set (synthetic handwriting of the
// held-out and the same-source sets, or labelled ink files) and, on request, zinnia on
// the same inks side by side; prints a table and writes a JSON summary and
// an SVG chart. With --adapt it measures teaching instead: simulated writers
// teach their misread characters and write them again.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/session.h"
#include "core/bytes.h"
#include "core/model_layout.h"
#include "data/repertoire.h"
#include "eval/adaptation_eval.h"
#include "eval/eval_report.h"
#include "eval/evaluator.h"
#include "eval/test_set.h"
#include "eval/zinnia_peer.h"
#include "orvo/cli_util.h"
#include "orvo/commands.h"

namespace orvo::cli {
namespace {

// Measures a model either by recognizing a set of inks or, with --adapt, by letting simulated
// writers teach it. RunEval checks the names first, then loads the model, and only then takes one
// of the two paths. The plain path gathers inks, optionally opens the zinnia peer, evaluates and
// hands the result to Report; the other is left to RunAdaptation. An exit status travels along and
// only gets worse, so a bad record or an unwritable file does not stop the remaining output.
struct EvalOptions {
  std::string model;
  std::vector<std::string> inks;
  tools::InkFormat inkFormat = tools::InkFormat::kAuto;
  int perClass = 1;
  std::string styles = "normal";
  std::string sets = "held-out,same-source";
  uint64_t seed = 1;
  std::string groups = "all";
  std::string range = "group";
  bool zinnia = false;
  std::string json;
  std::string chart;
  std::string dataDir;
  int confusions = 24;
  // --adapt
  bool adapt = false;
  tools::AdaptOptions adaptation;
  // The two limits are switched off by different values: 0 for this floor, a negative number for
  // the loss. A loss limit of 0 is meaningful, as it allows no loss at all.
  double minTaughtTop1 = 0;
  double maxUntaughtLoss = -1;
};

// Drops empty items, so "gb1,,gb2," gives gb1 and gb2, and an empty text gives an empty list.
// Spaces are kept as part of a name.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

// Replaces the file in place. A path that cannot be opened also ends as false, because the stream
// stays failed through the write and the close.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing before the test flushes the buffer, so an error that shows only then, such as a full
  // disk, is still noticed.
  out.close();
  return static_cast<bool>(out);
}

// The classes the model file has fine prototypes for (its class offset
// table), or nothing when the file cannot be read.
std::vector<int16_t> ModelClasses(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // One four-byte entry per class index: 4 * 10836 = 43344 bytes, read in one go.
  std::vector<uint8_t> table(4 * 10836);
  in.seekg(kClassOffsetTableOffset);
  // A file that did not open and one that ends inside the table both fail this read, so a partly
  // filled table is never interpreted.
  if (!in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size()))) return {};
  std::vector<int16_t> classes;
  // An offset of -1 marks a class without fine prototypes. The largest index, 10835, fits int16_t,
  // so the cast loses nothing.
  for (int k = 0; k < 10836; ++k)
    if (ReadLe32(table.data() + 4 * k) != -1) classes.push_back(static_cast<int16_t>(k));
  return classes;
}

// Shares --groups, --styles, --seed, --range and --data with the plain evaluation, but makes no
// use of --sets, --per-class, --zinnia or --chart. RunEval has already loaded the model from the
// same path, which is read again here only to learn which classes have prototypes.
int RunAdaptation(const EvalOptions& opt, const std::vector<tools::Group>& groups,
                  const std::vector<tools::Style>& styles, const std::string& model) {
  using namespace orvo::tools;
  if (!opt.inks.empty()) {
    Error("eval", "--adapt writes its own inks; it does not take --inks");
    return kExitUsage;
  }
  Repertoire rep;
  try {
    rep = LoadRepertoire(DataPaths::WithDataDir(opt.dataDir));
  } catch (const std::exception& e) {
    Error("eval", e.what());
    return kExitIo;
  }
  AdaptOptions a = opt.adaptation;
  a.styles = styles;
  a.seed = opt.seed;
  // ParseChoices has already refused anything but "group" and "all", so the second branch can only
  // mean "group".
  a.range = opt.range == "all" ? RangeChoice::kAll : RangeChoice::kGroup;
  // mkdtemp overwrites the X's with the name it chose, so this must be a writable array and not a
  // pointer to a literal. A folder of its own keeps the stores of runs going on at the same time
  // apart.
  char folder[] = "/tmp/orvo-adapt-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    Error("eval", "cannot make a folder for the writers' stores in /tmp");
    return kExitIo;
  }
  a.folder = folder;
  std::fprintf(stderr, "orvo eval: %d writers teach and write again\n", a.writers);
  const AdaptResult result = EvaluateAdaptation(rep, groups, ModelClasses(model), a);
  // Done before the error check so that both outcomes reach it. rmdir removes only an empty
  // folder, so the writers' stores have to be gone by now.
  rmdir(folder);
  if (!result.error.empty()) {
    Error("eval", result.error);
    return kExitIo;
  }
  std::cout << AdaptTextTable(result, a);
  int status = kExitOk;
  if (!opt.json.empty() && !WriteFile(opt.json, AdaptJson(result, a).dump(2) + "\n")) {
    Error("eval", "cannot write " + opt.json);
    // An unwritable summary does not end the run; the floors below are still judged and reported.
    status = kExitIo;
  }
  // Floors, as fractions like build-model's.
  const AdaptTally& t = result.total;
  // With no fresh samples of taught characters the rate counts as 1.0, so a model that misread
  // nothing does not fail the floor. Otherwise 170 first places in 200 samples give 0.85, which
  // misses a floor of 0.9.
  const double after = t.taughtFresh > 0 ? double(t.taughtAfter) / t.taughtFresh : 1.0;
  if (opt.minTaughtTop1 > 0 && after < opt.minTaughtTop1) {
    std::fprintf(stderr, "orvo eval: taught characters first after teaching %.2f %% is below the floor of %.2f %%\n",
                 100 * after, 100 * opt.minTaughtTop1);
    // Going through WorseExit keeps an earlier kExitIo from being lowered to kExitBadInput.
    status = WorseExit(status, kExitBadInput);
  }
  // The loss is the drop in first places over the samples written: 960 before and 950 after, of
  // 1000, give 0.01, printed as 1.00 points. A gain comes out negative and so passes any limit
  // that is switched on.
  const double loss = t.untaughtFresh > 0 ? double(t.untaughtBefore - t.untaughtAfter) / t.untaughtFresh : 0.0;
  if (opt.maxUntaughtLoss >= 0 && loss > opt.maxUntaughtLoss) {
    std::fprintf(stderr, "orvo eval: characters never taught lost %.2f points, more than %.2f\n", 100 * loss,
                 100 * opt.maxUntaughtLoss);
    status = WorseExit(status, kExitBadInput);
  }
  return status;
}

// The groups, styles and sets to evaluate, from their comma-separated
// names. kExitOk, or kExitUsage after saying which name is unknown.
struct EvalChoices {
  // Filled in the order the names were given, with repeats kept, except that "all" replaces the
  // whole group list.
  std::vector<tools::Group> groups;
  std::vector<tools::Style> styles;
  std::vector<tools::TestSource> sets;
};

// Appends the value of every comma-separated name of `list`; false after
// saying which name is unknown.
template <typename T, typename Parse>
bool ParseNames(const std::string& list, Parse parse, const std::string& what, const std::string& known,
                std::vector<T>* out) {
  for (const std::string& name : SplitList(list)) {
    // T is deduced from the output vector, so `parse` may be any callable whose result converts to
    // an optional of that type.
    const std::optional<T> value = parse(name);
    if (!value) {
      Error("eval", "unknown " + what + " \"" + name + "\" (" + known + ")");
      return false;
    }
    out->push_back(*value);
  }
  return true;
}

// Checks all the name lists before any file is touched, whichever way the evaluation then goes.
// The first list with an unknown name ends the check, so only one such message appears.
int ParseChoices(const EvalOptions& opt, EvalChoices* c) {
  using namespace orvo::tools;
  // "all" stands for every group.
  auto group = [](const std::string& name) {
    // The digits group is only a placeholder that lets "all" pass as a known name; the list is
    // replaced further down. The explicit optional gives both branches of the conditional the same
    // type.
    return name == "all" ? std::optional<Group>(Group::kDigits) : GroupFromName(name);
  };
  if (!ParseNames(opt.groups, group, "group", "digits, upper, lower, symbols, gb1, gb2, all", &c->groups) ||
      !ParseNames(opt.styles, StyleFromName, "style", "neat, normal, cursive", &c->styles) ||
      !ParseNames(opt.sets, TestSourceFromName, "set", "held-out, same-source, held-out-harsh", &c->sets))
    return kExitUsage;
  // The names are split again because the parsed values no longer show whether "all" was among
  // them. Assigning instead of appending means "digits,all" yields each group once, not the digits
  // several times.
  const std::vector<std::string> groupNames = SplitList(opt.groups);
  if (std::find(groupNames.begin(), groupNames.end(), "all") != groupNames.end())
    c->groups.assign(std::begin(kAllGroups), std::end(kAllGroups));
  // Ink files bring their own samples, so with --inks an empty style or set list is acceptable; a
  // group is needed either way.
  if (c->groups.empty() || (opt.inks.empty() && (c->styles.empty() || c->sets.empty()))) {
    Error("eval", "no group or no style to evaluate");
    return kExitUsage;
  }
  if (opt.range != "group" && opt.range != "all") {
    Error("eval", "--range is group or all");
    return kExitUsage;
  }
  return kExitOk;
}

// The inks to recognize: the synthetic test set, or the labelled inks of the
// files that fall in the chosen groups. Returns the exit status so far
// (kExitIo when the stroke data do not load, kExitBadInput for bad records
// or no ink at all).
int GatherInks(const EvalOptions& opt, const EvalChoices& c, tools::EvalRunInfo* info,
               std::vector<tools::LabelledInk>* inks) {
  using namespace orvo::tools;
  int status = kExitOk;
  if (opt.inks.empty()) {
    Repertoire rep;
    try {
      rep = LoadRepertoire(DataPaths::WithDataDir(opt.dataDir));
    } catch (const std::exception& e) {
      Error("eval", e.what());
      return kExitIo;
    }
    *inks = MakeTestSet(rep, c.groups, c.sets, c.styles, opt.perClass, opt.seed);
    info->source = "synthetic";
  } else {
    // Read inks are placed in their groups by class index alone, so no
    // stroke data are needed.
    std::vector<InkProblem> problems;
    std::vector<LabelledInk> read = ReadTestInks(opt.inks, nullptr, &problems, opt.inkFormat);
    // An unreadable file sets kExitIo here but does not end the run; whatever could be read is
    // still evaluated.
    status = ReportProblems("eval", problems);
    // Inks of groups that were not chosen are left out without a message, since they are not
    // errors. The order of the rest is kept.
    for (LabelledInk& t : read)
      if (std::find(c.groups.begin(), c.groups.end(), t.group) != c.groups.end()) inks->push_back(std::move(t));
    // Joins the file names with single spaces, so two files appear as "a.pot b.pot" in the run's
    // description.
    for (const std::string& f : opt.inks) info->source += (info->source.empty() ? "" : " ") + f;
    info->perClass = 0;
  }
  // Covers both sources. The empty vector, not the status, is what tells RunEval to stop, because
  // a bad status may come with inks worth evaluating.
  if (inks->empty()) {
    Error("eval", "no ink to evaluate");
    status = WorseExit(status, kExitBadInput);
  }
  return status;
}

// The table on standard output, the JSON summary and the chart.
int Report(const EvalOptions& opt, const tools::EvalResult& result, const tools::EvalRunInfo& info) {
  using namespace orvo::tools;
  // The summary and the chart are tried independently, so failing to write one does not cost the
  // other, and the table is printed in any case.
  int status = kExitOk;
  std::cout << TextTable(result, info);
  if (!opt.json.empty() && !WriteFile(opt.json, SummaryJson(result, info).dump(2) + "\n")) {
    Error("eval", "cannot write " + opt.json);
    status = WorseExit(status, kExitIo);
  }
  if (!opt.chart.empty() && !WriteFile(opt.chart, ChartSvg(result, info))) {
    Error("eval", "cannot write " + opt.chart);
    status = WorseExit(status, kExitIo);
  }
  return status;
}

int RunEval(const EvalOptions& opt) {
  using namespace orvo::tools;
  EvalChoices choices;
  if (const int usage = ParseChoices(opt, &choices); usage != kExitOk) return usage;

  EvalRunInfo info;
  info.model = opt.model.empty() ? DefaultModelPath() : opt.model;
  info.range = opt.range;
  info.seed = opt.seed;
  info.perClass = opt.perClass;
  Session session;
  std::string error;
  // Evaluate is passed neither the session nor the path, so this load has to stay ahead of it. It
  // also comes before the --adapt branch, so a model that does not load is reported the same way
  // on both paths.
  if (!session.LoadModel(info.model, &error)) {
    Error("eval", error);
    return kExitIo;
  }
  // Branches off before GatherInks because the simulated writers produce their own inks.
  if (opt.adapt) return RunAdaptation(opt, choices.groups, choices.styles, info.model);

  std::vector<LabelledInk> inks;
  int status = GatherInks(opt, choices, &info, &inks);
  // GatherInks has already printed the reason and raised the status, so nothing is added here.
  if (inks.empty()) return status;

  std::unique_ptr<ZinniaPeer> peer;
  if (opt.zinnia) {
    // The peer is optional: if it does not open, the exit status stays as it was and the
    // evaluation goes on with a null peer. The reason is kept in peerNote, which travels with the
    // run info to the report.
    peer = ZinniaPeer::Open(&info.peerNote);
    if (!peer) Error("eval", "zinnia left out: " + info.peerNote);
  } else {
    info.peerNote = "not asked (--zinnia)";
  }
  // Progress goes to stderr, which leaves standard output to the table alone.
  std::fprintf(stderr, "orvo eval: recognizing %zu inks%s\n", inks.size(), peer ? " (and with zinnia)" : "");
  const EvalResult result = Evaluate(inks, opt.range == "all" ? RangeChoice::kAll : RangeChoice::kGroup,
                                     peer.get(), opt.confusions);
  // Combines the status of the inks with that of the output: a bad record followed by an
  // unwritable chart ends as kExitIo, while the bad record alone still gives kExitBadInput after a
  // full report.
  return WorseExit(status, Report(opt, result, info));
}

}  // namespace

// As in build-model, the callback's shared pointer keeps the options alive until parsing is done,
// and `exitCode` must outlive the parse.
void AddEvalCommand(CLI::App& app, int& exitCode) {
  auto opt = std::make_shared<EvalOptions>();
  CLI::App* cmd = app.add_subcommand(
      "eval", "Measure a model: top-1/top-10 accuracy, coarse recall and time per character");
  cmd->footer(std::string(InkFormatsHelp()) + "\n" + ExitCodesHelp());
  cmd->add_option("--model", opt->model, ModelHelp());
  cmd->add_option("--inks", opt->inks, "Labelled ink files to recognize instead of synthetic inks")
      ->expected(1, -1);
  AddInkFormatOption(cmd, &opt->inkFormat);
  cmd->add_option("--per-class", opt->perClass, "Synthetic inks per class and style")
      ->check(CLI::Range(1, 100000))->capture_default_str();
  // This list, like --sets and --groups, stays plain text for the parser; ParseChoices splits it
  // and names the first unknown item.
  cmd->add_option("--styles", opt->styles, "Comma-separated styles: neat, normal, cursive")->capture_default_str();
  cmd->add_option("--sets", opt->sets,
                  "Comma-separated synthetic sets: held-out (skeleton sources and distortions that "
                  "training never uses; the headline), same-source (training's skeletons, stronger "
                  "distortions) and held-out-harsh (the held-out sources under a harsher held-out "
                  "distortion family, a check that flatters less)")
      ->capture_default_str();
  cmd->add_option("--seed", opt->seed, "Seed of the synthetic test set")->capture_default_str();
  cmd->add_option("--groups", opt->groups, "Comma-separated groups: digits, upper, lower, symbols, gb1, gb2, all")
      ->capture_default_str();
  cmd->add_option("--range", opt->range,
                  "Groups that take part in each recognition: group (the ink's own) or all")
      ->capture_default_str();
  cmd->add_flag("--zinnia", opt->zinnia, "Also recognize the Chinese inks with zinnia, side by side");
  cmd->add_option("--json", opt->json, "Write the summary as JSON to this file");
  cmd->add_option("--chart", opt->chart, "Write a bar chart (SVG) to this file");
  cmd->add_option("--confusions", opt->confusions, "How many of the worst confusions to list")
      ->capture_default_str();
  cmd->add_option("--data", opt->dataDir, "Chinese stroke data folder (default: $ORVO_DATA_DIR or the fetched data)");
  cmd->add_flag("--adapt", opt->adapt,
                "Measure teaching: simulated writers with a personal style write characters of the "
                "groups, teach the misread ones and write them again (see --writers); --styles are "
                "the writers' styles");
  // Bound inside the nested AdaptOptions, so that struct's defaults are the ones the help shows.
  // RunAdaptation copies the struct and adds styles, seed, range and folder.
  cmd->add_option("--writers", opt->adaptation.writers, "--adapt: number of writers")
      ->check(CLI::Range(1, 10000))->capture_default_str();
  cmd->add_option("--adapt-chars", opt->adaptation.charsPerGroup,
                  "--adapt: characters per group and writer, among those the model has prototypes of")
      ->check(CLI::Range(0, 10000))->capture_default_str();
  cmd->add_option("--adapt-unknown", opt->adaptation.unknownPerGroup,
                  "--adapt: further characters per group and writer that the model has no prototype of")
      ->check(CLI::Range(0, 10000))->capture_default_str();
  cmd->add_option("--teach-limit", opt->adaptation.teachLimit,
                  "--adapt: taught samples per misread character at most")
      ->check(CLI::Range(1, 100))->capture_default_str();
  cmd->add_option("--fresh", opt->adaptation.freshSamples,
                  "--adapt: fresh samples per character written after teaching")
      ->check(CLI::Range(1, 1000))->capture_default_str();
  cmd->add_option("--min-taught-top1", opt->minTaughtTop1,
                  "--adapt: fail (exit 1) when fewer fresh samples of taught characters come first "
                  "(a fraction, e.g. 0.9)");
  // Leaving this option out keeps the default of -1 and so the check off, while giving 0 turns it
  // on at its strictest.
  cmd->add_option("--max-untaught-loss", opt->maxUntaughtLoss,
                  "--adapt: fail (exit 1) when characters never taught lose more top-1 than this "
                  "(a fraction, e.g. 0.005)");
  cmd->callback([opt, &exitCode] { exitCode = RunEval(*opt); });
}

}  // namespace orvo::cli
