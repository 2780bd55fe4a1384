// Fuzz target: the command-line tool's ink readers (every form, found from
// the start of the input). Whatever the bytes, reading returns; every ink it
// keeps has a point, holds only points within 0..32767 and no empty stroke,
// and fits the library's entry limit; writing a kept ink in each of the
// tool's forms and reading it back gives the same strokes (and label, where
// the form holds one).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ink_io.h"

using namespace orvo::tools;

namespace {

[[noreturn]] void Fail(const char* what) {
  __builtin_printf("ink parser fuzzer: %s\n", what);
  std::abort();
}

bool SameStrokes(const Ink& a, const Ink& b) {
  if (a.strokes.size() != b.strokes.size()) return false;
  for (size_t s = 0; s < a.strokes.size(); ++s) {
    if (a.strokes[s].size() != b.strokes[s].size()) return false;
    for (size_t i = 0; i < a.strokes[s].size(); ++i) {
      if (a.strokes[s][i].x != b.strokes[s][i].x || a.strokes[s][i].y != b.strokes[s][i].y) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<InkProblem> problems;
  const std::vector<ParsedInk> inks = ReadInkBytes(bytes, "fuzz", &problems);
  for (const InkProblem& problem : problems) (void)problem.Message();
  for (const ParsedInk& parsed : inks) {
    size_t entries = 1;
    for (const Stroke& stroke : parsed.ink.strokes) {
      if (stroke.empty()) Fail("an empty stroke was kept");
      entries += stroke.size() + 1;
      for (const Point& p : stroke) {
        if (p.x < 0 || p.x > kMaxCoordinate || p.y < 0 || p.y > kMaxCoordinate) {
          Fail("a point outside 0..32767 was kept");
        }
      }
    }
    if (entries > static_cast<size_t>(orvo::kMaxInkEntries)) Fail("an ink beyond the entry limit was kept");
    if (entries == 1) Fail("an ink without a point was kept");

    std::vector<InkProblem> again;
    const std::vector<ParsedInk> words =
        ReadInkBytes(ToInkWordBytes({parsed.ink}), "words", &again, InkFormat::kWords);
    const std::vector<ParsedInk> sexp =
        ReadInkBytes(ToSexpLine(parsed.ink) + "\n", "sexp", &again, InkFormat::kSexp);
    const std::vector<ParsedInk> json =
        ReadInkBytes(ToJsonLine(parsed.ink) + "\n", "json", &again, InkFormat::kJson);
    if (words.size() != 1 || !SameStrokes(words[0].ink, parsed.ink)) Fail("ink words do not read back");
    if (sexp.size() != 1 || !SameStrokes(sexp[0].ink, parsed.ink)) Fail("S-expression does not read back");
    if (json.size() != 1 || !SameStrokes(json[0].ink, parsed.ink) ||
        json[0].ink.label != parsed.ink.label)
      Fail("JSON line does not read back");
  }
  return 0;
}
