// A figure as a short list of shapes (lines, circles, rectangles, text), and
// its two outputs: SVG text and an RGB raster for PNG. The raster draws text
// with a small built-in font that covers printable ASCII (lower case shown as
// upper case); text items carry an ASCII stand-in for characters it lacks.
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
    std::string text;   // UTF-8, for SVG
    std::string ascii;  // what the raster draws
  };

  int width = 0;
  int height = 0;
  Color background{255, 255, 255};
  std::vector<Rect> rects;
  std::vector<Line> lines;
  std::vector<Circle> circles;
  std::vector<Text> texts;
};

std::string ToSvg(const Figure& figure);
// 3 bytes a pixel, row after row from the top.
std::vector<uint8_t> Rasterize(const Figure& figure);
std::string ToPng(const Figure& figure);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_RENDER_FIGURE_H
