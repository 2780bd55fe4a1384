/*
 * Draws an ink as framed text, each stroke in its own mark. It measures the bounding box, picks
 * one scale that fits the grid, centres the drawing and plots closely spaced points along each
 * segment. Where strokes cross, the later one overwrites the earlier.
 */
#include "common/text_art.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvo::tools {

std::string InkTextArt(const Ink& ink, int columns, int rows) {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  for (const Stroke& s : ink.strokes)
    for (const Point& p : s) {
      minX = std::min(minX, p.x), minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
  std::vector<std::string> grid(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), ' '));
  // maxX is still -1 when the ink has no points; the frame is then drawn empty.
  if (maxX >= 0) {
    // One scale for both axes (a cell is about twice as tall as wide), so
    // the character keeps its shape.
    const double sx = (columns - 1) / std::max(1.0, static_cast<double>(maxX - minX));
    const double sy = (rows - 1) / std::max(1.0, static_cast<double>(maxY - minY));
    // For 41 by 21 cells and a 100 by 100 ink, sx is 0.4 and sy 0.2, so the scale is 0.4: 40
    // columns across and 100 * 0.4 / 2 = 20 rows down.
    const double scale = std::min(sx, 2 * sy);
    const double offX = ((columns - 1) - (maxX - minX) * scale) / 2;
    const double offY = ((rows - 1) - (maxY - minY) * scale / 2) / 2;
    auto plot = [&](double x, double y, char c) {
      const int col = static_cast<int>(std::lround(offX + (x - minX) * scale));
      const int row = static_cast<int>(std::lround(offY + (y - minY) * scale / 2));
      if (col >= 0 && col < columns && row >= 0 && row < rows)
        grid[static_cast<size_t>(row)][static_cast<size_t>(col)] = c;
    };
    const char* marks = "123456789abcdefghijklmnopqrstuvwxyz";
    for (size_t k = 0; k < ink.strokes.size(); ++k) {
      const Stroke& s = ink.strokes[k];
      // There are 35 marks; strokes beyond the 35th all share 'z'.
      const char c = marks[std::min<size_t>(k, 34)];
      for (size_t i = 0; i < s.size(); ++i) {
        // The last point is paired with itself, so a stroke of one point still shows.
        const Point a = s[i], b = i + 1 < s.size() ? s[i + 1] : s[i];
        const double len = std::hypot((b.x - a.x) * scale, (b.y - a.y) * scale / 2);
        // Two steps per cell of length leave no gaps in the line.
        const int steps = std::max(1, static_cast<int>(std::ceil(len * 2)));
        for (int t = 0; t <= steps; ++t)
          plot(a.x + (b.x - a.x) * t / static_cast<double>(steps),
               a.y + (b.y - a.y) * t / static_cast<double>(steps), c);
      }
    }
  }
  std::string out = "+" + std::string(static_cast<size_t>(columns), '-') + "+\n";
  for (const std::string& row : grid) out += "|" + row + "|\n";
  out += "+" + std::string(static_cast<size_t>(columns), '-') + "+\n";
  return out;
}

}  // namespace orvo::tools
