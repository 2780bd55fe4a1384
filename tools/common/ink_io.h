// Reading inks from files in the three forms the tools accept, told apart by
// their content:
//   - JSON lines: {"label": "永", "strokes": [[[x, y], ...], ...]}, one ink a
//     line; the label is optional;
//   - S-expressions, one ink a line (a record may also run over several lines
//     until its parentheses balance):
//       (character (value 永) (width W) (height H) (strokes ((x y) ...) ...))
//   - the library's own ink words: int16 x, y pairs, little-endian, strokes
//     closed by (-1, 0) and every ink by (-1, -1); several inks may follow
//     one another. A file that holds a NUL or 0xFF byte is read this way.
// Coordinates are the host's units and must lie in 0..32767. A malformed
// record is reported (file, line, problem) and skipped; the good records of
// the same file are kept.
#ifndef ORVO_TOOLS_COMMON_INK_IO_H
#define ORVO_TOOLS_COMMON_INK_IO_H

#include <istream>
#include <string>
#include <vector>

#include "common/ink.h"

namespace orvo::tools {

// The largest coordinate of a point and the most entries of one ink (end
// marker included) that the library takes.
inline constexpr int kMaxCoordinate = 32767;
inline constexpr int kMaxInkEntries = 32767;

struct ParsedInk {
  Ink ink;
  std::string file;  // as given to ReadInks ("-" for standard input)
  int line = 0;      // first line of the record; for ink words, the ink's number (1, 2, ...)
};

struct InkProblem {
  std::string file;
  int line = 0;            // 0 when the problem concerns the whole file
  std::string problem;     // what is wrong, for a person
  bool unreadable = false; // the file itself could not be read

  // "file:line: problem" (or "file: problem").
  std::string Message() const;
};

// Reads every ink of `in`; `name` is used in the records and problems.
std::vector<ParsedInk> ReadInks(std::istream& in, const std::string& name,
                                std::vector<InkProblem>* problems);

// Reads every ink of the file at `path` ("-" reads standard input). A file
// that cannot be opened or read gives one problem marked `unreadable`.
std::vector<ParsedInk> ReadInks(const std::string& path, std::vector<InkProblem>* problems);

// Reads the inks of a whole file's bytes.
std::vector<ParsedInk> ReadInkBytes(const std::string& bytes, const std::string& name,
                                    std::vector<InkProblem>* problems);

// The S-expression form of one ink, without the trailing newline; width and
// height are the extent of the points plus one.
std::string ToSexpLine(const Ink& ink);

// The library's ink words of the inks, as little-endian bytes.
std::string ToInkWordBytes(const std::vector<Ink>& inks);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_INK_IO_H
