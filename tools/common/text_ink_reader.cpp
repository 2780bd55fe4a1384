// The text forms of ink: JSON lines, {"label": "永", "strokes": [[[x, y],
// ...], ...]}, and S-expressions, (character (value 永) (width W) (height H)
// (strokes ((x y) ...) ...)), which may run over several lines until their
// parentheses balance; an atom may be quoted, "(" with \" and \\ inside.
// Lines starting with '#' are comments. Every point is exactly two integers
// in both forms.
#include <cerrno>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/ink_readers.h"

namespace orvo::tools::readers {
namespace {

using Json = nlohmann::json;

// --- JSON lines -----------------------------------------------------------

long long JsonCoordinate(const Json& v, size_t stroke, size_t point) {
  // The parser's integer test also accepts unsigned values, which are handled separately below; a
  // float such as 3.0 is refused here.
  if (!v.is_number_integer())
    throw RecordError{PointName(stroke, point) + ": coordinates must be integers"};
  // Values above the signed maximum are capped before the cast, since a plain cast of
  // 18446744073709551615 would give -1 and pass as a small coordinate. Capped, it reaches
  // CheckCoordinate as 9223372036854775807.
  const long long value = v.is_number_unsigned()
                              ? static_cast<long long>(std::min<unsigned long long>(
                                    v.get<unsigned long long>(),
                                    static_cast<unsigned long long>(
                                        std::numeric_limits<long long>::max())))
                              : v.get<long long>();
  // The check runs on the wide value because the caller narrows the result to int.
  CheckCoordinate(value, stroke, point);
  return value;
}

// Turns one line into one ink or throws RecordError, which ReadTextInks reports at that line. The
// label is optional, the strokes array is required, and one bad point rejects the whole record.
Ink ParseJsonRecord(std::string_view text) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {  // syntax errors, and numbers out of range
    std::string what = e.what();
    // The library starts its messages with a bracketed exception id; the text after the first "] "
    // is the part worth showing.
    const size_t cut = what.find("] ");
    if (cut != std::string::npos) what = what.substr(cut + 2);
    // The parser quotes what it last read, which may be most of the line.
    const size_t quoted = what.find("; last read: ");
    if (quoted != std::string::npos) what.resize(quoted);
    throw RecordError{"not valid JSON: " + what};
  }
  if (!j.is_object()) throw RecordError{"not a JSON object"};
  Ink ink;
  if (j.contains("label")) {
    if (!j["label"].is_string()) throw RecordError{"\"label\" is not a string"};
    ink.label = j["label"].get<std::string>();
    CheckLabel(ink.label);
  }
  if (!j.contains("strokes") || !j["strokes"].is_array())
    throw RecordError{"no \"strokes\" array"};
  const Json& strokes = j["strokes"];
  for (size_t s = 0; s < strokes.size(); ++s) {
    // Stroke numbers in this message count from 1, while PointName and JsonCoordinate are given
    // the zero-based indices.
    if (!strokes[s].is_array())
      throw RecordError{"stroke " + std::to_string(s + 1) + " is not an array of points"};
    Stroke stroke;
    for (size_t p = 0; p < strokes[s].size(); ++p) {
      const Json& pt = strokes[s][p];
      if (!pt.is_array() || pt.size() != 2)
        throw RecordError{PointName(s, p) + " is not a pair [x, y]"};
      const long long x = JsonCoordinate(pt[0], s, p);
      const long long y = JsonCoordinate(pt[1], s, p);
      stroke.push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    AddStroke(ink, std::move(stroke));
  }
  CheckInk(ink);
  return ink;
}

// --- S-expressions --------------------------------------------------------

struct Sexp {
  // A node is either a list, using items, or an atom, using atom. Quotes are not recorded, so a
  // quoted atom and a bare one with the same text are equal afterwards.
  bool isList = false;
  std::string atom;
  std::vector<Sexp> items;

  // The first sub-list whose head atom is `head`, or nullptr.
  const Sexp* Find(const char* head) const {
    // Only direct children are searched. In (character (value 永) ...) the head atom "character" is
    // not a list and is passed over.
    for (const Sexp& item : items)
      if (item.isList && !item.items.empty() && !item.items[0].isList &&
          item.items[0].atom == head)
        return &item;
    return nullptr;
  }
};

bool IsSexpSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Records nest four deep; far deeper input is refused before it can exhaust
// the stack of this recursive parser.
constexpr int kMaxSexpDepth = 64;

// Parses one expression of `text` starting at `pos` (after blanks).
Sexp ParseSexp(std::string_view text, size_t& pos, int depth = 0) {
  // The outermost expression has depth 0, so the check fails on entering depth 65, before anything
  // is read there.
  if (depth > kMaxSexpDepth) throw RecordError{"S-expression nested too deeply"};
  while (pos < text.size() && IsSexpSpace(text[pos])) ++pos;
  if (pos >= text.size()) throw RecordError{"unexpected end of the S-expression"};
  Sexp node;
  if (text[pos] == ')') throw RecordError{"unexpected ')'"};
  if (text[pos] == '(') {
    node.isList = true;
    ++pos;
    for (;;) {
      while (pos < text.size() && IsSexpSpace(text[pos])) ++pos;
      // Tested inside the loop so that an unclosed list is reported as a missing ')' and not as
      // the general unexpected end raised by the recursive call.
      if (pos >= text.size()) throw RecordError{"missing ')'"};
      if (text[pos] == ')') {
        ++pos;
        return node;
      }
      // The recursive call leaves pos just after the item it read, so the loop resumes at the next
      // blank, item or ')'.
      node.items.push_back(ParseSexp(text, pos, depth + 1));
    }
  }
  if (text[pos] == '"') {  // a quoted atom, with \" and \\ inside
    for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
      // The backslash is dropped and the character after it is taken as it is, so an escaped quote
      // does not end the atom.
      if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
      node.atom += text[pos];
    }
    if (pos >= text.size()) throw RecordError{"missing '\"' after a quoted atom"};
    ++pos;
    return node;
  }
  const size_t start = pos;
  // The closing parenthesis is left unread for the enclosing list: in "(12 30)" the second atom is
  // "30" and pos stops at ')'.
  while (pos < text.size() && !IsSexpSpace(text[pos]) && text[pos] != '(' && text[pos] != ')')
    ++pos;
  node.atom = std::string(text.substr(start, pos - start));
  return node;
}

long long SexpCoordinate(const Sexp& v, size_t stroke, size_t point) {
  // An empty quoted atom must be refused here: strtoll would stop at once on the terminator and
  // the test below would accept it as 0.
  if (v.isList || v.atom.empty())
    throw RecordError{PointName(stroke, point) + ": coordinates must be integers"};
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(v.atom.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE)
    throw RecordError{PointName(stroke, point) + ": coordinate " + Excerpt(v.atom) +
                      " is not an integer"};
  CheckCoordinate(value, stroke, point);
  return value;
}

Ink SexpToInk(const Sexp& root) {
  if (!root.isList || root.items.empty() || root.items[0].isList ||
      root.items[0].atom != "character")
    throw RecordError{"not a (character ...) record"};
  Ink ink;
  if (const Sexp* value = root.Find("value")) {
    // The list must hold exactly its head and one atom, so (value) and (value a b) are both
    // refused.
    if (value->items.size() != 2 || value->items[1].isList)
      throw RecordError{"(value ...) does not hold one character"};
    ink.label = value->items[1].atom;
    CheckLabel(ink.label);
  }
  const Sexp* strokes = root.Find("strokes");
  if (strokes == nullptr) throw RecordError{"no (strokes ...) list"};
  // Item 0 is the head atom "strokes", so s is already the stroke's number counted from 1; the
  // point helpers get s - 1 to match the JSON form.
  for (size_t s = 1; s < strokes->items.size(); ++s) {
    const Sexp& st = strokes->items[s];
    if (!st.isList)
      throw RecordError{"stroke " + std::to_string(s) + " is not a list of points"};
    Stroke stroke;
    for (size_t p = 0; p < st.items.size(); ++p) {
      const Sexp& pt = st.items[p];
      if (!pt.isList || pt.items.size() != 2)
        throw RecordError{PointName(s - 1, p) + " is not a pair (x y)"};
      const long long x = SexpCoordinate(pt.items[0], s - 1, p);
      const long long y = SexpCoordinate(pt.items[1], s - 1, p);
      stroke.push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    AddStroke(ink, std::move(stroke));
  }
  CheckInk(ink);
  return ink;
}

// Parses the S-expressions of one balanced text: everything it holds, or
// nothing when any part of it is malformed.
void FlushSexp(std::string_view text, int line, const Output& out) {
  // Inks are collected first and handed on only after the whole text has parsed, so a failure in
  // the second record also drops the first.
  std::vector<Ink> parsed;
  size_t pos = 0;
  try {
    for (;;) {
      while (pos < text.size() && IsSexpSpace(text[pos])) ++pos;
      if (pos >= text.size()) break;
      parsed.push_back(SexpToInk(ParseSexp(text, pos)));
    }
  } catch (const RecordError& e) {
    out.Refuse(line, e.problem);
    return;
  }
  for (Ink& ink : parsed) out.Keep(std::move(ink), line);
}

}  // namespace

// Handles JSON records line by line and gathers S-expression lines in pending until the
// parentheses balance, then passes them to FlushSexp. Problems go to out and reading continues
// with the next record.
void ReadTextInks(std::string_view bytes, bool json, bool sexp, const Output& out) {
  Lines lines(bytes, out);
  std::string_view line;
  std::string pending;  // an S-expression record not yet closed
  int pendingLine = 0;
  bool tooLong = false;  // the pending record outgrew kMaxRecordBytes: skipped to its end
  int depth = 0;
  bool quoted = false, escaped = false;  // inside a quoted atom, after its backslash
  const char* expected = json && sexp ? "a JSON object or a (character ...) S-expression"
                         : json      ? "a JSON object"
                                     : "a (character ...) S-expression";
  while (lines.Next(&line)) {
    // Lines are classified only between records. Inside an open S-expression, a line starting with
    // '#' or '{' is part of that record.
    if (depth == 0) {
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos || line[first] == '#') continue;
      if (json && line[first] == '{') {
        try {
          out.Keep(ParseJsonRecord(line), lines.number());
        } catch (const RecordError& e) {
          out.Refuse(lines.number(), e.problem);
        }
        continue;
      }
      if (!sexp || line[first] != '(') {
        out.Refuse(lines.number(), std::string("not an ink record (expected ") + expected +
                                       "): " + Excerpt(line.substr(first)));
        continue;
      }
      pendingLine = lines.number();
      tooLong = false;
    }
    // Bounds the memory held for one record. The text is dropped, but the parentheses below are
    // still counted so that reading resumes after the record's end.
    if (!tooLong && pending.size() + line.size() >= kMaxRecordBytes) {
      out.Refuse(pendingLine, "S-expression record longer than " +
                                  std::to_string(kMaxRecordBytes) + " bytes; skipped unread");
      tooLong = true;
      pending.clear();
    }
    if (!tooLong) {
      pending += line;
      // The newline keeps atoms on neighbouring lines apart: "1" ending one line and "2" starting
      // the next must not join into 12.
      pending += '\n';
    }
    // Parentheses inside quotes must not count: (value "(") leaves the depth unchanged. The quote
    // state and depth carry over to the next line.
    for (char c : line) {
      if (quoted) {
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      }
    }
    // Balance is judged at the end of a line, so several records on one line are flushed together.
    // A surplus ')' makes the depth negative; it also ends the record, and the reset to 0 keeps it
    // from affecting the next one.
    if (depth <= 0) {
      quoted = escaped = false;
      if (!tooLong) FlushSexp(pending, pendingLine, out);
      pending.clear();
      depth = 0;
      tooLong = false;
    }
  }
  // A record still open when the input ends is never parsed, only refused at the line where it
  // began.
  if (depth > 0) out.Refuse(pendingLine, "missing ')' at the end of the file");
}

}  // namespace orvo::tools::readers
