// UNIPEN files: keyword lines starting with '.', the pen trajectory in
// components (.PEN_DOWN then lines of coordinates, closed by .PEN_UP), and
// labels in .SEGMENT lines that name components by their number:
//   .COORD X Y T
//   .SEGMENT CHARACTER 0-1 OK "4"
//   .PEN_DOWN
//   120 300 0
//   ...
//   .PEN_UP
// Components are numbered from 0 in file order: every .PEN_DOWN block, and a
// .PEN_UP block when it holds coordinates of its own (one that only closes a
// pen-down block is not counted). A delineation lists components or ranges
// of them ("0-2", "3,5", "4:10-6:3" from point 10 of component 4 to point 3
// of component 6, inclusive); only pen-down components give strokes. Every
// CHARACTER segment is one ink, labelled with its quoted text, reported at
// its .SEGMENT line; a file without segments is one unlabelled ink. X and Y
// are taken where .COORD names them (the first two values otherwise).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "common/ink_readers.h"

namespace orvo::tools::readers {
namespace {

// Coordinates are held as int until the ink is checked; far larger ones are
// reported at this bound.
constexpr long long kCoordinateClamp = 1000000000;

struct Component {
  bool down = false;
  std::vector<Point> points;
};

struct Segment {
  int line = 0;
  std::string delineation;
  std::string label;
};

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    const size_t start = pos;
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos > start) words.push_back(text.substr(start, pos - start));
  }
  return words;
}

bool ParseLong(std::string_view text, long long* value) {
  if (text.empty() || text.size() > 20) return false;
  const std::string s(text);
  errno = 0;
  char* end = nullptr;
  *value = std::strtoll(s.c_str(), &end, 10);
  return *end == '\0' && errno != ERANGE;
}

bool SameWord(std::string_view a, const char* b) {
  const size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// One end of a delineation range: a component, and a point in it (-1 for
// its first or last point).
struct Ref {
  long long component = 0;
  long long point = -1;
};

Ref ParseRef(std::string_view text) {
  Ref ref;
  const size_t colon = text.find(':');
  if (!ParseLong(text.substr(0, colon), &ref.component) || ref.component < 0 ||
      (colon != std::string_view::npos &&
       (!ParseLong(text.substr(colon + 1), &ref.point) || ref.point < 0)))
    throw RecordError{"delineation " + Excerpt(text) + " is not a component number"};
  return ref;
}

Ink SegmentInk(const Segment& segment, const std::vector<Component>& components) {
  Ink ink;
  ink.label = segment.label;
  CheckLabel(ink.label);
  std::string_view rest = segment.delineation;
  int visited = 0;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t dash = item.find('-');
    const Ref from = ParseRef(item.substr(0, dash));
    const Ref to = dash == std::string_view::npos ? from : ParseRef(item.substr(dash + 1));
    if (to.component < from.component)
      throw RecordError{"delineation " + Excerpt(item) + " runs backwards"};
    if (to.component >= static_cast<long long>(components.size()))
      throw RecordError{"delineation names component " + std::to_string(to.component) +
                        ", the file has " + std::to_string(components.size())};
    for (long long c = from.component; c <= to.component; ++c) {
      // Each component visited adds at least a pen-up marker or nothing at
      // all; a bound on visits keeps hostile lists of ranges cheap.
      if (++visited > kMaxInkEntries)
        throw RecordError{"delineation names more than " + std::to_string(kMaxInkEntries) +
                          " components"};
      const Component& comp = components[static_cast<size_t>(c)];
      if (!comp.down) continue;
      const long long n = static_cast<long long>(comp.points.size());
      const bool firstNamed = c == from.component && from.point >= 0;
      const bool lastNamed = c == to.component && to.point >= 0;
      if (n == 0 && !firstNamed && !lastNamed) continue;
      const long long first = firstNamed ? from.point : 0;
      const long long last = lastNamed ? to.point : n - 1;
      if (first >= n || last >= n)
        throw RecordError{"delineation names point " + std::to_string(std::max(first, last)) +
                          " of component " + std::to_string(c) + ", which has " +
                          std::to_string(n)};
      Stroke stroke(comp.points.begin() + first, comp.points.begin() + std::max(first, last + 1));
      for (size_t p = 0; p < stroke.size(); ++p) {
        CheckCoordinate(stroke[p].x, ink.strokes.size(), p);
        CheckCoordinate(stroke[p].y, ink.strokes.size(), p);
      }
      AddStroke(ink, std::move(stroke));
    }
  }
  CheckInk(ink);
  return ink;
}

}  // namespace

void ReadUnipenInks(std::string_view bytes, const Output& out) {
  Lines lines(bytes, out);
  std::string_view line;
  std::vector<Component> components;
  std::vector<Segment> segments;
  size_t xAt = 0, yAt = 1;
  bool inComponent = false;  // data lines belong to the last component
  bool afterPenUp = false;   // data lines start a pen-up component
  int firstDown = 0;
  while (lines.Next(&line)) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    if (words[0][0] == '.') {
      const std::string_view key = words[0];
      inComponent = false;
      afterPenUp = false;
      if (key == ".PEN_DOWN") {
        components.push_back({true, {}});
        inComponent = true;
        if (firstDown == 0) firstDown = lines.number();
      } else if (key == ".PEN_UP") {
        afterPenUp = true;
      } else if (key == ".COORD") {
        const auto find = [&](const char* name, size_t fallback) {
          for (size_t i = 1; i < words.size(); ++i)
            if (SameWord(words[i], name)) return i - 1;
          return fallback;
        };
        xAt = find("X", 0);
        yAt = find("Y", 1);
      } else if (key == ".SEGMENT") {
        if (words.size() < 3) {
          out.Refuse(lines.number(), ".SEGMENT needs a level and a delineation");
          continue;
        }
        if (!SameWord(words[1], "CHARACTER")) continue;
        Segment segment{lines.number(), std::string(words[2]), ""};
        const size_t open = line.find('"'), close = line.rfind('"');
        if (open != std::string_view::npos && close > open)
          segment.label = std::string(line.substr(open + 1, close - open - 1));
        segments.push_back(std::move(segment));
      } else if (key == ".INCLUDE") {
        out.Refuse(lines.number(), ".INCLUDE is not followed; give the included file itself");
      }
      continue;
    }
    if (afterPenUp) {
      components.push_back({false, {}});
      afterPenUp = false;
      inComponent = true;
    }
    if (!inComponent) {
      out.Refuse(lines.number(), "coordinates outside a .PEN_DOWN or .PEN_UP block: " +
                                     Excerpt(line));
      continue;
    }
    long long x = 0, y = 0;
    if (std::max(xAt, yAt) >= words.size() || !ParseLong(words[xAt], &x) ||
        !ParseLong(words[yAt], &y)) {
      out.Refuse(lines.number(), "not a point of integer coordinates: " + Excerpt(line));
      continue;
    }
    std::vector<Point>& points = components.back().points;
    if (points.size() <= static_cast<size_t>(kMaxInkEntries))
      points.push_back({static_cast<int>(std::clamp<long long>(x, -kCoordinateClamp, kCoordinateClamp)),
                        static_cast<int>(std::clamp<long long>(y, -kCoordinateClamp, kCoordinateClamp))});
  }
  if (segments.empty()) {
    if (components.empty()) return;
    segments.push_back({firstDown, "0-" + std::to_string(components.size() - 1), ""});
  }
  for (const Segment& segment : segments) {
    try {
      out.Keep(SegmentInk(segment, components), segment.line);
    } catch (const RecordError& e) {
      out.Refuse(segment.line, e.problem);
    }
  }
}

}  // namespace orvo::tools::readers
