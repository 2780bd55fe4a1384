// The orvo program as a user runs it: each subcommand's main path, its
// output and exit code, and its errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "common/gbk.h"
#include "common/ink_io.h"
#include "common/model_summary.h"
#include "common/version.h"
#include "core/class_code_table.h"
#include "core/model_layout.h"
#include "data/repertoire.h"

namespace orvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the orvo program through RunCli and compares its exit code, standard output and standard
// error with what each subcommand promises. The tests share one small model, written once into the
// suite's folder, and put their ink files beside it; user stores, pictures and altered models go
// into a folder that belongs to the single test. Across the tests, exit code 1 stands for input
// records that cannot be used, 2 for bad options or arguments, and 3 for files, models or stores
// that cannot be opened or written.
class Cli : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite. The folder has to exist before
  // the model is written, because Model() builds its path through dir_.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    WriteTestModel(Model());
  }
  // Clearing the pointer makes a late call of Model() or Inks() fail on null rather than use a
  // deleted object.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Gives only the path, so tests that need a damaged model read the file, change the copy and
  // write it under another name.
  static std::string Model() { return dir_->File("test.orvo"); }
  // Writes one JSON record per line, so ink i stands on line i + 1, and `extra` follows verbatim
  // from line inks.size() + 1. Several tests reuse names such as "two.jsonl" in the shared folder;
  // each writes its file before running the program, so what an earlier test left there does not
  // matter.
  static std::string Inks(const std::string& name, const std::vector<tools::Ink>& inks,
                          const std::string& extra = "") {
    std::string text;
    for (const tools::Ink& ink : inks) text += tools::ToJsonLine(ink) + "\n";
    WriteFile(dir_->File(name), text + extra);
    return dir_->File(name);
  }

  // GoogleTest builds a new fixture object for each test, so this folder is new each time. The
  // teach and samples tests rely on that: sample numbers start at 0 only in an empty store.
  ScratchDir scratch_;
  static ScratchDir* dir_;
};

ScratchDir* Cli::dir_ = nullptr;

TEST_F(Cli, RecognizeTextPutsTheMatchingCharacterFirst) {
  const std::string file = Inks("two.jsonl", {CrossInk(), SquareInk()});
  const CliResult r = RunCli({"recognize", "--model", Model(), file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith(file + ":1 [十]:  十 "));
  // The ink is a square labelled 口, yet 十 comes first: in the test model only 十 has a fine
  // prototype, which lifts its score. The label is echoed in brackets and does not influence the
  // reading.
  EXPECT_THAT(r.out, HasSubstr("\n" + file + ":2 [口]:  十 "));
  EXPECT_THAT(r.out, HasSubstr("  口 "));
  EXPECT_EQ(r.err, "");
}

TEST_F(Cli, RecognizeJsonGivesCharactersCodesAndFallingScores) {
  const std::string file = Inks("cross.jsonl", {CrossInk()});
  // The limit is an upper bound: with --top 10 this model still offers just two candidates, and
  // --top 1 cuts them to one.
  for (const auto& [top, count] : {std::pair{"10", 2u}, std::pair{"1", 1u}}) {
    const CliResult r = RunCli({"recognize", "--model", Model(), "--format", "json", "--top", top, file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["file"], file);
    EXPECT_EQ(j["line"], 1);
    EXPECT_EQ(j["label"], "十");
    EXPECT_EQ(j["label_code"], "CAAE");
    ASSERT_EQ(j["candidates"].size(), count);
    EXPECT_EQ(j["candidates"][0]["char"], "十");
    EXPECT_EQ(j["candidates"][0]["code"], "CAAE");
    if (count == 2) {
      EXPECT_EQ(j["candidates"][1]["char"], "口");
      // Both scores are read as integers so that the comparison is numeric and strict: a tie would
      // fail.
      EXPECT_GT(j["candidates"][0]["score"].get<int>(), j["candidates"][1]["score"].get<int>());
      // Coarse distance 0 scores 53687091; the fine match adds to 十 only.
      EXPECT_EQ(j["candidates"][1]["score"], 53687091);
    }
  }
}

TEST_F(Cli, RecognizeReadsStandardInputAndTheDefaultModel) {
  const std::string sexp = tools::ToSexpLine(CrossInk()) + "\n";
  // The arguments after the command line are the text for standard input and the environment.
  // Records from standard input are reported under the file name "-".
  const CliResult r = RunCli({"recognize", "-"}, sexp, {"ORVO_MODEL=" + Model()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("-:1 [十]:  十 "));
  const CliResult missing = RunCli({"recognize"}, sexp, {"ORVO_MODEL=" + dir_->File("none.orvo")});
  EXPECT_EQ(missing.exitCode, 3);
  // The message names the file from ORVO_MODEL, which shows that the variable was used when
  // --model is absent.
  EXPECT_THAT(missing.err, HasSubstr("none.orvo: cannot open"));
}

TEST_F(Cli, RecognizeGoesOnPastBadRecordsAndFiles) {
  const std::string file = Inks("mixed.jsonl", {CrossInk()}, "{\"strokes\": [[[5, -3]]]}\n" +
                                                                 tools::ToJsonLine(SquareInk()) + "\n");
  CliResult r = RunCli({"recognize", "--model", Model(), file});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr(file + ":2: stroke 1, point 1: coordinate -3 is outside 0..32767"));
  EXPECT_THAT(r.out, HasSubstr(file + ":1 [十]"));
  EXPECT_THAT(r.out, HasSubstr(file + ":3 [口]"));

  r = RunCli({"recognize", "--model", Model(), dir_->File("absent.jsonl"), file});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_THAT(r.err, HasSubstr("absent.jsonl: cannot open"));
  EXPECT_THAT(r.out, HasSubstr(file + ":3 [口]"));
}

TEST_F(Cli, RecognizeKeepsEachInkOnOneLineAndReadsTheCollectionsForms) {
  // A label that is a control character stays on its line, escaped.
  const std::string file = dir_->File("nul label.jsonl");
  // The doubled backslash puts the six characters of a JSON escape into the file, so the NUL
  // appears only once the record has been parsed.
  WriteFile(file, "{\"label\": \"\\u0000\", \"strokes\": [[[100, 200], [300, 200]], [[200, 100], "
                  "[200, 300]]]}\n");
  CliResult r = RunCli({"recognize", "--model", Model(), file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith(file + ":1 [\\x00]:  十 "));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  // The same in a picture's title: an SVG holds no raw control character.
  r = RunCli({"render", file, "-o", scratch_.File("nul.svg")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string svg = ReadFile(scratch_.File("nul.svg"));
  EXPECT_EQ(svg.find('\0'), std::string::npos);
  EXPECT_THAT(svg, HasSubstr("\\x00"));

  const std::string fixtures = std::string(ORVO_SOURCE_DIR) + "/tests/tools/fixtures/";
  r = RunCli({"recognize", "--model", Model(), "--top", "1", fixtures + "characters.xml",
              fixtures + "digits.unipen"});
  // Each fixture holds a record that cannot be read, hence 1, while the good records before it are
  // still recognized.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.out, HasSubstr("characters.xml:6 [十]:  十 "));
  EXPECT_THAT(r.out, HasSubstr("digits.unipen:15 [4]: "));
  EXPECT_THAT(r.err, HasSubstr("characters.xml:19: stroke 1, point 2 has no y attribute"));
  EXPECT_THAT(r.err, HasSubstr("digits.unipen:17: delineation names component 9"));

  // A form given explicitly: JSON read as S-expressions is reported, not guessed.
  r = RunCli({"recognize", "--model", Model(), "--ink-format", "sexp", file});
  // Choosing the wrong form makes the records unreadable, which is 1; a form that does not exist,
  // as with csv below, is a usage error and gives 2.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr(":1: not an ink record (expected a (character ...) S-expression)"));
  r = RunCli({"recognize", "--model", Model(), "--ink-format", "csv", file});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("unknown ink format: csv"));
}

TEST_F(Cli, ModelsThatDoNotLoadAndBadOptions) {
  WriteFile(scratch_.File("short.orvo"), std::string(1000, '\0'));
  std::string broken = ReadFile(Model());
  broken[32] = '\x70';  // class 0's first prototype far past the fine area
  // The change is made in place, so the file keeps its full length and gets past the length check;
  // only the layout check can refuse it. In either byte order the four bytes give a number above
  // the model's 1217782 bytes.
  broken[33] = broken[34] = '\x70';
  broken[35] = '\x00';
  WriteFile(scratch_.File("broken.orvo"), broken);
  const std::string ink = Inks("one.jsonl", {CrossInk()});
  // Each row is one run with its expected exit code and a part of its error text. Models that do
  // not load give 3 and bad options 2. A group list with one unknown name is refused whole, even
  // though "digits" is valid, and 11 is just past the --top 10 accepted elsewhere.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"recognize", "--model", scratch_.File("short.orvo"), ink}, 3, "too short for a model"},
      {{"recognize", "--model", scratch_.File("broken.orvo"), ink}, 3, "does not follow the model layout"},
      {{"model", "info", scratch_.File("short.orvo")}, 3, "too short for a model"},
      {{"model", "info", scratch_.File("broken.orvo")}, 3, "does not follow the model layout"},
      {{"model", "info", scratch_.File("nothing.orvo")}, 3, "cannot open"},
      {{"recognize", "--model", Model(), "--range", "digits,kanji", ink}, 2, "unknown group list"},
      {{"recognize", "--model", Model(), "--top", "11", ink}, 2, "--top"},
      {{"recognize", "--model", Model(), "--format", "xml", ink}, 2, "--format"},
      {{"render", ink, "-o", scratch_.File("x.gif")}, 2, ".svg or .png"},
      {{"frobnicate"}, 2, "subcommand"},
  };
  for (const auto& c : cases) {
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.message << "\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST_F(Cli, RangeLimitsTheCandidatesToTheChosenGroups) {
  const std::string file = Inks("cross.jsonl", {CrossInk()});
  const CliResult r = RunCli({"recognize", "--model", Model(), "--range", "digits,upper", file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Neither 十 nor 口 belongs to these groups, so nothing remains. That is a valid answer, not an
  // error: the ink keeps its line and the exit code stays 0.
  EXPECT_EQ(r.out, file + ":1 [十]: (no candidate)\n");
}

TEST_F(Cli, ModelInfoSummarizesTheModel) {
  CliResult r = RunCli({"model", "info", Model()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("1217782 bytes, loads"));
  EXPECT_THAT(r.out, HasSubstr("\nclasses: 6870 (those with a coarse template that an ink can reach)\n"));
  // The columns after the name are the group's classes, the placeholders among them, the classes
  // left, and those of them without a fine prototype. Here 3755 - 0 = 3755, and one less, 3754,
  // because 十 has the model's only prototype.
  EXPECT_THAT(r.out, HasSubstr("  gb1           3755             0     3755  3754\n"));
  EXPECT_THAT(r.out, HasSubstr("  digits          10             0       10  10\n"));
  EXPECT_EQ(RunCli({"--version"}).out, std::string("orvo ") + tools::ToolVersion() + "\n");

  // Classes a builder left out hold placeholder templates, which are not
  // counted as the model's classes.
  std::string image = ReadFile(Model());
  const std::array<uint8_t, 64> placeholder = tools::PlaceholderTemplateBytes();
  // The template starts 3 bytes into each coarse record, so those leading bytes stay as they were.
  // Ten classes become placeholders, which takes the total from 6870 to 6860 and the digits' row
  // from 10 and 0 to 0 and 10.
  for (int k = 0; k < 10; ++k)  // the digits' records come first
    std::copy(placeholder.begin(), placeholder.end(),
              image.begin() + kCoarseRecordsOffset + k * kCoarseRecordSize + 3);
  WriteFile(scratch_.File("fewer.orvo"), image);
  r = RunCli({"model", "info", scratch_.File("fewer.orvo")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\nclasses: 6860 "));
  EXPECT_THAT(r.out, HasSubstr("  digits          10            10        0  0\n"));
  EXPECT_THAT(r.out, HasSubstr("fine prototypes: 1 in 1 classes (count word 1), 1 to 1 per class"));
  EXPECT_THAT(r.out, HasSubstr("fine area: "));
}

TEST_F(Cli, TeachStoresOnlyWhatTheRecognizerGetsWrong) {
  const std::string user = scratch_.File("user");
  const std::string square = Inks("square.jsonl", {SquareInk()});
  // 十's prototype beats 口, which has none: the sample is stored.
  CliResult r = RunCli({"teach", "--model", Model(), "--user", user, "口", square});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("stored as sample 0 of 口"));
  EXPECT_THAT(r.out, HasSubstr("(it was read as 十, with 口 as candidate 2; the store holds 1 sample)"));
  EXPECT_EQ(r.err, "");
  // 口 was a coarse candidate, so only the paired stores were written.
  EXPECT_TRUE(std::filesystem::exists(user + "/fine.db"));
  EXPECT_TRUE(std::filesystem::exists(user + "/ink.db"));
  // The absence matters as much as the two files above: a coarse store is not created when the
  // sample does not need one.
  EXPECT_FALSE(std::filesystem::exists(user + "/coarse.db"));
  // Now the stored sample matches exactly: nothing more is stored.
  r = RunCli({"teach", "--model", Model(), "--user", user, "口", square});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("not needed: already recognized as 口 first (the store holds 1 sample)"));
  // With the user's samples 口 now comes first.
  r = RunCli({"recognize", "--model", Model(), "--user", user, square});
  EXPECT_THAT(r.out, StartsWith(square + ":1 [口]:  口 "));
  r = RunCli({"recognize", "--model", Model(), square});
  // Without --user the old order returns, so teaching changed the user's stores and not the model.
  EXPECT_THAT(r.out, StartsWith(square + ":1 [口]:  十 "));
  // An ink labelled otherwise is still taught, with a warning.
  r = RunCli({"teach", "--model", Model(), "--user", user, "十", square});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("warning: " + square + ":1: the ink is labelled 口, taught as 十"));
  // Sample numbers run through the whole store, not per character: 口 holds number 0, so the first
  // sample of 十 is number 1.
  EXPECT_THAT(r.out, HasSubstr("stored as sample 1 of 十"));
}

TEST_F(Cli, TeachRefusesCharactersOutsideTheRepertoire) {
  // A GBK character that the class table does not hold, if there is one.
  std::string outside;
  for (int lead = 0x81; lead <= 0xFE && outside.empty(); ++lead)
    for (int trail = 0x40; trail <= 0xFE && outside.empty(); ++trail) {
      // The lead byte goes into the low half: 十, printed as CAAE, is 0xAECA here. Swapping the
      // halves would look up other characters.
      const uint16_t code = static_cast<uint16_t>(lead | (trail << 8));
      // The conversion is tested before its result is dereferenced, since not every byte pair is a
      // character. The first hit makes `outside` non-empty, which ends both loops.
      if (trail != 0x7F && LookupClassIndex(code) < 0 && tools::CodeToUtf8(code)) outside = *tools::CodeToUtf8(code);
    }
  const std::string square = Inks("square.jsonl", {SquareInk()});
  const std::string user = scratch_.File("user");
  const struct {
    std::string character;
    const char* message;
  } cases[] = {{"\xF0\x9F\x98\x80", "is not one character with a GBK code"},
               {"口口", "is not one character with a GBK code"},
               {outside, "is not in the repertoire"}};
  for (const auto& c : cases) {
    // `outside` stays empty if the class table covers every character the search tried; that row
    // then has nothing to check.
    if (c.character.empty()) continue;
    const CliResult r = RunCli({"teach", "--model", Model(), "--user", user, c.character, square});
    EXPECT_EQ(r.exitCode, 1) << c.character;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  // A refused character must not leave a store behind.
  EXPECT_FALSE(std::filesystem::exists(user + "/fine.db"));
  const CliResult missing = RunCli({"teach", "--model", Model(), "--user", user, "口", scratch_.File("no.jsonl")});
  EXPECT_EQ(missing.exitCode, 3);

  // A user folder whose store paths the library would refuse is refused
  // before any of its folders is made.
  const std::string deep = scratch_.File("new") + "/" + std::string(250, 'a') + "/" + std::string(250, 'b');
  const CliResult tooLong = RunCli({"teach", "--model", Model(), "--user", deep, "口", square});
  EXPECT_EQ(tooLong.exitCode, 3);
  EXPECT_THAT(tooLong.err, HasSubstr("user folder path too long"));
  EXPECT_FALSE(std::filesystem::exists(scratch_.File("new")));
}

TEST_F(Cli, SamplesListShowExportDelete) {
  const std::string user = scratch_.File("user");
  const std::string inks = Inks("two.jsonl", {SquareInk(), PersonInk()});
  // 口 and 人 both lose to 十 (人 is not even a coarse candidate).
  CliResult r = RunCli({"teach", "--model", Model(), "--user", user, "口", inks});
  // The rest of the test works on these two samples, so a failure here ends it at once. Both are
  // stored as 口, though the second ink is labelled 人.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_THAT(r.out, HasSubstr("the store holds 2 samples)"));
  const std::vector<std::string> base = {"samples", "--model", Model(), "--user", user};
  // Copies the common arguments on each call, so `base` stays unchanged and a call only names the
  // samples action and its own arguments.
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  };

  r = run({"list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\n0      口    BFDA        3      11\n"));
  // The last two numbers are strokes and points, as the output of "show 1" below confirms with 2
  // strokes and 7 points.
  EXPECT_THAT(r.out, HasSubstr("\n1      口    BFDA        2       7\n"));

  r = run({"show", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("sample 1: 口 BFDA, 2 strokes, 7 points\n+---"));
  EXPECT_THAT(r.out, HasSubstr("2"));  // the second stroke's mark

  r = run({"show", "0", "-o", scratch_.File("s.svg")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(ReadFile(scratch_.File("s.svg")), StartsWith("<svg"));

  r = run({"export"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<tools::InkProblem> problems;
  // Reading the export back with the ink reader proves that it is valid input for the other
  // subcommands, in store order.
  const auto exported = tools::ReadInkBytes(r.out, "export", &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(exported.size(), 2u);
  EXPECT_EQ(exported[0].ink.label, "口");
  EXPECT_EQ(exported[1].ink.strokes.size(), PersonInk().strokes.size());

  r = run({"delete", "0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("deleted sample 0 (口); 1 left"));
  r = run({"list"});
  // Deleting renumbers what follows: the former sample 1, with 2 strokes and 7 points, is now
  // sample 0. That is why "show 1" in the loop below has become out of range.
  EXPECT_THAT(r.out, HasSubstr("\n0      口    BFDA        2       7\n"));

  for (const auto& bad : {std::vector<std::string>{"show", "1"}, {"delete", "-1"}}) {
    r = run(bad);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("no sample"));
  }
  r = RunCli({"samples", "--model", Model(), "--user", scratch_.File("nobody"), "list"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_THAT(r.err, HasSubstr("does not exist"));
  // A store file too short to hold its header is refused and left as it is.
  WriteFile(user + "/ink.db", "short");
  r = run({"list"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_THAT(r.err, HasSubstr("cannot open the user stores"));
  // The contents are compared because opening a store could otherwise replace the damaged file
  // with an empty one and lose the user's data.
  EXPECT_EQ(ReadFile(user + "/ink.db"), "short");
}

TEST_F(Cli, RenderWritesSvgAndPng) {
  const std::string inks = Inks("two.jsonl", {CrossInk(), SquareInk()});
  CliResult r = RunCli({"render", inks, "-o", scratch_.File("a.svg"), "--model", Model()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string svg = ReadFile(scratch_.File("a.svg"));
  EXPECT_THAT(svg, StartsWith("<svg"));
  EXPECT_THAT(svg, HasSubstr("1. 十 CAAE "));
  // The normalized picture and the candidate list are looked for in the run that was given a
  // model; the later runs draw without one.
  EXPECT_THAT(svg, HasSubstr(">normalized 64 x 64<"));

  r = RunCli({"render", inks, "-o", scratch_.File("a.png"), "--index", "0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The file holds two inks, and --index 0 limits the picture to the first.
  EXPECT_THAT(r.err, HasSubstr(": 1 ink drawn"));
  const std::string png = ReadFile(scratch_.File("a.png"));
  // A PNG starts with 8 signature bytes, then the first chunk's 4-byte length and 4-byte type, so
  // IHDR stands at offset 12; its width and height end at byte 24. Stopping here on a short file
  // keeps the substr calls within the data.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");

  r = RunCli({"render", inks, "-o", scratch_.File("b.png"), "--index", "2"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("--index counts from 0, so 0..1, not 2"));
  r = RunCli({"render", inks, "-o", scratch_.File("no/such/dir.png")});
  // A missing parent folder is an error; the program does not create it.
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_THAT(r.err, HasSubstr("cannot write"));
}

TEST_F(Cli, BuildModelReportsTrainingInksItCannotUse) {
  const std::string labels = dir_->File("labels.jsonl");
  // Three records, each unusable for a different reason: no label, a label outside the repertoire,
  // and no strokes. With --inks-only nothing is left to train on.
  WriteFile(labels, "{\"strokes\": [[[1, 2]]]}\n{\"label\": \"\u2603\", \"strokes\": [[[1, 2]]]}\n"
                    "{\"label\": \"\u5341\", \"strokes\": []}\n");
  // This run fails on its options alone, so it stands before the skip and is checked even where
  // the stroke data is not installed.
  CliResult r = RunCli({"build-model", "--inks-only", "-o", scratch_.File("m.orvo")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("--inks-only needs --inks"));
  if (!tools::DataAvailable(tools::DataPaths::Default())) GTEST_SKIP() << "stroke data not installed";
  r = RunCli({"build-model", "--inks", labels, "--inks-only", "-o", scratch_.File("m.orvo")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr(labels + ":1: the ink has no label, so it cannot be trained on"));
  EXPECT_THAT(r.err, HasSubstr(labels + ":2: \"\u2603\" is not in the repertoire"));
  EXPECT_THAT(r.err, HasSubstr(labels + ":3: empty record"));
  EXPECT_THAT(r.err, HasSubstr("no labelled ink to train on"));
  // A failed build leaves no model file that could be taken for a finished one.
  EXPECT_FALSE(std::filesystem::exists(scratch_.File("m.orvo")));
}

TEST_F(Cli, EverySubcommandHasHelp) {
  // No model, user folder or input file is given, so help has to work before any of them is looked
  // for. "model info" is nested, and its help is asked for at the inner level.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"recognize", "--help"}, {"teach", "--help"}, {"samples", "--help"},
           {"model", "info", "--help"}, {"render", "--help"}}) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_THAT(r.out, HasSubstr("Exit codes")) << args[0];
  }
  EXPECT_THAT(RunCli({"recognize", "--help"}).out, HasSubstr("ORVO_MODEL"));
  EXPECT_THAT(RunCli({"teach", "--help"}).out, HasSubstr("fine.db"));
}

}  // namespace
}  // namespace orvo::test
