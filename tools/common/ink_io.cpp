/*
 * Reads inks from a path, stream or byte string and writes them as S-expressions or ink word
 * bytes. The path form of ReadInks opens the file and passes it to the stream form, which loads it
 * whole and calls ReadInkBytes to settle the format and run one reader. The readers report through
 * a shared Output that appends to the ink and problem vectors. The check functions throw
 * RecordError, which is meant to end one record and not the file.
 */
#include "common/ink_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "common/gbk.h"
#include "common/ink_readers.h"

namespace orvo::tools {
namespace readers {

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
  // Utf8Characters marks a bad byte with this same sequence, so a label that really is U+FFFD is
  // refused too.
  if (chars.size() != 1 || chars[0] == "\xEF\xBF\xBD")
    throw RecordError{"label " + Excerpt(label) + " is not one character"};
}

void AddStroke(Ink& ink, Stroke&& stroke) {
  if (!stroke.empty()) ink.strokes.push_back(std::move(stroke));
}

void CheckInk(const Ink& ink) {
  // Starts at 1 for the end marker, and each stroke adds its points plus a pen-up: strokes of 3
  // and 2 points make 1 + 4 + 3 = 8 entries. The total thus matches the length of what ToInkWords
  // produces.
  size_t entries = 1;
  for (const Stroke& s : ink.strokes)
    if (!s.empty()) entries += s.size() + 1;
  if (entries == 1) throw RecordError{"empty record: the ink has no point"};
  if (entries > static_cast<size_t>(kMaxInkEntries))
    throw RecordError{"ink has " + std::to_string(entries) + " entries, more than " +
                      std::to_string(kMaxInkEntries)};
}

bool Lines::Next(std::string_view* line) {
  if (pos_ >= text_.size()) return false;
  size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view l = text_.substr(pos_, end - pos_);
  // May land one past the end of the text, which the test at the top allows for. A final newline
  // therefore yields no extra empty line.
  pos_ = end + 1;
  ++number_;
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  if (l.size() > kMaxRecordBytes) {
    out_.Refuse(number_, "line of " + std::to_string(l.size()) + " bytes is longer than " +
                             std::to_string(kMaxRecordBytes) + " bytes; skipped unread");
    // Emptying the line also makes the byte scan below do nothing, so a line gets one problem at
    // most.
    l = {};
  }
  for (size_t i = 0; i < l.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(l[i]);
    if (c == 0x00 || c == 0xFF) {
      out_.Refuse(number_, std::string("byte ") + (c == 0 ? "0x00" : "0xFF") + " at column " +
                               std::to_string(i + 1) + " is not text; line skipped");
      l = {};
      break;
    }
  }
  *line = l;
  // True for a refused line as well, so the caller goes on to the lines after it.
  return true;
}

}  // namespace readers

namespace {

constexpr size_t kSniffBytes = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool HasBinaryByte(std::string_view bytes) {
  for (char c : bytes)
    if (c == '\0' || static_cast<unsigned char>(c) == 0xFF) return true;
  return false;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

}  // namespace

std::optional<InkFormat> ParseInkFormat(std::string_view name) {
  static const struct {
    const char* name;
    InkFormat format;
  } kNames[] = {{"auto", InkFormat::kAuto},     {"json", InkFormat::kJson},
                {"sexp", InkFormat::kSexp},     {"words", InkFormat::kWords},
                {"pot", InkFormat::kPot},       {"unipen", InkFormat::kUnipen},
                {"xml", InkFormat::kXml}};
  // The table has no entry for kText, so "text" gives nullopt; the mixed form is reached through
  // kAuto.
  for (const auto& n : kNames)
    if (name == n.name) return n.format;
  return std::nullopt;
}

InkFormat DetectInkFormat(std::string_view bytes) {
  // Must come first and see the raw bytes. A sample of 46 bytes starts with 2E 00 00 00, and those
  // zeros would otherwise let it pass for ink words.
  if (readers::LooksLikePot(bytes)) return InkFormat::kPot;
  const std::string_view text = WithoutByteOrderMark(bytes);
  size_t first = 0;
  while (first < text.size() && first < kSniffBytes && IsBlank(text[first])) ++first;
  if (first < text.size()) {
    const size_t lineEnd = text.find('\n', first);
    // The range starts at the beginning of the text, leading blanks included, and stops at the
    // first line end or at 4096 bytes. Ink words whose first x is 123 start with 7B 00, so the
    // zero byte keeps them from being taken for JSON.
    const bool textLine = !HasBinaryByte(text.substr(0, lineEnd == std::string_view::npos
                                                            ? kSniffBytes
                                                            : std::min(lineEnd, kSniffBytes)));
    if (textLine) {
      switch (text[first]) {
        case '{':
        case '(':
        case '#':
          return InkFormat::kText;
        case '.':
          return InkFormat::kUnipen;
        case '<':
          return InkFormat::kXml;
        default:
          break;
      }
    }
  }
  // Ink words show such bytes early: a coordinate below 256 has a zero high byte, and the markers
  // contain 0xFF.
  return HasBinaryByte(bytes.substr(0, kSniffBytes)) ? InkFormat::kWords : InkFormat::kText;
}

std::string InkProblem::Message() const {
  if (line > 0) return file + ":" + std::to_string(line) + ": " + problem;
  return file + ": " + problem;
}

std::string EscapeControls(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 characters whole.
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Excerpt(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return "\"" + EscapeControls(text) + "\"";
  size_t cut = maxBytes;
  // Back up to the start of a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + EscapeControls(text.substr(0, cut)) + "...\" (" + std::to_string(text.size()) +
         " bytes)";
}

std::vector<ParsedInk> ReadInkBytes(const std::string& bytes, const std::string& name,
                                    std::vector<InkProblem>* problems, InkFormat format) {
  std::vector<InkProblem> local;
  // Output::Refuse dereferences the pointer without a test, so a caller who passes null gets a
  // throwaway list.
  if (problems == nullptr) problems = &local;
  std::vector<ParsedInk> inks;
  // Holds a reference to name and pointers to both lists, so it must not outlive this call.
  const readers::Output out{name, &inks, problems};
  if (format == InkFormat::kAuto) format = DetectInkFormat(bytes);
  // Only the text and UNIPEN readers get this view. The binary readers need the full bytes, since
  // their first three are data and their messages count offsets from the start of the file.
  const std::string_view text = WithoutByteOrderMark(bytes);
  switch (format) {
    // DetectInkFormat does not return kAuto, so this label just completes the switch.
    case InkFormat::kAuto:
    case InkFormat::kText:
      readers::ReadTextInks(text, true, true, out);
      break;
    case InkFormat::kJson:
      readers::ReadTextInks(text, true, false, out);
      break;
    case InkFormat::kSexp:
      readers::ReadTextInks(text, false, true, out);
      break;
    case InkFormat::kWords:
      readers::ReadWordInks(bytes, out);
      break;
    case InkFormat::kPot:
      readers::ReadPotInks(bytes, out);
      break;
    case InkFormat::kUnipen:
      readers::ReadUnipenInks(text, out);
      break;
    case InkFormat::kXml:
      readers::ReadXmlInks(bytes, out);
      break;
  }
  return inks;
}

std::vector<ParsedInk> ReadInks(std::istream& in, const std::string& name,
                                std::vector<InkProblem>* problems, InkFormat format) {
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (problems != nullptr) problems->push_back({name, 0, "read error", true});
    return {};
  }
  return ReadInkBytes(bytes, name, problems, format);
}

std::vector<ParsedInk> ReadInks(const std::string& path, std::vector<InkProblem>* problems,
                                InkFormat format) {
  if (path == "-") return ReadInks(std::cin, path, problems, format);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (problems != nullptr)
      problems->push_back({path, 0, std::string("cannot open: ") + std::strerror(errno), true});
    return {};
  }
  // A folder opens as a stream but fails on the first read.
  in.peek();
  // On an empty file peek reaches the end, which is accepted here: such a file is readable and has
  // no inks.
  if (in.bad() || (in.fail() && !in.eof())) {
    if (problems != nullptr) problems->push_back({path, 0, "cannot read", true});
    return {};
  }
  // Clears the end-of-file state that peek leaves on an empty file before the stream is read.
  in.clear();
  return ReadInks(in, path, problems, format);
}

std::string ToSexpLine(const Ink& ink) {
  int width = 0, height = 0;
  for (const Stroke& s : ink.strokes)
    for (const Point& p : s) {
      // Coordinates count from 0, so a largest x of 99 gives a width of 100. An ink without points
      // stays at 0 by 0.
      width = std::max(width, p.x + 1);
      height = std::max(height, p.y + 1);
    }
  std::string out = "(character";
  if (!ink.label.empty()) {
    // Quoted when it would not read back as one atom.
    bool plain = ink.label[0] != '"';
    // A blank, control character or parenthesis would end the atom early, so a label such as "("
    // is written in quotes.
    for (char c : ink.label)
      plain = plain && static_cast<unsigned char>(c) > 0x20 && c != '(' && c != ')' && c != 0x7F;
    std::string value;
    if (plain) {
      value = ink.label;
    } else {
      value = "\"";
      for (char c : ink.label) {
        // Inside quotes, a quote or backslash gets a backslash before it, so it cannot be taken
        // for the closing quote or an escape.
        if (c == '"' || c == '\\') value += '\\';
        value += c;
      }
      value += '"';
    }
    out += " (value " + value + ")";
  }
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
      // Made unsigned before the shifts so that negative markers split into plain bytes: (-1, 0)
      // is written as FF FF 00 00.
      const uint16_t x = static_cast<uint16_t>(w.x), y = static_cast<uint16_t>(w.y);
      out += static_cast<char>(x & 0xFF);
      out += static_cast<char>(x >> 8);
      out += static_cast<char>(y & 0xFF);
      out += static_cast<char>(y >> 8);
    }
  return out;
}

}  // namespace orvo::tools
