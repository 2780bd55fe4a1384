// What the ink readers of each form share: the checks every ink passes
// before it is kept, and each form's reader over a whole file's bytes. Used
// by ink_io.cpp, which chooses the reader; not for other callers.
#ifndef ORVO_TOOLS_COMMON_INK_READERS_H
#define ORVO_TOOLS_COMMON_INK_READERS_H

#include <string>
#include <string_view>
#include <vector>

#include "common/ink_io.h"

namespace orvo::tools::readers {

// Thrown inside one record's parser; caught per record.
struct RecordError {
  std::string problem;
};

// "stroke S, point P", counted from 1 as a person reads the record.
std::string PointName(size_t stroke, size_t point);

// Throws unless 0 <= value <= kMaxCoordinate.
void CheckCoordinate(long long value, size_t stroke, size_t point);

// Throws unless `label` is empty or one valid UTF-8 character.
void CheckLabel(const std::string& label);

// Adds `stroke` to `ink` unless it is empty (the ink words cannot hold an
// empty stroke, so no reader keeps one).
void AddStroke(Ink& ink, Stroke&& stroke);

// Throws when the ink has no point or more entries than the library takes.
void CheckInk(const Ink& ink);

// The readers of each form. Each appends what it reads to `inks` and what
// it refuses to `problems`.
struct Output {
  const std::string& name;
  std::vector<ParsedInk>* inks;
  std::vector<InkProblem>* problems;

  void Keep(Ink&& ink, int line) const { inks->push_back({std::move(ink), name, line}); }
  void Refuse(int line, std::string problem) const {
    problems->push_back({name, line, std::move(problem)});
  }
};

// JSON lines and S-expressions; `json` and `sexp` say which are accepted.
void ReadTextInks(std::string_view bytes, bool json, bool sexp, const Output& out);
void ReadWordInks(std::string_view bytes, const Output& out);
void ReadPotInks(std::string_view bytes, const Output& out);
void ReadUnipenInks(std::string_view bytes, const Output& out);
void ReadXmlInks(std::string_view bytes, const Output& out);

// True when `bytes` start with a CASIA sample whose size, stroke count and
// end marker fit together.
bool LooksLikePot(std::string_view bytes);

// The lines of a text, each without its line end ("\n" or "\r\n"), counted
// from 1. A NUL or 0xFF byte in a line, or a line longer than
// kMaxRecordBytes, is reported through `out` and the line is given as
// empty, so that a reader skips it.
class Lines {
 public:
  Lines(std::string_view text, const Output& out) : text_(text), out_(out) {}
  // The next line, or false at the end.
  bool Next(std::string_view* line);
  int number() const { return number_; }

 private:
  std::string_view text_;
  const Output& out_;
  size_t pos_ = 0;
  int number_ = 0;
};

}  // namespace orvo::tools::readers

#endif  // ORVO_TOOLS_COMMON_INK_READERS_H
