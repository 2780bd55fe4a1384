// PNG output draws the figure's shapes and its Chinese text, compressed,
// and the ink figure shows what the stages made of the ink.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

#include "cli_harness.h"
#include "render/figure.h"
#include "render/ink_figure.h"

namespace orvo::tools {
namespace {

// The PNG's width, height and pixels (cairo's RGB24: 0x00RRGGBB words).
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

Decoded DecodePng(const std::string& png) {
  struct Reader {
    const std::string* bytes;
    size_t at = 0;
  } reader{&png};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        Reader* r = static_cast<Reader*>(closure);
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Decoded d;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    d.width = cairo_image_surface_get_width(surface);
    d.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        d.pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xFFFFFF);
  }
  cairo_surface_destroy(surface);
  return d;
}

// Dark pixels in the rectangle [x0, x1) x [y0, y1).
int DarkPixels(const Decoded& d, int x0, int y0, int x1, int y1) {
  int dark = 0;
  for (int y = std::max(0, y0); y < std::min(d.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(d.width, x1); ++x)
      dark += ((d.pixels[static_cast<size_t>(y * d.width + x)] >> 8) & 0xFF) < 128;
  return dark;
}

TEST(Png, ShapesAndChineseTextAreDrawnAndCompressed) {
  // The font has the characters the candidates show.
  EXPECT_TRUE(PngFontCovers("十口永啊１Ａ")) << "install fonts-wqy-microhei";
  Figure f;
  f.width = 300;
  f.height = 120;
  f.lines.push_back({10, 10, 90, 10, Color{0, 0, 0}, 3});
  f.texts.push_back({110, 80, 40, Color{0, 0, 0}, "十永"});
  const std::string png = ToPng(f);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const Decoded d = DecodePng(png);
  ASSERT_EQ(d.width, 300);
  ASSERT_EQ(d.height, 120);
  EXPECT_GE(DarkPixels(d, 10, 8, 90, 13), 150);    // the line
  EXPECT_EQ(DarkPixels(d, 10, 20, 100, 120), 0);   // nothing below it
  EXPECT_GT(DarkPixels(d, 110, 40, 200, 90), 100);  // the two characters
  // Mostly white, so it compresses far below its 108,000 bytes of pixels.
  EXPECT_LT(png.size(), 10000u);
}

TEST(InkFigure, ShowsTheNormalizedInkSegmentsAndCandidates) {
  InkView view;
  view.title = "t";
  view.ink = test::CrossInk();
  view.recognized = true;
  view.answer.scored = true;
  view.answer.candidates = {{0xAECA, 1234567}};  // 十
  const Figure f = DrawInkViews({view});
  const InkStages stages = ComputeStages(view.ink);
  ASSERT_TRUE(stages.prepared);
  ASSERT_EQ(stages.normalized.size(), 2u);
  EXPECT_FALSE(stages.segments.empty());
  for (const auto& s : stages.segments)
    for (int v : {s.x1, s.y1, s.x2, s.y2}) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 63);
    }
  const std::string svg = ToSvg(f);
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("1. 十 CAAE 1234567"), std::string::npos);
  // As a PNG: the figure's size and not blank.
  const Decoded d = DecodePng(ToPng(f));
  ASSERT_EQ(d.width, f.width);
  ASSERT_EQ(d.height, f.height);
  EXPECT_GT(DarkPixels(d, 0, 0, d.width, d.height), 500);
}

}  // namespace
}  // namespace orvo::tools
