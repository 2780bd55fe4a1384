// orvo render: a picture of inks as written, normalized and as segments.
#include <cstdio>
#include <memory>

#include "common/range_mask.h"
#include "orvo/cli_util.h"
#include "orvo/render_output.h"
#include "render/ink_figure.h"

namespace orvo::cli {
namespace {

struct RenderOptions {
  std::string file;
  std::string output;
  std::string model;
  std::string range = "all";
  std::string user;
  int index = -1;  // every ink
  tools::InkFormat inkFormat = tools::InkFormat::kAuto;
};

// Reads the inks first and checks --index against them before loading a model, so a wrong file or
// index fails quickly. Each selected ink becomes one InkView, and all views are drawn into a
// single picture.
int RunRender(const RenderOptions& o) {
  const char* kName = "render";
  std::vector<tools::InkProblem> problems;
  const std::vector<tools::ParsedInk> inks = tools::ReadInks(o.file, &problems, o.inkFormat);
  int exitCode = ReportProblems(kName, problems);
  // Only an unreadable file ends the run here. With bad records the good inks are still drawn, and
  // the code from ReportProblems is returned at the end.
  if (exitCode == kExitIo) return exitCode;
  if (inks.empty()) {
    Error(kName, o.file + ": no ink to draw");
    return WorseExit(exitCode, kExitBadInput);
  }
  // The index counts from 0, so with 3 inks an index of 3 is refused with "0..2, not 3". The
  // default -1 passes. The empty case was handled above, so size() - 1 in the message cannot wrap.
  if (o.index >= static_cast<int>(inks.size())) {
    Error(kName, o.file + " holds " + std::to_string(inks.size()) +
                     (inks.size() == 1 ? " ink" : " inks") + ": --index counts from 0, so 0.." +
                     std::to_string(inks.size() - 1) + ", not " + std::to_string(o.index));
    return kExitUsage;
  }

  tools::Session session;
  std::string error;
  // The --range check has vetted this value with the same parser, and the default "all" must
  // remain a name it accepts.
  int mask = *tools::ParseRangeMask(o.range);
  if (!o.model.empty()) {
    if (!session.LoadModel(o.model, &error)) {
      Error(kName, error);
      return kExitIo;
    }
    // Inside the model branch because the store only affects recognition; without --model the
    // --user option has no effect.
    if (!o.user.empty()) {
      if (!session.OpenUser(o.user, false, &error)) {
        Error(kName, error);
        return kExitIo;
      }
      mask |= kUseUserSamples;
    }
  }

  // A picture of every ink of a long file would be unwieldy (and, as PNG,
  // large): rows stop at kMaxRows.
  constexpr size_t kMaxRows = 50;
  // Only a notice: the exit code stays as it is. It is skipped when --index is given, as one row
  // is drawn then.
  if (o.index < 0 && inks.size() > kMaxRows)
    Error(kName, "drawing the first " + std::to_string(kMaxRows) + " of " +
                     std::to_string(inks.size()) + " inks; --index K draws any one");
  std::vector<tools::InkView> views;
  // The cap counts rows and not positions in the file, so --index 120 in a file of 200 inks still
  // reaches its ink.
  for (size_t k = 0; k < inks.size() && views.size() < kMaxRows; ++k) {
    if (o.index >= 0 && static_cast<int>(k) != o.index) continue;
    tools::InkView view;
    view.title = inks[k].file + ":" + std::to_string(inks[k].line);
    if (!inks[k].ink.label.empty()) view.title += "  " + inks[k].ink.label;
    view.ink = inks[k].ink;
    if (!o.model.empty()) {
      // Set only when a model was used, so a view with an empty answer can be told from one that
      // was never recognized.
      view.recognized = true;
      view.answer = tools::RecognizeWithScores(tools::ToInkWords(view.ink), mask);
    }
    views.push_back(std::move(view));
  }
  // The output name alone goes along with the figure; its extension was checked while parsing, so
  // an unsupported one is refused before any ink is read.
  if (!WriteFigure(tools::DrawInkViews(views), o.output)) {
    Error(kName, "cannot write " + o.output);
    return kExitIo;
  }
  std::fprintf(stderr, "orvo render: %zu ink%s drawn to %s\n", views.size(),
               views.size() == 1 ? "" : "s", o.output.c_str());
  return exitCode;
}

}  // namespace

void AddRenderCommand(CLI::App& app, int& exitCode) {
  auto o = std::make_shared<RenderOptions>();
  CLI::App* cmd = app.add_subcommand(
      "render", "Draw inks side by side as written, normalized to the 64 x 64 grid, and as "
                "the segments the fine stage matches; with --model, the candidates underneath");
  cmd->add_option("file", o->file, "ink file (- reads standard input)")->required();
  cmd->add_option("-o,--output", o->output, "picture file, .svg or .png")
      ->required()
      ->check(CLI::Validator(
          [](std::string& s) {
            // An empty string accepts the name, any other text is the error shown to the user.
            return HasRenderExtension(s) ? std::string() : "the picture must be .svg or .png";
          },
          "FILE"));
  cmd->add_option("--model", o->model, "model file; its candidates are listed under each ink");
  cmd->add_option("--range", o->range,
                  std::string("character groups for the candidates: ") + tools::kRangeNames)
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& s) {
            return tools::ParseRangeMask(s) ? std::string() : "unknown group list: " + s;
          },
          "GROUPS"));
  cmd->add_option("--user", o->user, UserHelp() + "; with --model, its samples take part");
  AddInkFormatOption(cmd, &o->inkFormat);
  // The check applies only to values given on the command line, so users cannot pass -1 and the
  // default keeps its meaning of every ink.
  cmd->add_option("--index", o->index,
                  "draw only the ink of index K in the file, counted from 0 as `samples` counts "
                  "(default: every ink, up to 50)")
      ->check(CLI::NonNegativeNumber);
  cmd->footer(std::string("Each ink is one row: the strokes as written in writing order (a dot "
                          "marks each start), the normalized ink with its points, and the "
                          "segments; with --model, the candidates with their GBK codes and "
                          "scores.\n") +
              InkFormatsHelp() + "\n" + ExitCodesHelp());
  // Holds a share of the options, which must live until parsing is over, and refers to the
  // caller's exitCode, which must too.
  cmd->callback([o, &exitCode] { exitCode = RunRender(*o); });
}

}  // namespace orvo::cli
