/*
 * Loads one font's stroke skeletons from a gzip file into a map keyed by character.
 * LoadFontSkeletons decompresses the whole file into memory and hands the text to
 * ParseFontSkeletons, which checks the first line, splits the others at tabs and has ParseStroke
 * decode each stroke. A malformed line throws and abandons the whole font, so callers get a
 * complete map or none.
 */
#include "data/font_skeletons.h"

#include <stdexcept>
#include <sys/stat.h>
#include <zlib.h>

namespace orvo::tools {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::vector<std::array<double, 2>> ParseStroke(const std::string& field, const std::string& where) {
  // Four digits make a point, so eight are the least for two points. An empty field, as left by a
  // trailing tab, fails here too.
  if (field.size() < 8 || field.size() % 4 != 0)
    throw std::runtime_error(where + ": a stroke needs at least two points of four hex digits, got \"" +
                             field + "\"");
  std::vector<std::array<double, 2>> points;
  for (size_t i = 0; i < field.size(); i += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = HexDigit(field[i + k]);
      if (v[k] < 0)
        throw std::runtime_error(where + ": \"" + field.substr(i, 4) + "\" is not lower-case hex");
    }
    // For example "8040" gives x = 128 / 256 = 0.5 and y = 64 / 256 = 0.25. The largest byte, ff,
    // gives 0.99609375, so 1.0 is never reached.
    points.push_back({(v[0] * 16 + v[1]) / 256.0, (v[2] * 16 + v[3]) / 256.0});
  }
  return points;
}

}  // namespace

std::string DerivedSource(const std::string& font) { return "derived:" + font; }

FontSkeletons ParseFontSkeletons(const std::string& text, const std::string& font,
                                 const std::string& where) {
  // The space after the font name stops a name from matching a longer one that begins with it.
  const std::string magic = "# orvo font skeletons 1: " + font + " ";
  if (text.compare(0, magic.size(), magic) != 0)
    throw std::runtime_error(where + " line 1: not a skeleton file of " + font + " (expected \"" +
                             magic + "...\")");
  FontSkeletons out;
  size_t at = 0;
  int lineNo = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // Counted before blank and comment lines are skipped, so reported numbers match the file.
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    const std::string here = where + " line " + std::to_string(lineNo);
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0)
      throw std::runtime_error(here + ": expected a character, a tab and its strokes");
    const std::string utf8 = line.substr(0, tab);
    Skeleton sk;
    sk.source = DerivedSource(font);
    while (tab != std::string::npos) {
      const size_t next = line.find('\t', tab + 1);
      // On the last field next is npos, and the oversized length makes substr take the rest of the
      // line.
      sk.strokes.push_back(ParseStroke(line.substr(tab + 1, next - tab - 1), here));
      tab = next;
    }
    if (!out.emplace(utf8, std::move(sk)).second)
      throw std::runtime_error(here + ": " + utf8 + " is listed twice");
  }
  return out;
}

FontSkeletons LoadFontSkeletons(const std::string& dir, const std::string& font) {
  const std::string path = dir + "/" + font + ".skel.gz";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error(path + ": cannot open");
  std::string text;
  char buffer[1 << 16];
  int got = 0;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  int error = Z_OK;
  const char* message = got < 0 ? gzerror(file, &error) : nullptr;
  // The message is copied because gzclose frees the state that owns it.
  const std::string problem = message ? message : "";
  // gzclose can report a stream that ended too early even when gzread returned no error.
  if (gzclose(file) != Z_OK && problem.empty())
    throw std::runtime_error(path + ": cannot read (corrupt gzip data)");
  if (got < 0) throw std::runtime_error(path + ": cannot read: " + problem);
  return ParseFontSkeletons(text, font, path);
}

}  // namespace orvo::tools
