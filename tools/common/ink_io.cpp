#include "common/ink_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/gbk.h"

namespace orvo::tools {
namespace {

using Json = nlohmann::json;

// Thrown inside one record's parser; caught per record.
struct RecordError {
  std::string problem;
};

std::string PointName(size_t stroke, size_t point) {
  return "stroke " + std::to_string(stroke + 1) + ", point " + std::to_string(point + 1);
}

void CheckCoordinate(long long value, size_t stroke, size_t point) {
  if (value < 0 || value > kMaxCoordinate)
    throw RecordError{PointName(stroke, point) + ": coordinate " + std::to_string(value) +
                      " is outside 0.." + std::to_string(kMaxCoordinate)};
}

void CheckLabel(const std::string& label) {
  if (label.empty()) return;
  const std::vector<std::string> chars = Utf8Characters(label);
  if (chars.size() != 1 || chars[0] == "\xEF\xBF\xBD")
    throw RecordError{"label \"" + label + "\" is not one character"};
}

void CheckEntryCount(const Ink& ink) {
  size_t entries = 1;
  for (const Stroke& s : ink.strokes)
    if (!s.empty()) entries += s.size() + 1;
  if (entries > static_cast<size_t>(kMaxInkEntries))
    throw RecordError{"ink has " + std::to_string(entries) + " entries, more than " +
                      std::to_string(kMaxInkEntries)};
}

// --- JSON lines -----------------------------------------------------------

long long JsonCoordinate(const Json& v, size_t stroke, size_t point) {
  if (!v.is_number_integer())
    throw RecordError{PointName(stroke, point) + ": coordinates must be integers"};
  const long long value = v.is_number_unsigned()
                              ? static_cast<long long>(std::min<unsigned long long>(
                                    v.get<unsigned long long>(),
                                    static_cast<unsigned long long>(
                                        std::numeric_limits<long long>::max())))
                              : v.get<long long>();
  CheckCoordinate(value, stroke, point);
  return value;
}

Ink ParseJsonRecord(const std::string& text) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {  // syntax errors, and numbers out of range
    std::string what = e.what();
    const size_t cut = what.find("] ");
    if (cut != std::string::npos) what = what.substr(cut + 2);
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
    ink.strokes.push_back(std::move(stroke));
  }
  CheckEntryCount(ink);
  return ink;
}

// --- S-expressions --------------------------------------------------------

struct Sexp {
  bool isList = false;
  std::string atom;
  std::vector<Sexp> items;

  // The first sub-list whose head atom is `head`, or nullptr.
  const Sexp* Find(const char* head) const {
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
Sexp ParseSexp(const std::string& text, size_t& pos, int depth = 0) {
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
      if (pos >= text.size()) throw RecordError{"missing ')'"};
      if (text[pos] == ')') {
        ++pos;
        return node;
      }
      node.items.push_back(ParseSexp(text, pos, depth + 1));
    }
  }
  const size_t start = pos;
  while (pos < text.size() && !IsSexpSpace(text[pos]) && text[pos] != '(' && text[pos] != ')')
    ++pos;
  node.atom = text.substr(start, pos - start);
  return node;
}

long long SexpCoordinate(const Sexp& v, size_t stroke, size_t point) {
  if (v.isList || v.atom.empty())
    throw RecordError{PointName(stroke, point) + ": coordinates must be integers"};
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(v.atom.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE)
    throw RecordError{PointName(stroke, point) + ": coordinate \"" + v.atom +
                      "\" is not an integer"};
  CheckCoordinate(value, stroke, point);
  return value;
}

Ink SexpToInk(const Sexp& root) {
  if (!root.isList || root.items.empty() || root.items[0].isList ||
      root.items[0].atom != "character")
    throw RecordError{"not a (character ...) record"};
  Ink ink;
  if (const Sexp* value = root.Find("value")) {
    if (value->items.size() != 2 || value->items[1].isList)
      throw RecordError{"(value ...) does not hold one character"};
    ink.label = value->items[1].atom;
    CheckLabel(ink.label);
  }
  const Sexp* strokes = root.Find("strokes");
  if (strokes == nullptr) throw RecordError{"no (strokes ...) list"};
  for (size_t s = 1; s < strokes->items.size(); ++s) {
    const Sexp& st = strokes->items[s];
    if (!st.isList)
      throw RecordError{"stroke " + std::to_string(s) + " is not a list of points"};
    Stroke stroke;
    for (size_t p = 0; p < st.items.size(); ++p) {
      const Sexp& pt = st.items[p];
      // Points are (x y), optionally followed by further values such as a time.
      if (!pt.isList || pt.items.size() < 2)
        throw RecordError{PointName(s - 1, p) + " is not a pair (x y)"};
      const long long x = SexpCoordinate(pt.items[0], s - 1, p);
      const long long y = SexpCoordinate(pt.items[1], s - 1, p);
      stroke.push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    ink.strokes.push_back(std::move(stroke));
  }
  CheckEntryCount(ink);
  return ink;
}

// --- ink words -------------------------------------------------------------

void ReadWordInks(const std::string& bytes, const std::string& name,
                  std::vector<ParsedInk>* inks, std::vector<InkProblem>* problems) {
  const size_t words = bytes.size() / 4;
  auto at = [&](size_t i, size_t half) {
    const unsigned char lo = static_cast<unsigned char>(bytes[4 * i + 2 * half]);
    const unsigned char hi = static_cast<unsigned char>(bytes[4 * i + 2 * half + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  };
  int number = 0;
  size_t i = 0;
  while (i < words) {
    ++number;
    const size_t first = i;
    std::string problem;
    std::vector<OrvoInkPoint> entries;
    bool ended = false;
    for (; i < words; ++i) {
      const OrvoInkPoint p{at(i, 0), at(i, 1)};
      entries.push_back(p);
      if (p.x == -1 && p.y == -1) {
        ended = true;
        ++i;
        break;
      }
      const bool penUp = p.x == -1 && p.y == 0;
      if (!penUp && (p.x < 0 || p.y < 0) && problem.empty())
        problem = "entry (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") at byte " +
                  std::to_string(4 * i) + " is neither a point nor a marker";
    }
    if (!ended && problem.empty())
      problem = "does not end with the end marker (-1, -1)";
    if (problem.empty() && entries.size() > static_cast<size_t>(kMaxInkEntries))
      problem = "has " + std::to_string(entries.size()) + " entries, more than " +
                std::to_string(kMaxInkEntries);
    if (!problem.empty()) {
      problems->push_back(
          {name, number, "ink " + std::to_string(number) + " (from byte " +
                             std::to_string(4 * first) + ") " + problem});
      continue;
    }
    inks->push_back({FromInkWords(entries.data(), entries.size()), name, number});
  }
  if (bytes.size() % 4 != 0)
    problems->push_back({name, 0,
                         std::to_string(bytes.size() % 4) +
                             " trailing bytes after the last whole ink word"});
}

bool LooksBinary(const std::string& bytes) {
  for (char c : bytes)
    if (c == '\0' || static_cast<unsigned char>(c) == 0xFF) return true;
  return false;
}

void ReadTextInks(const std::string& bytes, const std::string& name,
                  std::vector<ParsedInk>* inks, std::vector<InkProblem>* problems) {
  std::istringstream in(bytes);
  std::string line;
  int lineNumber = 0;
  std::string pending;  // an S-expression record not yet closed
  int pendingLine = 0;
  int depth = 0;
  auto flushSexp = [&] {
    const std::string text = pending;
    const int at = pendingLine;
    pending.clear();
    depth = 0;
    // Everything from this text, or nothing when any part of it is malformed.
    std::vector<ParsedInk> parsed;
    size_t pos = 0;
    try {
      for (;;) {
        while (pos < text.size() && IsSexpSpace(text[pos])) ++pos;
        if (pos >= text.size()) break;
        parsed.push_back({SexpToInk(ParseSexp(text, pos)), name, at});
      }
    } catch (const RecordError& e) {
      problems->push_back({name, at, e.problem});
      return;
    }
    for (ParsedInk& p : parsed) inks->push_back(std::move(p));
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (depth == 0) {
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      if (line[first] == '{') {
        try {
          inks->push_back({ParseJsonRecord(line), name, lineNumber});
        } catch (const RecordError& e) {
          problems->push_back({name, lineNumber, e.problem});
        }
        continue;
      }
      if (line[first] != '(') {
        problems->push_back(
            {name, lineNumber, "not an ink record (expected a JSON object or a (character ...) S-expression)"});
        continue;
      }
      pendingLine = lineNumber;
    }
    pending += line;
    pending += '\n';
    for (char c : line) {
      if (c == '(') ++depth;
      if (c == ')') --depth;
    }
    if (depth <= 0) flushSexp();
  }
  if (!pending.empty()) {
    problems->push_back({name, pendingLine, "missing ')' at the end of the file"});
  }
}

}  // namespace

std::string InkProblem::Message() const {
  if (line > 0) return file + ":" + std::to_string(line) + ": " + problem;
  return file + ": " + problem;
}

std::vector<ParsedInk> ReadInkBytes(const std::string& bytes, const std::string& name,
                                    std::vector<InkProblem>* problems) {
  std::vector<InkProblem> local;
  if (problems == nullptr) problems = &local;
  std::vector<ParsedInk> inks;
  if (LooksBinary(bytes))
    ReadWordInks(bytes, name, &inks, problems);
  else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)  // a byte-order mark some editors write
    ReadTextInks(bytes.substr(3), name, &inks, problems);
  else
    ReadTextInks(bytes, name, &inks, problems);
  return inks;
}

std::vector<ParsedInk> ReadInks(std::istream& in, const std::string& name,
                                std::vector<InkProblem>* problems) {
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (problems != nullptr) problems->push_back({name, 0, "read error", true});
    return {};
  }
  return ReadInkBytes(bytes, name, problems);
}

std::vector<ParsedInk> ReadInks(const std::string& path, std::vector<InkProblem>* problems) {
  if (path == "-") return ReadInks(std::cin, path, problems);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (problems != nullptr)
      problems->push_back({path, 0, std::string("cannot open: ") + std::strerror(errno), true});
    return {};
  }
  // A folder opens as a stream but fails on the first read.
  in.peek();
  if (in.bad() || (in.fail() && !in.eof())) {
    if (problems != nullptr) problems->push_back({path, 0, "cannot read", true});
    return {};
  }
  in.clear();
  return ReadInks(in, path, problems);
}

std::string ToSexpLine(const Ink& ink) {
  int width = 0, height = 0;
  for (const Stroke& s : ink.strokes)
    for (const Point& p : s) {
      width = std::max(width, p.x + 1);
      height = std::max(height, p.y + 1);
    }
  std::string out = "(character";
  if (!ink.label.empty()) out += " (value " + ink.label + ")";
  out += " (width " + std::to_string(width) + ") (height " + std::to_string(height) + ")";
  out += " (strokes";
  for (const Stroke& s : ink.strokes) {
    if (s.empty()) continue;
    out += " (";
    for (size_t i = 0; i < s.size(); ++i) {
      if (i) out += ' ';
      out += "(" + std::to_string(s[i].x) + " " + std::to_string(s[i].y) + ")";
    }
    out += ")";
  }
  out += "))";
  return out;
}

std::string ToInkWordBytes(const std::vector<Ink>& inks) {
  std::string out;
  for (const Ink& ink : inks)
    for (const OrvoInkPoint& w : ToInkWords(ink)) {
      const uint16_t x = static_cast<uint16_t>(w.x), y = static_cast<uint16_t>(w.y);
      out += static_cast<char>(x & 0xFF);
      out += static_cast<char>(x >> 8);
      out += static_cast<char>(y & 0xFF);
      out += static_cast<char>(y >> 8);
    }
  return out;
}

}  // namespace orvo::tools
