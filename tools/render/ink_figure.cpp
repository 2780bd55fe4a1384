/*
 * Draws inks for inspection, one row per InkView: the ink as written, its normalized form and its
 * segments in three square panels, with the candidates below if it was recognized. DrawInkViews
 * does the layout and scales the written ink itself. For the other two panels it calls
 * ComputeStages, which puts the ink through PrepareInk and BuildSegmentSet. The helpers append
 * shapes to the Figure in its pixel coordinates. Among shapes of one kind, later ones lie on top,
 * so the grid lines are added before the strokes.
 */
#include "render/ink_figure.h"

#include <algorithm>

#include "common/gbk.h"
#include "common/ink_io.h"
#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "fine/segment_record.h"

namespace orvo::tools {
namespace {

constexpr double kPanel = 240;
constexpr double kGap = 16;
constexpr double kTitle = 26;
constexpr double kCaption = 36;
constexpr double kCandidates = 42;

constexpr Color kInk{20, 20, 20};
constexpr Color kFrame{170, 170, 170};
constexpr Color kGrid{232, 232, 232};
constexpr Color kText{40, 40, 40};
constexpr Color kPalette[] = {{31, 119, 180}, {214, 39, 40},  {44, 160, 44},  {255, 127, 14},
                              {148, 103, 189}, {140, 86, 75}, {227, 119, 194}, {23, 190, 207},
                              {188, 189, 34},  {127, 127, 127}};

// Adds an "s" for every number except 1: "0 strokes", "1 stroke".
std::string Counted(size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The ten colors repeat, so the eleventh stroke has the color of the first.
Color StrokeColor(size_t k) { return kPalette[k % (sizeof kPalette / sizeof kPalette[0])]; }

void AddText(Figure* f, double x, double y, double size, const std::string& text) {
  f->texts.push_back({x, y, size, kText, text});
}

// Two caption lines under a panel whose bottom edge is at `y`.
void AddCaption(Figure* f, double x, double y, const std::string& name, const std::string& detail) {
  AddText(f, x, y + 15, 12, name);
  AddText(f, x, y + 30, 12, detail);
}

// Maps each point to origin + (point - minimum) * scale, separately in x and y. The callers choose
// these values to place an ink in its panel.
void DrawStrokes(Figure* f, const std::vector<Stroke>& strokes, double ox, double oy,
                 double scale, double minX, double minY, double width, bool dots) {
  for (size_t k = 0; k < strokes.size(); ++k) {
    const Stroke& s = strokes[k];
    const Color c = StrokeColor(k);
    auto px = [&](const Point& p) { return ox + (p.x - minX) * scale; };
    auto py = [&](const Point& p) { return oy + (p.y - minY) * scale; };
    // Starts at 1 because each line joins a point to the one before it. A stroke of one point gets
    // no line and shows only as its starting dot.
    for (size_t i = 1; i < s.size(); ++i)
      f->lines.push_back({px(s[i - 1]), py(s[i - 1]), px(s[i]), py(s[i]), c, width});
    // Larger than the line is wide, to mark where the stroke begins: a width of 2.5 gives a radius
    // of 4.
    if (!s.empty()) f->circles.push_back({px(s[0]), py(s[0]), width + 1.5, c});
    if (dots)
      for (const Point& p : s) f->circles.push_back({px(p), py(p), 1.6, kInk});
  }
}

}  // namespace

// Returns the intermediate forms of an ink. If PrepareInk fails, prepared is not set and both
// lists stay empty.
InkStages ComputeStages(const Ink& ink) {
  InkStages stages;
  const std::vector<OrvoInkPoint> words = ToInkWords(ink);
  InkPoint* working = nullptr;
  if (!PrepareInk(words.data(), &working)) return stages;
  stages.prepared = true;
  // Counts the points before the closing (-1, -1). Both coordinates must be -1; a point with only
  // one of them does not end the count. The conversion and the copy below take n + 1 points so
  // that the end marker is included.
  size_t n = 0;
  while (!(working[n].x == -1 && working[n].y == -1)) ++n;
  stages.normalized = FromInkWords(working, n + 1).strokes;
  // The segment extraction rewrites the ink; give it its own copy.
  std::vector<InkPoint> copy(working, working + n + 1);
  // The strokes and the copy have been taken by now, and nothing below reads working.
  Release(working);
  SegmentSet set{};
  // The result counts ends, two to a segment, so 6 ends give 3 entries in the loop below.
  const int ends = BuildSegmentSet(&set, 0, copy.data());
  for (int k = 0; k < ends / 2; ++k) {
    const SegmentEnds& e = set.ends[k];
    stages.segments.push_back({static_cast<int>(e.x1), static_cast<int>(e.y1),
                               static_cast<int>(e.x2), static_cast<int>(e.y2)});
  }
  return stages;
}

Figure DrawInkViews(const std::vector<InkView>& views) {
  Figure f;
  // One recognized view makes every row taller. Equal heights let the top of a row be found by
  // multiplication.
  const bool anyCandidates =
      std::any_of(views.begin(), views.end(), [](const InkView& v) { return v.recognized; });
  // Comes to 26 + 240 + 36 + 16 = 318 pixels, or 360 with the candidate lines.
  const double rowHeight = kTitle + kPanel + kCaption + (anyCandidates ? kCandidates : 0) + kGap;
  f.width = static_cast<int>(kGap + 3 * (kPanel + kGap));
  // Two rows without candidates need 8 + 2 * 318 = 644 pixels. An empty list still gets the height
  // of one row.
  f.height = static_cast<int>(kGap / 2 + rowHeight * static_cast<double>(std::max<size_t>(views.size(), 1)));

  for (size_t r = 0; r < views.size(); ++r) {
    const InkView& v = views[r];
    const double top = kGap / 2 + rowHeight * static_cast<double>(r);
    const double panelTop = top + kTitle;
    AddText(&f, kGap, top + 18, 14, EscapeControls(v.title));
    double left[3];
    for (int p = 0; p < 3; ++p) {
      // The panels start at x = 16, 272 and 528.
      left[p] = kGap + p * (kPanel + kGap);
      f.rects.push_back({left[p], panelTop, kPanel, kPanel, kFrame, false, {}});
    }

    // 1. As written: the bounding box scaled into the panel, aspect kept.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, points = 0;
    for (const Stroke& s : v.ink.strokes)
      for (const Point& p : s) {
        minX = std::min(minX, p.x), minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
        ++points;
      }
    // Without points there is no bounding box to scale, so the panel stays empty.
    if (points > 0) {
      const double inner = kPanel - 32;
      // The longer side decides the scale, and at least 1 is used so that a single point does not
      // divide by zero. A box spanning 100 by 50 is scaled by 208 / 100 = 2.08 and centered with
      // margins of 16 and 68 pixels.
      const double extent = std::max(1, std::max(maxX - minX, maxY - minY));
      const double scale = inner / extent;
      const double ox = left[0] + (kPanel - (maxX - minX) * scale) / 2;
      const double oy = panelTop + (kPanel - (maxY - minY) * scale) / 2;
      DrawStrokes(&f, v.ink.strokes, ox, oy, scale, minX, minY, 2.5, false);
    }
    AddCaption(&f, left[0], panelTop + kPanel, "as written",
               Counted(v.ink.strokes.size(), "stroke") + ", " +
                   Counted(static_cast<size_t>(points), "point") + ", " +
                   std::to_string(maxX - minX + 1) + " x " +
                   std::to_string(maxY - minY + 1));

    // 2 and 3 share the grid: 64 cells across the panel.
    const InkStages stages = ComputeStages(v.ink);
    // Coordinates 0 to 63 are 63 steps apart, so a step is 224 / 63 pixels and coordinate 63 falls
    // 8 pixels inside the far edge.
    const double cell = (kPanel - 16) / 63;
    // Drawn before the test of prepared, so both panels show their grid even when the ink could
    // not be normalized.
    for (int p = 1; p < 3; ++p)
      for (int g = 0; g <= 64; g += 8) {
        const double a = left[p] + 8 + g * cell, b = panelTop + 8 + g * cell;
        const double lo = 8, hi = 8 + 63 * cell;
        f.lines.push_back({a, panelTop + lo, a, panelTop + hi, kGrid, 1});
        f.lines.push_back({left[p] + lo, b, left[p] + hi, b, kGrid, 1});
      }
    if (stages.prepared) {
      size_t gridPoints = 0;
      for (const Stroke& s : stages.normalized) gridPoints += s.size();
      // Normalized points are already grid coordinates, so the minimum is 0 and the scale is one
      // cell.
      DrawStrokes(&f, stages.normalized, left[1] + 8, panelTop + 8, cell, 0, 0, 1.5, true);
      AddCaption(&f, left[1], panelTop + kPanel, "normalized 64 x 64",
                 Counted(stages.normalized.size(), "stroke") + ", " +
                     Counted(gridPoints, "point"));
      // A colored dot marks the start of a segment and a smaller dark one its end. Colors go by
      // segment number, so they do not correspond to the stroke colors in the other panels.
      for (size_t k = 0; k < stages.segments.size(); ++k) {
        const auto& s = stages.segments[k];
        const double x1 = left[2] + 8 + s.x1 * cell, y1 = panelTop + 8 + s.y1 * cell;
        const double x2 = left[2] + 8 + s.x2 * cell, y2 = panelTop + 8 + s.y2 * cell;
        const Color c = StrokeColor(k);
        f.lines.push_back({x1, y1, x2, y2, c, 2.5});
        f.circles.push_back({x1, y1, 3, c});
        f.circles.push_back({x2, y2, 2, kInk});
      }
      AddCaption(&f, left[2], panelTop + kPanel, "segments",
                 Counted(stages.segments.size(), "segment"));
    } else {
      AddCaption(&f, left[1], panelTop + kPanel, "normalized 64 x 64", "could not be normalized");
    }

    if (v.recognized) {
      // Five candidates a line.
      std::string line[2];
      // Replaces the list when recognition gave nothing, so the row does not look as if it had not
      // been recognized.
      if (v.answer.candidates.empty()) line[0] = "no candidate";
      for (size_t k = 0; k < v.answer.candidates.size(); ++k) {
        const ScoredCandidate& c = v.answer.candidates[k];
        // A code without a UTF-8 form is shown as "?"; the hex code after it still identifies the
        // candidate.
        const auto text = CodeToUtf8(c.code);
        const std::string rank = std::to_string(k + 1) + ". ";
        const std::string score = v.answer.scored ? " " + std::to_string(c.score) : "";
        // Candidates 1 to 5 go on the first line and all later ones on the second, which has no
        // limit of its own.
        const size_t l = k < 5 ? 0 : 1;
        const std::string sep = line[l].empty() ? "" : "   ";
        line[l] += sep + rank + (text ? *text : "?") + " " + CodeHex(c.code) + score;
      }
      // A line without text adds no shape, so up to five candidates take one line. The base lines
      // lie 14 and 32 pixels into the 42-pixel strip.
      for (int l = 0; l < 2; ++l)
        if (!line[l].empty())
          f.texts.push_back({kGap, panelTop + kPanel + kCaption + 14 + 18 * l, 13, kText, line[l]});
    }
  }
  return f;
}

}  // namespace orvo::tools
