// orvo samples: list, show, delete and export one user's stored samples.
#include <cstdio>
#include <fstream>
#include <memory>

#include "common/text_art.h"
#include "orvo/cli_util.h"
#include "orvo/render_output.h"
#include "render/ink_figure.h"

namespace orvo::cli {
namespace {

struct SamplesOptions {
  std::string model;
  std::string user;
  // Starts at -1, which the range check in RunSamples refuses. List and export do not read it.
  int index = -1;
  std::string output;
};

enum class SamplesAction { kList, kShow, kDelete, kExport };

// Rebuilds an Ink from the stored point words and puts the sample's character in its label. A code
// that CodeToUtf8 cannot convert leaves the label as FromInkWords made it.
tools::Ink SampleInk(const tools::StoredSample& s) {
  tools::Ink ink = tools::FromInkWords(s.ink.data(), s.ink.size());
  const auto text = tools::CodeToUtf8(s.code);
  if (text) ink.label = *text;
  return ink;
}

// `text` padded with spaces to `width` terminal columns (a character beyond
// ASCII takes two).
std::string Pad(const std::string& text, size_t width) {
  // With width 4, "A" counts one column and gets three spaces, while "永" (three bytes, one
  // character) counts two and gets two. Text already at or past the width is returned unpadded;
  // the comparison below keeps the unsigned subtraction from wrapping.
  size_t columns = 0;
  for (const std::string& ch : tools::Utf8Characters(text)) columns += ch.size() == 1 ? 1 : 2;
  return text + std::string(columns < width ? width - columns : 0, ' ');
}

size_t PointCount(const tools::Ink& ink) {
  size_t n = 0;
  for (const tools::Stroke& s : ink.strokes) n += s.size();
  return n;
}

// Does the work of all four subcommands: load the model, open the user, check the index, then run
// one case. Every failure returns its exit code at once, so the flush and kExitOk at the end are
// reached only when the action succeeded.
int RunSamples(const SamplesOptions& o, SamplesAction action) {
  const char* kName = "samples";
  tools::Session session;
  std::string error;
  if (!session.LoadModel(o.model.empty() ? tools::DefaultModelPath() : o.model, &error)) {
    Error(kName, error);
    return kExitIo;
  }
  // Passes false where RunTeach passes true; only teach's help says that a missing user is
  // created.
  if (!session.OpenUser(o.user, false, &error)) {
    Error(kName, error);
    return kExitIo;
  }
  // Read once, before anything changes. It bounds the index check and the loops, and delete
  // compares the later count with it.
  const int count = session.SampleCount();
  // Show and delete dereference the sample they fetch, so they rely on this check having passed.
  // With three samples, 0 to 2 are accepted; with an empty store every index is refused.
  if ((action == SamplesAction::kShow || action == SamplesAction::kDelete) &&
      (o.index < 0 || o.index >= count)) {
    Error(kName, "no sample " + std::to_string(o.index) + " (the store holds " +
                     std::to_string(count) + ", numbered from 0)");
    return kExitUsage;
  }

  switch (action) {
    case SamplesAction::kList: {
      // An empty store gets a message but is not a failure: the heading is still printed and the
      // exit code stays kExitOk.
      if (count == 0) Error(kName, "no stored samples in " + o.user);
      std::printf("%-5s  %-4s  %-4s  %7s  %6s\n", "index", "char", "code", "strokes", "points");
      for (int k = 0; k < count; ++k) {
        const auto s = session.Sample(k);
        // An index that yields no sample is left out of the table. The others keep their store
        // numbers, which are the ones show and delete take.
        if (!s) continue;
        const tools::Ink ink = SampleInk(*s);
        // The character goes through Pad because a printf width counts bytes: "%-4s" would give
        // the three bytes of "永" only one space and shift the columns after it.
        std::printf("%-5d  %s  %-4s  %7zu  %6zu\n", k, Pad(CodeText(s->code), 4).c_str(),
                    tools::CodeHex(s->code).c_str(), ink.strokes.size(), PointCount(ink));
      }
      break;
    }
    case SamplesAction::kShow: {
      const auto s = session.Sample(o.index);
      const tools::Ink ink = SampleInk(*s);
      // A path given with -o selects the picture; without one the sample is printed as text art
      // below.
      if (!o.output.empty()) {
        tools::InkView view;
        view.title = "sample " + std::to_string(o.index) + " " + CodeText(s->code) + " " +
                     tools::CodeHex(s->code);
        view.ink = ink;
        if (!WriteFigure(tools::DrawInkViews({view}), o.output)) {
          Error(kName, "cannot write " + o.output);
          return kExitIo;
        }
        std::printf("sample %d (%s) drawn to %s\n", o.index, CodeText(s->code).c_str(),
                    o.output.c_str());
        break;
      }
      std::printf("sample %d: %s %s, %zu strokes, %zu points\n%s", o.index,
                  CodeText(s->code).c_str(), tools::CodeHex(s->code).c_str(), ink.strokes.size(),
                  PointCount(ink), tools::InkTextArt(ink).c_str());
      break;
    }
    case SamplesAction::kDelete: {
      // Fetched before the deletion because the closing message needs its code, and afterwards the
      // same index would name the next sample or none.
      const auto s = session.Sample(o.index);
      // Nothing is read back from this call. The deletion is judged by the count, which must have
      // dropped by exactly one.
      OrvoDeleteAdaptationCharacter(o.index);
      if (session.SampleCount() != count - 1) {
        Error(kName, "sample " + std::to_string(o.index) + " was not deleted");
        return kExitIo;
      }
      // The success line waits until the user has been closed without error, so a failure here is
      // reported instead of a deletion.
      if (!session.CloseUser(&error)) {
        Error(kName, error);
        return kExitIo;
      }
      std::printf("deleted sample %d (%s); %d left\n", o.index,
                  CodeText(s->code).c_str(), count - 1);
      break;
    }
    case SamplesAction::kExport: {
      // The whole export is built in memory before the output is opened. An empty store gives
      // empty text, so the output file is still created, with nothing in it.
      std::string text;
      for (int k = 0; k < count; ++k)
        if (const auto s = session.Sample(k)) text += tools::ToJsonLine(SampleInk(*s)) + "\n";
      if (o.output.empty() || o.output == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
      } else {
        std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing writes out what is still buffered, so a full disk may show in the stream state
        // only after this. A failed open is caught by the same test, since the failure flag stays
        // set.
        out.close();
        if (!out) {
          Error(kName, "cannot write " + o.output);
          return kExitIo;
        }
        std::fprintf(stderr, "orvo samples: %d samples written to %s\n", count, o.output.c_str());
      }
      break;
    }
  }
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace

// The options live in a shared_ptr because CLI11 fills them and runs the callbacks during parsing,
// after this function has returned; each lambda's copy keeps them alive. exitCode is captured by
// reference and must outlive the parse too.
void AddSamplesCommand(CLI::App& app, int& exitCode) {
  auto o = std::make_shared<SamplesOptions>();
  CLI::App* cmd = app.add_subcommand("samples", "List, show, delete or export a user's stored samples");
  cmd->add_option("--model", o->model, ModelHelp());
  cmd->add_option("--user", o->user, UserHelp())->required();
  // Exactly one of the four nested subcommands must be given.
  cmd->require_subcommand(1);
  cmd->footer(std::string("Samples are numbered from 0 in the order they were stored; a deletion "
                          "renumbers the later ones.\n") +
              ExitCodesHelp());

  CLI::App* list = cmd->add_subcommand("list", "index, character, GBK code, strokes and points of each sample");
  list->callback([o, &exitCode] { exitCode = RunSamples(*o, SamplesAction::kList); });

  CLI::App* show = cmd->add_subcommand("show", "draw sample K as text, or to an .svg/.png file with -o");
  show->add_option("k", o->index, "sample index")->required();
  // The validator returns an empty string to accept and a message to refuse. It runs while the
  // command line is parsed, so a wrong extension ends as a usage error before any model is loaded.
  show->add_option("-o,--output", o->output, "picture file (.svg or .png)")
      ->check(CLI::Validator(
          [](std::string& s) {
            return HasRenderExtension(s) ? std::string() : "the picture must be .svg or .png";
          },
          "FILE"));
  show->callback([o, &exitCode] { exitCode = RunSamples(*o, SamplesAction::kShow); });

  CLI::App* del = cmd->add_subcommand("delete", "delete sample K and save the stores");
  del->add_option("k", o->index, "sample index")->required();
  del->callback([o, &exitCode] { exitCode = RunSamples(*o, SamplesAction::kDelete); });

  CLI::App* exp = cmd->add_subcommand("export", "write every sample as a JSON line with its character");
  exp->add_option("-o,--output", o->output, "output file (default: standard output)");
  exp->callback([o, &exitCode] { exitCode = RunSamples(*o, SamplesAction::kExport); });

  // Lets --model and --user, which belong to the parent, also be written after the nested name, as
  // in "orvo samples list --user DIR".
  for (CLI::App* sub : {list, show, del, exp}) sub->fallthrough();
}

}  // namespace orvo::cli
