// The ink readers: the tool's own forms read back what the writers wrote and
// agree with each other, the form is found from the start of a file, every
// malformed record is reported with its line and skipped (quoting at most a
// short excerpt), and the records around it are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli_harness.h"
#include "common/gbk.h"
#include "common/ink_io.h"
#include "common/range_mask.h"

namespace orvo::tools {
namespace {

// Exact equality: the label, the number of strokes, and the points of each stroke in order. The
// size checks come first because the loops index both inks with the bounds of the first.
bool SameInk(const Ink& a, const Ink& b) {
  if (a.label != b.label || a.strokes.size() != b.strokes.size()) return false;
  for (size_t s = 0; s < a.strokes.size(); ++s) {
    if (a.strokes[s].size() != b.strokes[s].size()) return false;
    for (size_t p = 0; p < a.strokes[s].size(); ++p)
      if (a.strokes[s][p].x != b.strokes[s][p].x || a.strokes[s][p].y != b.strokes[s][p].y)
        return false;
  }
  return true;
}

TEST(InkReaders, EachFormReadsBackWhatWasWritten) {
  // The inks cover both ends of the coordinate range, 0 and 32767, a stroke of a single point, and
  // labels that are themselves syntax: a parenthesis for the S-expressions and a double quote for
  // JSON.
  const std::vector<Ink> inks = {test::CrossInk(), test::SquareInk(),
                                 Ink{"A", {{{0, 0}}, {{32767, 32767}, {5, 6}}}},
                                 Ink{"(", {{{1, 2}}}}, Ink{"\"", {{{3, 4}}}}};
  std::string json, sexp;
  for (const Ink& ink : inks) {
    json += ToJsonLine(ink) + "\n";
    sexp += ToSexpLine(ink) + "\n";
  }
  // No form is passed to the reader, so this also checks that each form is recognized from its
  // content.
  for (const std::string& bytes : {json, sexp, ToInkWordBytes(inks)}) {
    std::vector<InkProblem> problems;
    const std::vector<ParsedInk> read = ReadInkBytes(bytes, "f", &problems);
    EXPECT_TRUE(problems.empty()) << problems.front().Message();
    ASSERT_EQ(read.size(), inks.size()) << bytes.substr(0, 40);
    for (size_t k = 0; k < inks.size(); ++k) {
      Ink expected = inks[k];
      // The first byte tells the forms apart here: the ink words begin with the low byte of
      // CrossInk's first x, 100, which is neither '{' (123) nor '(' (40).
      if (bytes[0] != '{' && bytes[0] != '(') expected.label.clear();  // ink words carry none
      EXPECT_TRUE(SameInk(read[k].ink, expected)) << "record " << k;
      // Ink words have no text lines, so their line is the number of the ink, counted from 1. The
      // text forms agree because each record was written on one line.
      EXPECT_EQ(read[k].line, static_cast<int>(k) + 1);
      EXPECT_EQ(read[k].file, "f");
    }
  }
}

TEST(InkReaders, SexpMayRunOverLinesAfterAByteOrderMark) {
  const std::string text =
      "\xEF\xBB\xBF\n# a comment\n(character (value 人) (width 400) (height 400)\n"
      "  (strokes ((200 50) (180 200))\n   ((190 180) (260 300))))\n"
      "{\"strokes\": [[[1, 2]]]}\n";
  std::vector<InkProblem> problems;
  const auto read = ReadInkBytes(text, "f", &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].line, 3);
  EXPECT_TRUE(SameInk(read[0].ink, Ink{"人", {{{200, 50}, {180, 200}}, {{190, 180}, {260, 300}}}}));
  EXPECT_EQ(read[1].line, 6);
}

TEST(InkReaders, EmptyStrokesAreLeftOutByEveryForm) {
  // Each text holds an empty stroke before, between and after the two
  // strokes; the ink words cannot hold one at all.
  const Ink expected{"a", {{{12, 3}}, {{5, 6}, {7, 8}}}};
  for (const std::string text : {
           "(character (value a) (width 100) (strokes () ((12 3)) () ((5 6) (7 8)) ()))",
           "{\"label\": \"a\", \"strokes\": [[], [[12, 3]], [], [[5, 6], [7, 8]], []]}",
       }) {
    std::vector<InkProblem> problems;
    const auto read = ReadInkBytes(text, "f", &problems);
    ASSERT_EQ(read.size(), 1u) << text;
    EXPECT_TRUE(SameInk(read[0].ink, expected)) << text;
    // Writing the parsed ink out as words and reading it again shows that no empty stroke survived
    // unseen. The problem list is not cleared in between, so the check at the end covers both
    // reads.
    const auto words = ReadInkBytes(ToInkWordBytes({read[0].ink}), "w", &problems);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].ink.strokes.size(), 2u);
    EXPECT_TRUE(problems.empty());
  }
}

struct MalformedCase {
  const char* line;
  const char* problem;  // part of the reported problem
};

class MalformedRecord : public ::testing::TestWithParam<MalformedCase> {};

// The bad line stands between two good ones, so a reader that stops at the first error, or loses
// count of the lines while skipping, fails here.
TEST_P(MalformedRecord, IsReportedWithItsLineAndTheOthersAreKept) {
  const std::string good = "{\"label\": \"一\", \"strokes\": [[[10, 10], [90, 12]]]}\n";
  const std::string text = good + GetParam().line + "\n" + good;
  std::vector<InkProblem> problems;
  const auto read = ReadInkBytes(text, "in.jsonl", &problems);
  // Exactly one problem per bad record: a reader that went on parsing the rest of the line would
  // add more.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_FALSE(problems[0].unreadable);
  EXPECT_NE(problems[0].problem.find(GetParam().problem), std::string::npos)
      << problems[0].problem;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(problems[0].Message().rfind("in.jsonl:2: ", 0), 0u);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].line, 1);
  EXPECT_EQ(read[1].line, 3);
}

// Strokes, points and columns count from 1. An empty stroke still takes a number, so in "() ((12 3
// 4)) ((5 6))" the bad point is in stroke 2 although empty strokes are left out of a parsed ink.
// In the 0xFF case eleven bytes come before the bad one, hence column 12. The last case has one
// ')' too many, which costs the whole record, not just the extra character.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedRecord,
    ::testing::Values(
        MalformedCase{"{\"strokes\": [[[1, 2]]", "not valid JSON"},
        MalformedCase{"[1, 2]", "not an ink record"},
        MalformedCase{"{\"label\": \"x\"}", "no \"strokes\" array"},
        MalformedCase{"{\"strokes\": [[[1, 2], [3]]]}", "stroke 1, point 2 is not a pair"},
        MalformedCase{"{\"strokes\": [[[1, 2]], 5]}", "stroke 2 is not an array"},
        MalformedCase{"{\"strokes\": [[[1, -1]]]}", "coordinate -1 is outside 0..32767"},
        MalformedCase{"{\"strokes\": [[[32768, 0]]]}", "coordinate 32768 is outside"},
        MalformedCase{"{\"strokes\": [[[1.5, 0]]]}", "must be integers"},
        MalformedCase{"{\"strokes\": [[[\"1\", 0]]]}", "must be integers"},
        MalformedCase{"{\"label\": \"ab\", \"strokes\": []}", "not one character"},
        MalformedCase{"{\"label\": 7, \"strokes\": []}", "\"label\" is not a string"},
        MalformedCase{"{\"strokes\": [[[1e999, 2]]]}", "not valid JSON"},
        MalformedCase{"(character (value 人) (strokes ((1 2) (3 x))))", "\"x\" is not an integer"},
        MalformedCase{"(character (value 人) (strokes ((1 2) (-3 4))))", "coordinate -3"},
        MalformedCase{"(character (value 人) (strokes ((1 2) (3))))", "not a pair (x y)"},
        MalformedCase{"(character (value a) (width 100) (00) (strokes () ((12 3 4)) ((5 6))))",
                      "stroke 2, point 1 is not a pair (x y)"},
        MalformedCase{"{\"strokes\": [[[1, 2, 3]]]}", "stroke 1, point 1 is not a pair [x, y]"},
        MalformedCase{"{\"strokes\": []}", "empty record: the ink has no point"},
        MalformedCase{"{\"label\": \"a\", \"strokes\": [[], []]}", "empty record"},
        MalformedCase{"(character (value a) (strokes ()))", "empty record"},
        MalformedCase{"hello", "not an ink record (expected a JSON object or a (character ...) "
                               "S-expression): \"hello\""},
        MalformedCase{"{\"label\": \"\xFF\", \"strokes\": [[[1, 2]]]}", "byte 0xFF at column 12"},
        MalformedCase{"(character (value 人))", "no (strokes ...) list"},
        MalformedCase{"(glyph (strokes))", "not a (character ...) record"},
        MalformedCase{"(character (strokes ((1 2)))))", "unexpected ')'"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
      // Test names may hold only letters, digits and underscores, so the cases are named by index,
      // not by their text.
      return "Case" + std::to_string(info.index);
    });

TEST(InkReaders, TooManyEntriesIsAnError) {
  Ink big{"", {Stroke(kMaxInkEntries - 1, Point{1, 1})}};  // + pen-up + end = one too many
  std::vector<InkProblem> problems;
  EXPECT_TRUE(ReadInkBytes(ToJsonLine(big), "f", &problems).empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].problem.find("more than 32767"), std::string::npos);
  // One point fewer lands exactly on the limit, which is still accepted: kMaxInkEntries - 2 points
  // plus the two markers make kMaxInkEntries.
  big.strokes[0].pop_back();
  problems.clear();
  EXPECT_EQ(ReadInkBytes(ToJsonLine(big), "f", &problems).size(), 1u);
  EXPECT_TRUE(problems.empty());
}

TEST(InkReaders, BadInputIsQuotedShortAndOverlongRecordsAreRefusedUnread) {
  const std::string good = "{\"strokes\": [[[1, 2]]]}\n";
  // One byte over the limit by itself, so any record holding it is too long whatever surrounds it.
  const std::string huge(kMaxRecordBytes + 1, '7');
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {
      {"{\"label\": \"" + std::string(100000, 'a') + "\", \"strokes\": [[[1, 2]]]}",
       "label \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\" (100000 bytes) is not one character"},
      {"{\"strokes\": [[[1, " + huge + "]]]}", "bytes is longer than 2097152 bytes; skipped unread"},
      {"(character (strokes ((1 2)\n" + std::string(kMaxRecordBytes / 2, ' ') + "\n" +
           std::string(kMaxRecordBytes / 2, ' ') + "\n)))",
       "S-expression record longer than 2097152 bytes"},
      {"{\"strokes\": [[[1, \"" + huge.substr(0, 100000) + "]]]}", "not valid JSON"},
      {"(character (strokes ((1 " + std::string(5000, '9') + "))))", "(5000 bytes) is not an integer"},
  };
  // Between them the cases cover both ways to exceed the limit: a single overlong line, and an
  // S-expression whose lines each fit but whose sum does not, so the length has to be added up
  // across lines. The other cases stay under the limit and check that long content is shortened in
  // the message.
  for (const auto& c : cases) {
    std::vector<InkProblem> problems;
    const auto read = ReadInkBytes(good + c.text + "\n" + good, "f", &problems);
    ASSERT_EQ(problems.size(), 1u) << c.problem;
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_NE(problems[0].problem.find(c.problem), std::string::npos) << problems[0].problem.substr(0, 300);
    // Bounds the whole message, however long the offending text is.
    EXPECT_LT(problems[0].problem.size(), 200u);
    ASSERT_EQ(read.size(), 2u) << c.problem;
    EXPECT_EQ(read[1].line, 3 + std::count(c.text.begin(), c.text.end(), '\n'));
  }
}

TEST(InkReaders, TheFormIsFoundFromTheStartOfTheFile) {
  const std::string words = ToInkWordBytes({test::CrossInk()});
  // A first point at x = 123 starts with '{' and NUL.
  const std::string braceWords = ToInkWordBytes({Ink{"", {{{123, 40}, {60, 46}}}}});
  const struct {
    std::string bytes;
    InkFormat format;
  } cases[] = {
      {"{\"strokes\": []}", InkFormat::kText},
      {"\xEF\xBB\xBF \n (character", InkFormat::kText},
      {"# inks\n\x00", InkFormat::kText},
      {"hello\n", InkFormat::kText},
      {"", InkFormat::kText},
      {".VERSION 1.0\n", InkFormat::kUnipen},
      {"<?xml version=\"1.0\"?>", InkFormat::kXml},
      {words, InkFormat::kWords},
      {braceWords, InkFormat::kWords},
      {"{\xFF\n", InkFormat::kWords},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DetectInkFormat(c.bytes), c.format) << c.bytes.substr(0, 20);

  // Two JSON lines and a stray NUL at the end: both inks, and the byte's line.
  std::vector<InkProblem> problems;
  const std::string text = ToJsonLine(test::CrossInk()) + "\n" + ToJsonLine(test::SquareInk()) + "\n";
  // The NUL is at the very end, after two complete lines, so it does not turn the detected form
  // into ink words; it forms a third line of its own.
  EXPECT_EQ(ReadInkBytes(text + '\0', "f", &problems).size(), 2u);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Message(), "f:3: byte 0x00 at column 1 is not text; line skipped");

  // A form given explicitly wins over the content.
  problems.clear();
  // Both lines are valid JSON, yet each is refused under the S-expression form, hence two problems
  // and no ink.
  EXPECT_TRUE(ReadInkBytes(text, "f", &problems, InkFormat::kSexp).empty());
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].problem.find("expected a (character ...) S-expression"), std::string::npos);
  problems.clear();
  EXPECT_EQ(ReadInkBytes(braceWords, "f", &problems, InkFormat::kWords).size(), 1u);
  EXPECT_EQ(ParseInkFormat("unipen"), InkFormat::kUnipen);
  // A name that is not accepted gives no value instead of falling back to some form.
  EXPECT_EQ(ParseInkFormat("JSON"), std::nullopt);
}

TEST(InkReaders, EscapingAndExcerpts) {
  // The explicit length of 7 keeps the NUL in the string; without it the text would end after the
  // first letter. Bytes of a multi-byte character pass through unescaped.
  EXPECT_EQ(EscapeControls(std::string("a\0b\n\t\x7F\x1B", 7) + "永"), "a\\x00b\\n\\t\\x7F\\x1B永");
  // Text within the limit is quoted as it is. The byte count appears once something was cut and
  // gives the full length: with a limit of 4, "ab" plus two three-byte characters is cut back to 2
  // bytes but reported as 8.
  EXPECT_EQ(Excerpt("short"), "\"short\"");
  // Cut at a character boundary: 永 is three bytes.
  EXPECT_EQ(Excerpt("ab永永", 4), "\"ab...\" (8 bytes)");
}

TEST(InkReaders, DeepNestingIsRefusedNotOverflowed) {
  // The parentheses balance, so depth is the fault reported. A reader that recursed once per level
  // without a limit could run out of stack at 200,000 levels.
  const std::string deep = "(character " + std::string(200000, '(') + std::string(200000, ')') + ")";
  std::vector<InkProblem> problems;
  EXPECT_TRUE(ReadInkBytes(deep, "f", &problems).empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].problem.find("nested too deeply"), std::string::npos);
}

TEST(InkReaders, UnclosedSexpAtTheEndIsReported) {
  std::vector<InkProblem> problems;
  EXPECT_TRUE(ReadInkBytes("\n(character (strokes ((1 2))\n", "f", &problems).empty());
  ASSERT_EQ(problems.size(), 1u);
  // The problem names the line where the open record began, not the end of the text where the
  // missing ')' was noticed.
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_NE(problems[0].problem.find("missing ')'"), std::string::npos);
}

TEST(InkReaders, InkWordProblemsSkipOnlyTheirInk) {
  const std::string one = ToInkWordBytes({test::CrossInk()});
  // Builds one four-byte entry: x, then y, each as a 16-bit value with the low byte first.
  // Negative values keep their two's complement bits, so -2 becomes FE FF. An x of -1 makes a
  // marker: y = 0 lifts the pen, y = -1 ends the ink.
  auto word = [](int16_t x, int16_t y) {
    std::string w(4, '\0');
    w[0] = static_cast<char>(x & 0xFF), w[1] = static_cast<char>((x >> 8) & 0xFF);
    w[2] = static_cast<char>(y & 0xFF), w[3] = static_cast<char>((y >> 8) & 0xFF);
    return w;
  };
  const struct {
    std::string bytes;
    size_t good;
    const char* problem;
  } cases[] = {
      {one + word(5, 5) + word(-2, 7) + word(-1, 0) + word(-1, -1) + one, 2, "neither a point nor a marker"},
      {one + word(5, 5) + word(-1, 0), 1, "does not end with the end marker"},
      {one + "\x01\x02", 1, "2 trailing bytes"},
  };
  // After a bad entry the reader goes on to that ink's end marker, so the ink behind it is still
  // read and two are good. An ink cut off before its end marker is dropped while the one before it
  // stays. Two bytes cannot fill a four-byte entry and are reported as trailing.
  for (const auto& c : cases) {
    std::vector<InkProblem> problems;
    const auto read = ReadInkBytes(c.bytes, "w.ink", &problems);
    EXPECT_EQ(read.size(), c.good) << c.problem;
    ASSERT_EQ(problems.size(), 1u) << c.problem;
    EXPECT_NE(problems[0].problem.find(c.problem), std::string::npos) << problems[0].problem;
  }
}

TEST(InkReaders, AMissingFileIsUnreadable) {
  std::vector<InkProblem> problems;
  EXPECT_TRUE(ReadInks(std::string("/nonexistent/ink.jsonl"), &problems).empty());
  ASSERT_EQ(problems.size(), 1u);
  // The flag separates a file that could not be read from a bad record inside one; the message
  // then has no line number after the path.
  EXPECT_TRUE(problems[0].unreadable);
  EXPECT_NE(problems[0].Message().find("/nonexistent/ink.jsonl: cannot open"), std::string::npos);
}

// A code holds the first GBK byte in its low half, so B0 A1 is 0xA1B0, while four typed hex digits
// give the bytes in their written order, in either case. A single ASCII character stands for its
// full-width form: "1" is A3 B1, thus 0xB1A3, and a space is A1 A1. Text of several characters
// that is not such a code, a character outside GBK and empty text have no code.
TEST(CharacterCodes, AsTyped) {
  const struct {
    const char* text;
    std::optional<uint16_t> code;
  } cases[] = {
      {"啊", 0xA1B0}, {"B0A1", 0xA1B0}, {"b0a1", 0xA1B0}, {"1", 0xB1A3}, {"A", 0xC1A3},
      {"z", 0xFAA3},  {" ", 0xA1A1},    {"ab", std::nullopt}, {"\xF0\x9F\x98\x80", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CharacterToCode(c.text), c.code) << c.text;
}

// Names are joined by OR, so repeating a group changes nothing: "gb1,all" equals "all", and 0x01,
// 0x06 and 0x68 together make 0x6F. An empty name, as after a trailing comma, makes the whole text
// invalid; the result is then no value, not a mask of 0.
TEST(RangeMask, GroupNames) {
  const struct {
    const char* text;
    std::optional<int> mask;
  } cases[] = {
      {"all", 0x6F}, {"digits", 0x01}, {"upper,lower", 0x06}, {"symbols,gb1,gb2", 0x68},
      {"gb1,all", 0x6F}, {"", std::nullopt}, {"digits,", std::nullopt}, {"latin", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRangeMask(c.text), c.mask) << c.text;
}

}  // namespace
}  // namespace orvo::tools
