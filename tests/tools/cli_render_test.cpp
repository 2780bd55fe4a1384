// The PNG writer produces files a reader accepts (chunk CRCs, stored deflate
// blocks, Adler-32) holding exactly the pixels given, and the ink figure
// shows what the stages made of the ink.
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "render/figure.h"
#include "render/ink_figure.h"
#include "render/png.h"

namespace orvo::tools {
namespace {

uint32_t Be32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

// Reads back a PNG from EncodePng: checks every chunk's CRC and the zlib
// stream, and returns width, height and the RGB pixels.
struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Decoded DecodeStoredPng(const std::string& png) {
  Decoded d;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string idat;
  size_t at = 8;
  std::vector<std::string> types;
  while (at + 12 <= png.size()) {
    const uint32_t length = Be32(png, at);
    const std::string typed = png.substr(at + 4, 4 + length);
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()),
              Be32(png, at + 8 + length));
    types.push_back(typed.substr(0, 4));
    if (types.back() == "IHDR") {
      d.width = Be32(typed, 4);
      d.height = Be32(typed, 8);
      EXPECT_EQ(typed.substr(12, 5), std::string("\x08\x02\x00\x00\x00", 5));
    }
    if (types.back() == "IDAT") idat += typed.substr(4);
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(static_cast<uint8_t>(idat[0]), 0x78);
  EXPECT_EQ((static_cast<uint8_t>(idat[0]) * 256 + static_cast<uint8_t>(idat[1])) % 31, 0);
  std::string raw;
  size_t pos = 2;
  bool last = false;
  while (!last) {
    last = idat[pos] & 1;
    EXPECT_EQ(idat[pos] & 6, 0);  // stored block
    const unsigned len = static_cast<uint8_t>(idat[pos + 1]) | (static_cast<uint8_t>(idat[pos + 2]) << 8);
    const unsigned nlen = static_cast<uint8_t>(idat[pos + 3]) | (static_cast<uint8_t>(idat[pos + 4]) << 8);
    EXPECT_EQ(len ^ 0xFFFFu, nlen);
    raw += idat.substr(pos + 5, len);
    pos += 5 + len;
  }
  EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()), Be32(idat, pos));
  EXPECT_EQ(pos + 4, idat.size());
  const size_t row = d.width * 3 + 1;
  EXPECT_EQ(raw.size(), row * d.height);
  for (uint32_t y = 0; y < d.height && raw.size() == row * d.height; ++y) {
    EXPECT_EQ(raw[y * row], 0);
    d.rgb.insert(d.rgb.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * row + 1),
                 raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  return d;
}

TEST(Png, Checksums) {
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
  EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
}

TEST(Png, HoldsThePixelsInOneOrManyBlocks) {
  // 3 x 2 fits one block; 200 x 150 needs two (90150 raw bytes).
  for (const auto& [w, h] : {std::pair{3, 2}, std::pair{200, 150}}) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 5);
    const Decoded d = DecodeStoredPng(EncodePng(w, h, rgb));
    EXPECT_EQ(d.width, static_cast<uint32_t>(w));
    EXPECT_EQ(d.height, static_cast<uint32_t>(h));
    EXPECT_EQ(d.rgb, rgb);
  }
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
  bool asciiCandidate = false;
  for (const auto& t : f.texts) asciiCandidate |= t.ascii == "1. CAAE 1234567";
  EXPECT_TRUE(asciiCandidate);
  // The raster is the figure's size and not blank.
  const std::vector<uint8_t> rgb = Rasterize(f);
  ASSERT_EQ(rgb.size(), static_cast<size_t>(f.width * f.height * 3));
  size_t dark = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) dark += rgb[i] < 128;
  EXPECT_GT(dark, 500u);
}

}  // namespace
}  // namespace orvo::tools
