// Single-stroke vector fonts (*.jhf): reading a font file and turning a glyph
// into a skeleton in the unit box.
//
// A font file holds one glyph per record, in ASCII order from the space
// (32). A record is a five-column number, a three-column vertex count, then
// that many coordinate pairs written as characters offset from 'R' (x, then
// y growing downward); the first pair is the glyph's left and right bound and
// " R" lifts the pen. Long records continue on the following lines.
#ifndef ORVO_TOOLS_DATA_HERSHEY_H
#define ORVO_TOOLS_DATA_HERSHEY_H

#include <array>
#include <string>
#include <vector>

#include "data/repertoire.h"

namespace orvo::tools {

struct HersheyGlyph {
  int left = 0;
  int right = 0;
  // Strokes in font units (origin at the glyph's centre, y down).
  std::vector<std::vector<std::array<int, 2>>> strokes;
};

struct HersheyFont {
  std::string name;                  // file name without ".jhf"
  std::vector<HersheyGlyph> glyphs;  // glyphs[i] is ASCII 32 + i
  // The glyph of an ASCII character, or nullptr.
  const HersheyGlyph* Glyph(char c) const;
};

// Parses a font from its text. Throws std::runtime_error naming `name`, the
// line and the problem.
HersheyFont ParseHersheyFont(const std::string& name, const std::string& text);
// Reads <dir>/<name>.jhf.
HersheyFont LoadHersheyFont(const std::string& dir, const std::string& name);

// The glyph as a skeleton: the 32-unit em square centred on the glyph's
// origin maps onto the unit box, so capitals span about y 0.12..0.78 and
// descenders reach below. Consecutive duplicate points are dropped; a glyph
// without strokes gives an empty skeleton.
Skeleton HersheySkeleton(const HersheyGlyph& glyph, const std::string& fontName);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_DATA_HERSHEY_H
