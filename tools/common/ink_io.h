// Reading inks from files in the forms the tools accept, and writing the
// tool's own forms:
//   - JSON lines: {"label": "永", "strokes": [[[x, y], ...], ...]}, one ink a
//     line; the label is optional;
//   - S-expressions, one ink a line (a record may also run over several lines
//     until its parentheses balance):
//       (character (value 永) (width W) (height H) (strokes ((x y) ...) ...))
//   - the library's own ink words: int16 x, y pairs, little-endian, strokes
//     closed by (-1, 0) and every ink by (-1, -1); several inks may follow
//     one another;
//   - CASIA online handwriting samples (.pot), UNIPEN files and XML character
//     collections (see pot_reader.cpp, unipen_reader.cpp, xml_ink_reader.cpp).
// The form is given, or found from the start of the file (DetectInkFormat).
// Coordinates must lie in 0..32767; empty strokes are left out, as the ink
// words leave them out, and an ink without a point is a malformed record. A
// malformed record is reported (file, line or position, problem, with at most
// a short excerpt of the bad input) and skipped; the good records of the same
// file are kept.
#ifndef ORVO_TOOLS_COMMON_INK_IO_H
#define ORVO_TOOLS_COMMON_INK_IO_H

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ink.h"
#include "core/ink_preparation.h"

namespace orvo::tools {

// The largest coordinate of a point that the library takes; the most
// entries of one ink is the library's kMaxInkEntries.
inline constexpr int kMaxCoordinate = 32767;

// The longest text record read: four times what the largest ink takes in
// JSON with generous spacing. Longer records are refused unread.
inline constexpr size_t kMaxRecordBytes = 2u << 20;

enum class InkFormat {
  kAuto,    // found from the start of the file
  kText,    // JSON lines and S-expressions, told apart line by line
  kJson,    // JSON lines only
  kSexp,    // S-expressions only
  kWords,   // the library's ink words
  kPot,     // CASIA .pot samples
  kUnipen,  // UNIPEN
  kXml,     // XML character collections
};

// The names a person gives on the command line, for help texts.
inline constexpr const char* kInkFormatNames = "auto, json, sexp, words, pot, unipen, xml";

// "auto", "json", ...; nullopt for an unknown name.
std::optional<InkFormat> ParseInkFormat(std::string_view name);

// The form a file starting with `bytes` is read in (never kAuto):
//   - CASIA samples when the first sample's size, stroke count and end
//     marker fit together;
//   - text when, after an optional byte-order mark and blanks, it starts with
//     '{', '(' or '#' ('.' for UNIPEN, '<' for XML) and its first line holds
//     no NUL or 0xFF byte;
//   - otherwise ink words when its first 4 KiB hold a NUL or 0xFF byte, and
//     text (whose lines are then reported) when they do not.
InkFormat DetectInkFormat(std::string_view bytes);

struct ParsedInk {
  Ink ink;
  std::string file;  // as given to ReadInks ("-" for standard input)
  int line = 0;      // first line of the record; for binary forms, the ink's number (1, 2, ...)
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
                                std::vector<InkProblem>* problems,
                                InkFormat format = InkFormat::kAuto);

// Reads every ink of the file at `path` ("-" reads standard input). A file
// that cannot be opened or read gives one problem marked `unreadable`.
std::vector<ParsedInk> ReadInks(const std::string& path, std::vector<InkProblem>* problems,
                                InkFormat format = InkFormat::kAuto);

// Reads the inks of a whole file's bytes.
std::vector<ParsedInk> ReadInkBytes(const std::string& bytes, const std::string& name,
                                    std::vector<InkProblem>* problems,
                                    InkFormat format = InkFormat::kAuto);

// At most `maxBytes` of `text` (cut at a character boundary) in double
// quotes, control characters escaped, with the full length when cut: for
// quoting bad input in a message.
std::string Excerpt(std::string_view text, size_t maxBytes = 40);

// `text` with control characters (and DEL) written as \n, \t, \xHH, so that
// one record prints as one line.
std::string EscapeControls(std::string_view text);

// The S-expression form of one ink, without the trailing newline; width and
// height are the extent of the points plus one.
std::string ToSexpLine(const Ink& ink);

// The library's ink words of the inks, as little-endian bytes.
std::string ToInkWordBytes(const std::vector<Ink>& inks);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_INK_IO_H
