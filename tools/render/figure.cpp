#include "render/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "render/png.h"

namespace orvo::tools {
namespace {

std::string SvgColor(Color c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// 3 x 5 glyphs, one string of 15 cells ('#' set) per character.
const std::map<char, const char*>& Glyphs() {
  static const std::map<char, const char*> glyphs = {
      {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"}, {'2', "###..#####..###"},
      {'3', "###..#.##..####"}, {'4', "#.##.####..#..#"}, {'5', "####..###..####"},
      {'6', "####..####.####"}, {'7', "###..#.#..#..#."}, {'8', "####.#####.####"},
      {'9', "####.####..####"}, {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."},
      {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"},
      {'F', "####..##.#..#.."}, {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"},
      {'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."}, {'K', "#.##.###.#.##.#"},
      {'L', "#..#..#..#..###"}, {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"},
      {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."}, {'Q', ".#.#.##.###..##"},
      {'R', "##.#.###.#.##.#"}, {'S', ".###...#...###."}, {'T', "###.#..#..#..#."},
      {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."}, {'W', "#.##.########.#"},
      {'X', "#.##.#.#.#.##.#"}, {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"},
      {' ', "..............."}, {'.', ".............#."}, {':', "....#.....#...."},
      {'-', "......###......"}, {'(', "..#.#..#..#...#"}, {')', "#...#..#..#.#.."},
      {'/', "..#..#.#.#..#.."}, {'_', "............###"}, {'=', "...###...###..."},
      {'+', "....#.###.#...."}, {',', "..........#.#.."}, {'?', "###..#.##....#."},
      {'#', "#.#####.#####.#"}, {'[', "##.#..#..#..##."}, {']', ".##..#..#..#.##"},
      {'%', "#.#..#.#.#..#.#"}, {'*', "#.#.#.###.#.#.#"}, {'<', "..#.#.#...#...#"},
      {'>', "#...#...#.#.#.."}, {'\'', ".#..#.........."}, {'"', "#.##.#........."},
      {'!', ".#..#..#.....#."}, {'|', ".#..#..#..#..#."}, {'@', "####.#####..###"},
  };
  return glyphs;
}

class Raster {
 public:
  Raster(int w, int h, Color bg) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 3) {
    for (size_t i = 0; i < px_.size(); i += 3) {
      px_[i] = bg.r;
      px_[i + 1] = bg.g;
      px_[i + 2] = bg.b;
    }
  }

  void Blend(int x, int y, Color c, double alpha) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || alpha <= 0) return;
    alpha = std::min(alpha, 1.0);
    uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 3];
    const uint8_t cc[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k)
      p[k] = static_cast<uint8_t>(std::lround(p[k] * (1 - alpha) + cc[k] * alpha));
  }

  void FillRect(double x, double y, double w, double h, Color c) {
    for (int py = static_cast<int>(std::floor(y)); py < static_cast<int>(std::ceil(y + h)); ++py)
      for (int px = static_cast<int>(std::floor(x)); px < static_cast<int>(std::ceil(x + w)); ++px)
        Blend(px, py, c, 1);
  }

  void Line(double x1, double y1, double x2, double y2, Color c, double width) {
    const double half = std::max(width, 1.0) / 2;
    const int x0 = static_cast<int>(std::floor(std::min(x1, x2) - half - 1));
    const int xe = static_cast<int>(std::ceil(std::max(x1, x2) + half + 1));
    const int y0 = static_cast<int>(std::floor(std::min(y1, y2) - half - 1));
    const int ye = static_cast<int>(std::ceil(std::max(y1, y2) + half + 1));
    const double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
    for (int py = y0; py <= ye; ++py)
      for (int px = x0; px <= xe; ++px) {
        const double cx = px + 0.5, cy = py + 0.5;
        double t = len2 > 0 ? ((cx - x1) * dx + (cy - y1) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double d = std::hypot(cx - (x1 + t * dx), cy - (y1 + t * dy));
        Blend(px, py, c, half + 0.5 - d);
      }
  }

  void Circle(double cx, double cy, double r, Color c) {
    for (int py = static_cast<int>(cy - r - 1); py <= static_cast<int>(cy + r + 1); ++py)
      for (int px = static_cast<int>(cx - r - 1); px <= static_cast<int>(cx + r + 1); ++px)
        Blend(px, py, c, r + 0.5 - std::hypot(px + 0.5 - cx, py + 0.5 - cy));
  }

  void Text(double x, double baseline, double size, Color c, const std::string& text) {
    const int scale = std::max(1, static_cast<int>(std::lround(size / 6)));
    double left = x;
    const double top = baseline - 5 * scale;
    for (char ch : text) {
      char key = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
      auto it = Glyphs().find(key);
      if (it == Glyphs().end()) it = Glyphs().find('?');
      const char* cells = it->second;
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
          if (cells[row * 3 + col] == '#')
            FillRect(left + col * scale, top + row * scale, scale, scale, c);
      left += 4 * scale;
    }
  }

  std::vector<uint8_t> Take() { return std::move(px_); }

 private:
  int w_, h_;
  std::vector<uint8_t> px_;
};

}  // namespace

std::string ToSvg(const Figure& f) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(f.width) +
                    "\" height=\"" + std::to_string(f.height) + "\" viewBox=\"0 0 " +
                    std::to_string(f.width) + " " + std::to_string(f.height) + "\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"" + SvgColor(f.background) + "\"/>\n";
  for (const auto& r : f.rects)
    out += "<rect x=\"" + Num(r.x) + "\" y=\"" + Num(r.y) + "\" width=\"" + Num(r.w) +
           "\" height=\"" + Num(r.h) + "\" fill=\"" + (r.filled ? SvgColor(r.fill) : "none") +
           "\" stroke=\"" + SvgColor(r.stroke) + "\"/>\n";
  for (const auto& l : f.lines)
    out += "<line x1=\"" + Num(l.x1) + "\" y1=\"" + Num(l.y1) + "\" x2=\"" + Num(l.x2) +
           "\" y2=\"" + Num(l.y2) + "\" stroke=\"" + SvgColor(l.color) + "\" stroke-width=\"" +
           Num(l.width) + "\" stroke-linecap=\"round\"/>\n";
  for (const auto& c : f.circles)
    out += "<circle cx=\"" + Num(c.cx) + "\" cy=\"" + Num(c.cy) + "\" r=\"" + Num(c.radius) +
           "\" fill=\"" + SvgColor(c.color) + "\"/>\n";
  for (const auto& t : f.texts)
    out += "<text x=\"" + Num(t.x) + "\" y=\"" + Num(t.y) + "\" font-size=\"" + Num(t.size) +
           "\" font-family=\"sans-serif\" fill=\"" + SvgColor(t.color) + "\">" +
           XmlEscape(t.text) + "</text>\n";
  out += "</svg>\n";
  return out;
}

std::vector<uint8_t> Rasterize(const Figure& f) {
  Raster raster(f.width, f.height, f.background);
  for (const auto& r : f.rects) {
    if (r.filled) raster.FillRect(r.x, r.y, r.w, r.h, r.fill);
    raster.Line(r.x, r.y, r.x + r.w, r.y, r.stroke, 1);
    raster.Line(r.x + r.w, r.y, r.x + r.w, r.y + r.h, r.stroke, 1);
    raster.Line(r.x + r.w, r.y + r.h, r.x, r.y + r.h, r.stroke, 1);
    raster.Line(r.x, r.y + r.h, r.x, r.y, r.stroke, 1);
  }
  for (const auto& l : f.lines) raster.Line(l.x1, l.y1, l.x2, l.y2, l.color, l.width);
  for (const auto& c : f.circles) raster.Circle(c.cx, c.cy, c.radius, c.color);
  for (const auto& t : f.texts) raster.Text(t.x, t.y, t.size, t.color, t.ascii);
  return raster.Take();
}

std::string ToPng(const Figure& f) { return EncodePng(f.width, f.height, Rasterize(f)); }

}  // namespace orvo::tools
