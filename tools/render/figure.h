// A figure as a short list of shapes (lines, circles, rectangles, text), and
// its two outputs: SVG text, and PNG drawn with cairo (compressed, text in
// a CJK font found through fontconfig, kPngFontFamily).
#ifndef ORVO_TOOLS_RENDER_FIGURE_H
#define ORVO_TOOLS_RENDER_FIGURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::tools {

struct Color {
  uint8_t r, g, b;
};

struct Figure {
  struct Line {
    double x1, y1, x2, y2;
    Color color;
    double width;
  };
  struct Circle {
    double cx, cy, radius;
    Color color;
  };
  struct Rect {
    double x, y, w, h;
    Color stroke;
    bool filled;
    Color fill;
  };
  struct Text {
    double x, y;  // left end of the base line
    double size;  // font size in pixels
    Color color;
    std::string text;  // UTF-8
  };

  int width = 0;
  int height = 0;
  Color background{255, 255, 255};
  std::vector<Rect> rects;
  std::vector<Line> lines;
  std::vector<Circle> circles;
  std::vector<Text> texts;
};

// The font family of PNG text: WenQuanYi Micro Hei (Debian's
// fonts-wqy-microhei, installed with the build dependencies), which holds
// Latin letters and the Chinese characters; fontconfig substitutes another
// font when it is missing.
inline constexpr const char* kPngFontFamily = "WenQuanYi Micro Hei";

std::string ToSvg(const Figure& figure);
// The PNG file's bytes; empty when cairo could not draw (out of memory).
std::string ToPng(const Figure& figure);
// Whether the font PNG text is drawn in has a glyph for every character of
// `text`.
bool PngFontCovers(const std::string& text);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_RENDER_FIGURE_H
