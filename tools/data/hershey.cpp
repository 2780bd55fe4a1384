/*
 * Reads a .jhf vector font into integer pen strokes and scales single glyphs to the unit box.
 * LoadHersheyFont passes the file's text to ParseHersheyFont, which joins continuation lines into
 * one record before decoding it. The position of a record in the file decides its character, so a
 * glyph must never be dropped or added out of order. Glyph finds a record by character and
 * HersheySkeleton converts it.
 */
#include "data/hershey.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvo::tools {
namespace {

[[noreturn]] void Fail(const std::string& name, int line, const std::string& what) {
  throw std::runtime_error(name + ".jhf line " + std::to_string(line) + ": " + what);
}

}  // namespace

const HersheyGlyph* HersheyFont::Glyph(char c) const {
  // The cast keeps bytes above 127 from turning negative: 'A' (65) gives index 33, while byte 200
  // gives 168. A zero character gives -32 and so nullptr.
  const int i = static_cast<unsigned char>(c) - 32;
  if (i < 0 || i >= static_cast<int>(glyphs.size())) return nullptr;
  return &glyphs[i];
}

HersheyFont ParseHersheyFont(const std::string& name, const std::string& text) {
  HersheyFont font;
  font.name = name;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (line.size() < 8) Fail(name, lineNo, "record shorter than its number and vertex count");
    int vertices = 0;
    try {
      vertices = std::stoi(line.substr(5, 3));
    } catch (const std::exception&) {
      Fail(name, lineNo, "vertex count is not a number");
    }
    if (vertices < 1) Fail(name, lineNo, "vertex count below 1");
    std::string pairs = line.substr(8);
    // Continuation lines advance lineNo, so later errors use the line where the record began.
    const int startLine = lineNo;
    // The count includes the bounds pair, so a count of 3 needs 6 characters. A count of at least
    // 1 also guarantees that pairs[0] and pairs[1] exist.
    while (static_cast<int>(pairs.size()) < 2 * vertices) {
      if (!std::getline(in, line)) Fail(name, startLine, "record ends before its vertices");
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pairs += line;
    }
    HersheyGlyph glyph;
    glyph.left = pairs[0] - 'R';
    glyph.right = pairs[1] - 'R';
    std::vector<std::array<int, 2>> stroke;
    for (int v = 1; v < vertices; ++v) {
      const char cx = pairs[2 * v];
      const char cy = pairs[2 * v + 1];
      // This test must come before the subtraction, or a pen lift would become the point (-50, 0).
      if (cx == ' ' && cy == 'R') {
        if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
        // A moved-from vector has an unspecified content, so it is cleared before the next stroke.
        stroke.clear();
        continue;
      }
      if (cx < ' ' || cy < ' ') Fail(name, startLine, "coordinate outside the printable range");
      stroke.push_back({cx - 'R', cy - 'R'});
    }
    if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
    font.glyphs.push_back(std::move(glyph));
  }
  if (font.glyphs.empty()) Fail(name, lineNo, "no glyph");
  return font;
}

HersheyFont LoadHersheyFont(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".jhf";
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::runtime_error(path + ": cannot read the font (install the Debian package " +
                             "hershey-fonts-data)");
  std::ostringstream text;
  text << file.rdbuf();
  return ParseHersheyFont(name, text.str());
}

Skeleton HersheySkeleton(const HersheyGlyph& glyph, const std::string& fontName) {
  Skeleton skeleton;
  skeleton.source = fontName;
  for (const auto& stroke : glyph.strokes) {
    std::vector<std::array<double, 2>> out;
    for (const auto& p : stroke) {
      // Font unit -16 maps to 0, 0 to 0.5 and 16 to 1. The glyph's left and right bounds are not
      // applied, and values beyond 16 units fall outside the box.
      const std::array<double, 2> q = {(p[0] + 16) / 32.0, (p[1] + 16) / 32.0};
      if (!out.empty() && out.back() == q) continue;
      out.push_back(q);
    }
    if (!out.empty()) skeleton.strokes.push_back(std::move(out));
  }
  return skeleton;
}

}  // namespace orvo::tools
