// The readers of handwriting collections' forms (CASIA .pot samples, UNIPEN,
// XML character collections) on small hand-written fixtures: what they read,
// where they find each record, and how they report a broken one while
// keeping the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_harness.h"
#include "common/ink_io.h"

namespace orvo::tools {
namespace {

// Built from the source directory given at compile time, so the tests do not depend on the working
// directory.
const std::string kFixtures = std::string(ORVO_SOURCE_DIR) + "/tests/tools/fixtures/";

// The line field holds where the reader found the record: a text line for UNIPEN and XML, the
// number of the sample for .pot files.
struct Expected {
  int line;
  const char* label;
  std::vector<Stroke> strokes;
};

// The sizes are asserted before anything is indexed. A failed ASSERT returns from this helper
// alone; the calling test goes on with its next check.
void ExpectInks(const std::vector<ParsedInk>& read, const std::vector<Expected>& expected) {
  ASSERT_EQ(read.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("ink " + std::to_string(k));
    EXPECT_EQ(read[k].line, expected[k].line);
    EXPECT_EQ(read[k].ink.label, expected[k].label);
    ASSERT_EQ(read[k].ink.strokes.size(), expected[k].strokes.size());
    for (size_t s = 0; s < expected[k].strokes.size(); ++s) {
      ASSERT_EQ(read[k].ink.strokes[s].size(), expected[k].strokes[s].size()) << "stroke " << s;
      for (size_t p = 0; p < expected[k].strokes[s].size(); ++p) {
        EXPECT_EQ(read[k].ink.strokes[s][p].x, expected[k].strokes[s][p].x);
        EXPECT_EQ(read[k].ink.strokes[s][p].y, expected[k].strokes[s][p].y);
      }
    }
  }
}

std::vector<std::string> Messages(const std::vector<InkProblem>& problems) {
  std::vector<std::string> out;
  for (const InkProblem& p : problems) out.push_back(p.Message());
  return out;
}

// A file's text, how many inks it gives, and its one problem (a part of the
// message; none when null).
struct FileCase {
  std::string text;
  size_t inks;
  const char* problem;
};

// N is deduced from the array, so a case can be added to a table without updating a count.
template <size_t N>
void ExpectCases(const FileCase (&cases)[N], InkFormat format) {
  for (const FileCase& c : cases) {
    std::vector<InkProblem> problems;
    const auto read = ReadInkBytes(c.text, "f", &problems, format);
    EXPECT_EQ(read.size(), c.inks) << c.text.substr(0, 60);
    if (c.problem == nullptr) {
      // The message is streamed only when the check fails, so indexing element 0 does not touch an
      // empty list.
      EXPECT_TRUE(problems.empty()) << Messages(problems)[0];
      continue;
    }
    // A count other than one ends the whole helper, and the cases after it are not run.
    ASSERT_EQ(problems.size(), 1u) << c.text.substr(0, 60);
    EXPECT_NE(problems[0].Message().find(c.problem), std::string::npos) << problems[0].Message();
    // Some inputs hold a label of 100000 bytes or a component number of 20000; the message has to
    // shorten such text instead of quoting it whole.
    EXPECT_LT(problems[0].Message().size(), 200u);
  }
}

TEST(UnipenReader, OneInkPerCharacterSegmentFromItsComponents) {
  const std::string path = kFixtures + "digits.unipen";
  std::vector<InkProblem> problems;
  // No format is passed, so the reader also has to recognize UNIPEN by itself. The numbers
  // expected below are those of the lines with the .SEGMENT records.
  const auto read = ReadInks(path, &problems);
  ExpectInks(read, {
                       {11, "1", {{{100, 100}, {102, 180}, {101, 260}}}},
                       // Component 2 is the recorded pen-up trajectory: no stroke.
                       {13, "7", {{{300, 100}, {380, 102}}, {{380, 102}, {330, 260}}}},
                       {15, "4", {{{560, 100}, {520, 200}, {600, 200}}, {{580, 140}, {580, 260}}}},
                   });
  EXPECT_EQ(Messages(problems),
            std::vector<std::string>{path + ":17: delineation names component 9, the file has 7"});
}

TEST(UnipenReader, ProblemsOfTheFileAndOfSegments) {
  // Two kinds of fault are told apart. A line that is no point, such as 1 x, is reported at its
  // own line and dropped while the ink survives. A fault in the segment or its coordinates, such
  // as 40000, refuses the ink and is reported at the line where the ink begins.
  const FileCase cases[] = {
      // Without segments the whole file is one unlabelled ink.
      {".COORD X Y\n.PEN_DOWN\n1 2\n3 4\n.PEN_UP\n.PEN_DOWN\n5 6\n.PEN_UP\n", 1, nullptr},
      // .COORD puts X and Y where it names them.
      {".COORD T Y X\n.SEGMENT CHARACTER 0 ? \"a\"\n.PEN_DOWN\n0 2 1\n.PEN_UP\n", 1, nullptr},
      {".SEGMENT CHARACTER 0 ? \"a\"\n.PEN_DOWN\n1 2\n1 x\n.PEN_UP\n", 1,
       "f:4: not a point of integer coordinates: \"1 x\""},
      {".SEGMENT CHARACTER 0 ? \"a\"\n.PEN_DOWN\n1 40000\n.PEN_UP\n", 0,
       "f:1: stroke 1, point 1: coordinate 40000 is outside 0..32767"},
      {".SEGMENT CHARACTER 1-0 ? \"a\"\n.PEN_DOWN\n1 2\n.PEN_UP\n", 0, "f:1: delineation \"1-0\" runs backwards"},
      {".SEGMENT CHARACTER 0:5 ? \"a\"\n.PEN_DOWN\n1 2\n.PEN_UP\n", 0,
       "f:1: delineation names point 5 of component 0, which has 1"},
      {".SEGMENT CHARACTER 0 ? \"ab\"\n.PEN_DOWN\n1 2\n.PEN_UP\n", 0, "f:1: label \"ab\" is not one character"},
      {".SEGMENT CHARACTER 0,0-0x ? \"a\"\n.PEN_DOWN\n1 2\n.PEN_UP\n", 0, "is not a component number"},
      {".SEGMENT CHARACTER " + std::string(20000, '0') + "-0 ? \"a\"\n.PEN_DOWN\n1 2\n.PEN_UP\n", 0,
       "(20000 bytes) is not a component number"},
      {"1 2\n.PEN_DOWN\n1 2\n.PEN_UP\n", 1, "f:1: coordinates outside a .PEN_DOWN or .PEN_UP block"},
      {".INCLUDE other.pen\n.PEN_DOWN\n1 2\n.PEN_UP\n", 1, "f:1: .INCLUDE is not followed"},
      {".SEGMENT CHARACTER 0 ? \"a\"\n.PEN_DOWN\n.PEN_UP\n", 0, "f:1: empty record"},
  };
  ExpectCases(cases, InkFormat::kUnipen);
  std::vector<InkProblem> problems;
  const auto swapped = ReadInkBytes(cases[1].text, "f", &problems);
  ExpectInks(swapped, {{2, "a", {{{1, 2}}}}});
  const auto whole = ReadInkBytes(cases[0].text, "f", &problems);
  // Without a segment the ink has no label, and its line is 2, where the first .PEN_DOWN stands
  // after .COORD.
  ExpectInks(whole, {{2, "", {{{1, 2}, {3, 4}}, {{5, 6}}}}});
}

TEST(XmlInkReader, EveryCharacterOfTheCollection) {
  const std::string path = kFixtures + "characters.xml";
  std::vector<InkProblem> problems;
  const auto read = ReadInks(path, &problems);
  ExpectInks(read, {
                       {6, "十", {{{100, 200}, {300, 201}}, {{200, 100}, {201, 300}}}},
                       {27, "人", {{{200, 50}, {100, 300}}, {{190, 150}, {300, 300}}}},
                   });
  EXPECT_EQ(Messages(problems),
            std::vector<std::string>{path + ":19: stroke 1, point 2 has no y attribute"});
}

TEST(XmlInkReader, ProblemsOfTheDocumentAndOfCharacters) {
  const std::string point = "<point x=\"1\" y=\"2\"/>";
  // Characters completed before a syntax error are kept, so the second and third cases give one
  // ink and one problem. The last case nests entities that multiply at each level: a few hundred
  // bytes would expand to millions, and the document has to be refused instead. A document without
  // characters has no line to point at, so its message starts with f: alone.
  const FileCase cases[] = {
      {"<character><utf8>a</utf8><strokes><stroke>" + point + "</stroke></strokes></character>", 1,
       nullptr},
      {"<character>\n<utf8>a</utf8><strokes><stroke>" + point + "</stroke></strokes></character>\n"
       "<character>", 1, "f:3: not well-formed XML: junk after document element"},
      {"<character-collection><character><utf8>a</utf8><strokes><stroke>" + point +
           "</stroke></strokes></character>\n<character><strokes>",
       1, "f:2: not well-formed XML: no element found"},
      {"<character><utf8>ab</utf8><strokes><stroke>" + point + "</stroke></strokes></character>", 0,
       "f:1: label \"ab\" is not one character"},
      {"<character><utf8>" + std::string(100000, 'a') + "</utf8><strokes><stroke>" + point +
           "</stroke></strokes></character>",
       0, "(100000 bytes) is not one character"},
      {"<character><strokes><stroke><point x=\"1.5\" y=\"2\"/></stroke></strokes></character>", 0,
       "f:1: stroke 1, point 1: coordinate \"1.5\" is not an integer"},
      {"<character><strokes><stroke><point x=\"-1\" y=\"2\"/></stroke></strokes></character>", 0,
       "coordinate -1 is outside 0..32767"},
      {"<character><strokes><stroke></stroke></strokes></character>", 0, "f:1: empty record"},
      {"<characters/>", 0, "f: no <character> element"},
      {"<!DOCTYPE a [<!ENTITY b \"bbbbbbbbbbbbbbbb\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
       "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;"
       "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
       "<character><utf8>&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;</utf8></character>",
       0, "not well-formed XML"},
  };
  ExpectCases(cases, InkFormat::kAuto);
}

// A CASIA sample: size, code field, stroke count, then the entries.
std::string PotSample(const std::string& code, std::vector<Stroke> strokes, int countDelta = 0,
                      bool end = true) {
  // The entries are built first because the size field in front of them counts their bytes.
  std::string entries;
  // Writes 16 bits with the low byte first. The masks make negative markers come out in two's
  // complement: -1 becomes FF FF.
  auto put16 = [&](int v) {
    entries += static_cast<char>(v & 0xFF);
    entries += static_cast<char>((v >> 8) & 0xFF);
  };
  for (const Stroke& s : strokes) {
    for (const Point& p : s) put16(p.x), put16(p.y);
    // The pair (-1, 0) closes a stroke; (-1, -1) below closes the sample.
    put16(-1), put16(0);
  }
  if (end) put16(-1), put16(-1);
  std::string out;
  // The size covers the whole sample: 4 bytes of size, 4 of code and 2 of stroke count, plus the
  // entries. One stroke of two points has 8 + 4 + 4 = 16 bytes of entries, which makes 26.
  const uint32_t size = static_cast<uint32_t>(10 + entries.size());
  for (int k = 0; k < 4; ++k) out += static_cast<char>((size >> (8 * k)) & 0xFF);
  out += code;
  // A nonzero countDelta makes the header disagree with the strokes that follow, for the broken
  // sample of the test below.
  const int count = static_cast<int>(strokes.size()) + countDelta;
  out += static_cast<char>(count & 0xFF);
  out += static_cast<char>(count >> 8);
  return out + entries;
}

TEST(PotReader, SamplesWithTheirCodesAndBrokenOnesByPosition) {
  const Stroke h{{100, 200}, {300, 201}}, v{{200, 100}, {201, 300}};
  // The explicit length keeps the zero bytes that fill the code field; without it the string would
  // end at the first of them.
  const std::string ten = PotSample(std::string("\xCA\xAE\x00\x00", 4), {h, v});  // 十
  const std::string seven = PotSample(std::string("7\0\0\0", 4), {h});
  // Seven records: two good ones, a wrong stroke count, a code that is no character, a good one,
  // one without strokes, and three stray bytes. The good fifth shows that reading resumes after
  // broken samples whose size is right.
  const std::string file = ten + seven + PotSample(std::string("\xCA\xAE\0\0", 4), {h}, 1) +
                           PotSample(std::string("\x01\x02\0\0", 4), {h}) + ten +
                           PotSample(std::string("\xCA\xAE\0\0", 4), {}) + std::string("\x30\0\0", 3);
  EXPECT_EQ(DetectInkFormat(file), InkFormat::kPot);
  // The program's own word format is binary too and must not be taken for .pot.
  EXPECT_EQ(DetectInkFormat(ToInkWordBytes({Ink{"", {h, v}}})), InkFormat::kWords);
  std::vector<InkProblem> problems;
  const auto read = ReadInkBytes(file, "s.pot", &problems);
  ExpectInks(read, {{1, "十", {h, v}}, {2, "7", {h}}, {5, "十", {h, v}}});
  // Byte 64, after samples of 38 and 26 bytes. The broken ones add 26 each, so the fourth starts
  // at 64 + 26; the sixth also has the 38 bytes of the fifth before it; the empty sample adds 14,
  // hence 66.
  const size_t third = ten.size() + seven.size();
  EXPECT_EQ(Messages(problems),
            (std::vector<std::string>{
                "s.pot:3: sample 3 (from byte " + std::to_string(third) +
                    "): header says 2 strokes, the sample has 1",
                "s.pot:4: sample 4 (from byte " + std::to_string(third + 26) +
                    "): code field does not hold a character",
                "s.pot:6: sample 6 (from byte " + std::to_string(third + 52 + ten.size()) +
                    "): empty record: the ink has no point",
                "s.pot:7: sample 7 (from byte " + std::to_string(third + 66 + ten.size()) +
                    "): 3 bytes left, too few for a sample",
            }));

  // A size that runs past the end stops the reading there.
  std::string bad = ten;
  // Raises the size from 38 to 127, more than the 76 bytes of both samples. The size is what leads
  // to the next sample, so the intact second one cannot be found either.
  bad[0] = static_cast<char>(0x7F);
  problems.clear();
  EXPECT_TRUE(ReadInkBytes(bad + ten, "s.pot", &problems, InkFormat::kPot).empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].problem, "sample 1 (from byte 0): size 127 does not fit the file; the rest of it is skipped");
}

}  // namespace
}  // namespace orvo::tools
