/*
 * Turns a Figure into SVG text or into the bytes of a PNG file. Both outputs go through the shapes
 * in one order, rectangles, lines, circles and then text, so they layer alike: a circle covers a
 * line whatever the order in which the two were added. ToSvg joins strings, with small helpers
 * formatting numbers, colors and text. ToPng has Draw paint the figure on a cairo surface, then
 * collects the encoded file piece by piece through AppendBytes. PngFontCovers asks the font that
 * Draw uses whether it has the glyphs for a text.
 */
#include "render/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <cairo.h>

namespace orvo::tools {
namespace {

// Two hex digits for each channel: {20, 20, 20} becomes "#141414".
std::string SvgColor(Color c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// Rounds to hundredths and drops what is not needed: 2.5 gives "2.5" and 240 gives "240".
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The format always leaves a decimal point, so trimming zeros stops there and 100.00 becomes
  // "100.", not "1". The bare point goes last.
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Works byte by byte and replaces only ASCII characters, so UTF-8 sequences pass through whole.
// Each input character is looked at once, so the "&" of an inserted entity is not escaped again.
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

}  // namespace

std::string ToSvg(const Figure& f) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(f.width) +
                    "\" height=\"" + std::to_string(f.height) + "\" viewBox=\"0 0 " +
                    std::to_string(f.width) + " " + std::to_string(f.height) + "\">\n";
  // Comes first so that everything else is painted over it.
  out += "<rect width=\"100%\" height=\"100%\" fill=\"" + SvgColor(f.background) + "\"/>\n";
  // An unfilled rectangle is written with fill "none", since SVG would otherwise fill it with
  // black.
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
  // Both SVG and cairo place text by the left end of its base line, so the same coordinates serve
  // both outputs.
  for (const auto& t : f.texts)
    out += "<text x=\"" + Num(t.x) + "\" y=\"" + Num(t.y) + "\" font-size=\"" + Num(t.size) +
           "\" font-family=\"sans-serif\" fill=\"" + SvgColor(t.color) + "\">" +
           XmlEscape(t.text) + "</text>\n";
  out += "</svg>\n";
  return out;
}

namespace {

void SetColor(cairo_t* cr, Color c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Cairo calls this repeatedly with consecutive parts of the file; closure is the string that ToPng
// passed.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The figure drawn on a new surface (the caller destroys it), or nullptr.
cairo_surface_t* Draw(const Figure& f) {
  // A size below 1 is raised to 1, so a default Figure of 0 by 0 becomes a single pixel. The
  // format has no alpha, so the picture is opaque.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, f.width), std::max(1, f.height));
  // Cairo reports failure through the status of the surface and does not return null; that surface
  // has to be destroyed as well.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  SetColor(cr, f.background);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1);
  for (const auto& r : f.rects) {
    // The half pixel puts the one-pixel outline in the middle of a pixel row or column. An edge at
    // 16 then fills column 16 instead of shading 15 and 16 by half. ToSvg writes the coordinates
    // without this shift.
    cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.w, r.h);
    if (r.filled) {
      SetColor(cr, r.fill);
      // Keeps the path for the outline drawn next; a plain fill would clear it.
      cairo_fill_preserve(cr);
    }
    SetColor(cr, r.stroke);
    cairo_stroke(cr);
  }
  // Matches stroke-linecap in ToSvg. Each segment is stroked by itself, so the round ends also
  // close the corners where two segments meet.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const auto& l : f.lines) {
    cairo_move_to(cr, l.x1, l.y1);
    cairo_line_to(cr, l.x2, l.y2);
    cairo_set_line_width(cr, l.width);
    SetColor(cr, l.color);
    cairo_stroke(cr);
  }
  for (const auto& c : f.circles) {
    // An arc is joined by a line to any current point. Stroking and filling clear the path, so
    // each circle starts without one.
    cairo_arc(cr, c.cx, c.cy, c.radius, 0, 2 * M_PI);
    SetColor(cr, c.color);
    cairo_fill(cr);
  }
  cairo_select_font_face(cr, kPngFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (const auto& t : f.texts) {
    cairo_set_font_size(cr, t.size);
    SetColor(cr, t.color);
    cairo_move_to(cr, t.x, t.y);
    cairo_show_text(cr, t.text.c_str());
  }
  cairo_destroy(cr);
  // Completes pending drawing before the surface is handed on.
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

// The one-pixel surface is never drawn on; it only provides a context from which to get the scaled
// font. Empty text returns false, because at least one glyph is required.
bool PngFontCovers(const std::string& text) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, kPngFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  const bool converted =
      cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), 0, 0, text.c_str(),
                                       static_cast<int>(text.size()), &glyphs, &count, nullptr,
                                       nullptr, nullptr) == CAIRO_STATUS_SUCCESS;
  bool covered = converted && count > 0;
  for (int i = 0; covered && i < count; ++i) covered = glyphs[i].index != 0;  // 0: no glyph
  // Cairo allocated this array because glyphs was passed in as null, so it is released with
  // cairo's own function.
  cairo_glyph_free(glyphs);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return covered;
}

// Both a failed drawing and a failed encoding give an empty string, which WriteFigure takes as
// failure.
std::string ToPng(const Figure& f) {
  cairo_surface_t* surface = Draw(f);
  if (surface == nullptr) return {};
  std::string png;
  // A failed write may already have delivered some bytes; they are dropped so that no partial file
  // is returned.
  if (cairo_surface_write_to_png_stream(surface, AppendBytes, &png) != CAIRO_STATUS_SUCCESS)
    png.clear();
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace orvo::tools

// Fontconfig, which cairo asks for the font, keeps a few configuration
// allocations for the life of the process and drops its last pointers to
// them; LeakSanitizer (in the sanitizer builds) would report them at every
// exit of a program that drew text. They are fontconfig's, once per process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
