/*
 * Turns one EvalResult into a terminal table, a JSON summary and an SVG chart, and judges its
 * figures against fixed goals. The three renderers only read the result and compute their
 * percentages from the same tallies, so they agree apart from rounding. CheckTargets feeds both
 * the table and the summary, while the chart leaves the goals out. Cells are looked up by style
 * and group, and a group that was not measured is left out instead of being shown as zero.
 */
#include "eval/eval_report.h"

#include <fmt/format.h>

#include <algorithm>

#include "common/gbk.h"

namespace orvo::tools {
namespace {

constexpr Group kChinese[] = {Group::kGb1, Group::kGb2};

// Mean microseconds per ink. An empty tally gives 0, so no division by zero reaches the outputs.
double PerChar(double micros, int64_t samples) { return samples > 0 ? micros / samples : 0.0; }

std::string Label(uint16_t code) {
  // Code 0 stands for a miss without any answer (Confusion::answer). A code that has no UTF-8 form
  // is shown through CodeHex instead.
  if (code == 0) return "(none)";
  return CodeToUtf8(code).value_or(CodeHex(code));
}

// Prepares free text, such as the model name, for use inside the SVG. Each input character is
// examined once, so the ampersands that the replacements add are not escaped again. Bytes of
// multi-byte UTF-8 characters match none of the tests and pass through unchanged.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

bool HasStyle(const EvalResult& r, const std::string& style) {
  return std::find(r.styles.begin(), r.styles.end(), style) != r.styles.end();
}

// The row the targets are checked on: the held-out set's normal style when
// it was measured, else the same-source one; empty when neither was.
std::string HeadlineRow(const EvalResult& r) {
  // The order is the preference: when both rows were measured, the held-out one wins. The strings
  // must equal what TestRowName builds, or no target is checked at all.
  for (const char* row : {"held-out normal", "same-source normal"})
    if (HasStyle(r, row)) return row;
  return "";
}

}  // namespace

std::vector<TargetCheck> CheckTargets(const EvalResult& r) {
  std::vector<TargetCheck> out;
  const std::string row = HeadlineRow(r);
  if (row.empty()) return out;
  // The row becomes part of the name, as in "top-1 %, every group, held-out normal", so the reader
  // sees which set was judged. Reaching the goal exactly is enough: 95 meets 95. No call below
  // passes atLeast, so every target here is a minimum.
  auto add = [&](const std::string& name, double value, double goal, bool atLeast = true) {
    out.push_back({name + ", " + row, value, goal, atLeast, atLeast ? value >= goal : value <= goal});
  };
  const Tally all = r.StyleTotal(row);
  add("top-1 %, every group", Percent(all.top1, all.samples), 95);
  add("top-10 %, every group", Percent(all.top10, all.samples), 99.5);
  add("coarse recall %, every group", Percent(all.coarse, all.samples), 99.8);
  const std::vector<Group> letters = {Group::kDigits, Group::kUpper, Group::kLower};
  const Tally latin = r.StyleTotal(row, letters);
  // Without such inks these targets are dropped, not reported as missed. Symbols and the peer's
  // figures are handled the same way.
  if (latin.samples > 0) {
    add("top-1 %, digits and letters", Percent(latin.top1, latin.samples), 90);
    add("top-1 %, digits and letters, same-shape case pairs as one",
        Percent(r.ShapeTop1Total(row, letters), latin.samples), 97);
  }
  const Tally symbols = r.StyleTotal(row, {Group::kSymbols});
  if (symbols.samples > 0) add("top-1 %, symbols", Percent(symbols.top1, symbols.samples), 90);
  if (r.peerRan) {
    const PeerTally p = r.PeerStyleTotal(row);
    if (p.samples > 0) {
      // A difference in percentage points over the same inks: 92% against 50% gives 42, which
      // meets the goal of 40.
      add("top-1 lead over zinnia (points), Chinese it knows",
          Percent(p.orvoTop1, p.samples) - Percent(p.top1, p.samples), 40);
      // Both times cover the same inks, so the sums can be divided directly: 3000 against 15
      // microseconds gives 200. If no time was measured for our side the value is 0, which counts
      // as a miss.
      add("zinnia time / our time per character",
          p.orvoMicros > 0 ? p.micros / p.orvoMicros : 0, 150);
    }
  }
  return out;
}

std::string TextTable(const EvalResult& r, const EvalRunInfo& info) {
  std::string s = fmt::format("model {}  inks {}  range {}  seed {}  per class {}\n\n", info.model,
                              info.source, info.range, info.seed, info.perClass);
  s += fmt::format("{:<19} {:<8} {:>7} {:>8} {:>8} {:>8} {:>9}\n", "set and style", "group", "inks",
                   "top-1", "top-10", "coarse", "us/char");
  auto row = [&](const std::string& style, const std::string& group, const Tally& t) {
    // Widths must stay in step with the header line: seven places and the percent sign fill its
    // eight-wide columns.
    s += fmt::format("{:<19} {:<8} {:>7} {:>7.2f}% {:>7.2f}% {:>7.2f}% {:>9.1f}\n", style, group,
                     t.samples, Percent(t.top1, t.samples), Percent(t.top10, t.samples),
                     Percent(t.coarse, t.samples), PerChar(t.micros, t.samples));
  };
  // Styles come in the order first met and groups in kAllGroups order, with the sum over all
  // groups closing each style.
  for (const std::string& style : r.styles) {
    for (Group g : kAllGroups) {
      const auto it = r.cells.find({style, g});
      if (it != r.cells.end()) row(style, GroupName(g), it->second);
    }
    row(style, "all", r.StyleTotal(style));
  }
  if (r.peerRan) {
    s += fmt::format("\nside by side with zinnia (Chinese inks whose class zinnia knows)\n");
    s += fmt::format("{:<19} {:<8} {:>7} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9} {:>7}\n", "set and style",
                     "group", "inks", "top-1", "zinnia", "top-10", "zinnia", "us/char", "zinnia",
                     "ratio");
    auto peerRow = [&](const std::string& style, const std::string& group, const PeerTally& p) {
      // Both means are taken over the inks the peer knows, so they can differ from the us/char of
      // the main table. The ratio falls back to 0 when our time is 0.
      const double ours = PerChar(p.orvoMicros, p.samples), theirs = PerChar(p.micros, p.samples);
      s += fmt::format("{:<19} {:<8} {:>7} {:>8.2f}% {:>8.2f}% {:>8.2f}% {:>8.2f}% {:>9.1f} {:>9.1f} {:>6.0f}x\n",
                       style, group, p.samples, Percent(p.orvoTop1, p.samples),
                       Percent(p.top1, p.samples), Percent(p.orvoTop10, p.samples),
                       Percent(p.top10, p.samples), ours, theirs, ours > 0 ? theirs / ours : 0);
    };
    for (const std::string& style : r.styles) {
      for (Group g : kChinese) {
        const auto it = r.peerCells.find({style, g});
        if (it != r.peerCells.end()) peerRow(style, GroupName(g), it->second);
      }
      peerRow(style, "all", r.PeerStyleTotal(style));
    }
  } else if (!info.peerNote.empty()) {
    s += "\nzinnia: " + info.peerNote + "\n";
  }
  if (!r.confusions.empty()) {
    s += "\nworst confusions (truth -> top-1 answer, count):";
    int i = 0;
    for (const Confusion& c : r.confusions) {
      // Starts a new line before entries 0, 8, 16 and so on, giving eight pairs a line.
      s += fmt::format("{}{} -> {} {}", i++ % 8 == 0 ? "\n  " : "   ", Label(c.truth), Label(c.answer), c.count);
    }
    s += "\n";
  }
  const auto targets = CheckTargets(r);
  if (!targets.empty()) {
    s += "\ntargets:\n";
    for (const TargetCheck& t : targets)
      s += fmt::format("  {:<72} {:>8.2f} (goal {} {}) {}\n", t.name, t.value, t.atLeast ? ">=" : "<=",
                       t.goal, t.met ? "met" : "NOT MET");
  }
  return s;
}

nlohmann::json SummaryJson(const EvalResult& r, const EvalRunInfo& info) {
  using nlohmann::json;
  json out = {{"model", info.model},   {"inks", info.source}, {"range", info.range},
              {"seed", info.seed},     {"perClass", info.perClass}, {"styles", r.styles}};
  auto tallyJson = [](const Tally& t) {
    return json{{"inks", t.samples},
                {"top1", Percent(t.top1, t.samples)},
                {"top10", Percent(t.top10, t.samples)},
                {"coarseRecall", Percent(t.coarse, t.samples)},
                {"microsPerChar", PerChar(t.micros, t.samples)}};
  };
  // Here "top1" and "top10" are our figures on the peer's inks only, so they may differ from the
  // same keys of the enclosing cell.
  auto peerJson = [](const PeerTally& p) {
    const double ours = PerChar(p.orvoMicros, p.samples), theirs = PerChar(p.micros, p.samples);
    return json{{"inks", p.samples},
                {"top1", Percent(p.orvoTop1, p.samples)},
                {"top10", Percent(p.orvoTop10, p.samples)},
                {"zinniaTop1", Percent(p.top1, p.samples)},
                {"zinniaTop10", Percent(p.top10, p.samples)},
                {"microsPerChar", ours},
                {"zinniaMicrosPerChar", theirs},
                {"timeRatio", ours > 0 ? theirs / ours : 0.0}};
  };
  json cells = json::array();
  // The map's order applies here, by style name and then group, not the order first met that the
  // text table uses.
  for (const auto& [key, tally] : r.cells) {
    json cell = tallyJson(tally);
    cell["style"] = key.first;
    cell["group"] = GroupName(key.second);
    const auto peer = r.peerCells.find(key);
    if (peer != r.peerCells.end()) cell["zinnia"] = peerJson(peer->second);
    cells.push_back(cell);
  }
  out["groups"] = cells;
  json totals = json::object();
  for (const std::string& style : r.styles) {
    totals[style] = tallyJson(r.StyleTotal(style));
    // The key is absent when the peer did not run, so a reader of the JSON must not expect it.
    if (r.peerRan) totals[style]["zinnia"] = peerJson(r.PeerStyleTotal(style));
  }
  out["totals"] = totals;
  json confusions = json::array();
  for (const Confusion& c : r.confusions)
    confusions.push_back({{"truth", Label(c.truth)}, {"answer", Label(c.answer)}, {"count", c.count}});
  out["confusions"] = confusions;
  json targets = json::array();
  for (const TargetCheck& t : CheckTargets(r))
    targets.push_back({{"name", t.name}, {"value", t.value}, {"goal", t.goal}, {"met", t.met}});
  out["targets"] = targets;
  // A single string tells the three cases apart: the peer ran, it could not run (the note says
  // why), or nobody asked for it.
  out["zinnia"] = r.peerRan ? json("ran") : json(info.peerNote.empty() ? "not asked" : info.peerNote);
  return out;
}

// Builds the SVG in one pass: first the clusters, because their number sets the width, then the
// titles, grid, bars and legend on top of the white background.
std::string ChartSvg(const EvalResult& r, const EvalRunInfo& info) {
  // One cluster of bars per (style, group): top-1, top-10, coarse recall,
  // and zinnia's top-1 on the inks it knows.
  struct Bar {
    double value;
    const char* color;
  };
  struct Cluster {
    std::string label;
    std::vector<Bar> bars;
  };
  std::vector<Cluster> clusters;
  for (const std::string& style : r.styles)
    for (Group g : kAllGroups) {
      const auto it = r.cells.find({style, g});
      if (it == r.cells.end()) continue;
      const Tally& t = it->second;
      Cluster c{style + " " + GroupName(g),
                {{Percent(t.top1, t.samples), "#1f4e9c"},
                 {Percent(t.top10, t.samples), "#6f9be0"},
                 {Percent(t.coarse, t.samples), "#3a9d5d"}}};
      const auto peer = r.peerCells.find({style, g});
      // Only groups the peer was measured on get a fourth bar, so clusters differ in width.
      if (peer != r.peerCells.end())
        c.bars.push_back({Percent(peer->second.top1, peer->second.samples), "#e08a2c"});
      clusters.push_back(std::move(c));
    }
  const double barW = 14, gap = 22, left = 60, top = 60, plotH = 300;
  double width = left + 20;
  // Ten clusters of four bars need 80 + 10 * (4 * 14 + 22) = 860 units. The minimum of 640 keeps
  // room for the titles and legend when there are few clusters.
  for (const Cluster& c : clusters) width += c.bars.size() * barW + gap;
  width = std::max(width, 640.0);
  // The 130 units under the plot hold the slanted labels, the line of times and the legend.
  const double height = top + plotH + 130;
  std::string s = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.0f}\" height=\"{:.0f}\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
      width, height);
  s += fmt::format("<text x=\"{}\" y=\"24\" font-size=\"15\">Recognition accuracy by style and group</text>\n", left);
  s += fmt::format("<text x=\"{}\" y=\"42\" fill=\"#555\">{}</text>\n", left,
                   Escape(fmt::format("model {} - inks {} - range {}", info.model, info.source, info.range)));
  std::string times;
  for (const std::string& style : r.styles) {
    const Tally t = r.StyleTotal(style);
    times += fmt::format("{}{}: {:.0f} us/char", times.empty() ? "" : ", ", style, PerChar(t.micros, t.samples));
    const PeerTally p = r.PeerStyleTotal(style);
    if (p.samples > 0) times += fmt::format(" (zinnia {:.0f})", PerChar(p.micros, p.samples));
  }
  s += fmt::format("<text x=\"{}\" y=\"{:.0f}\" fill=\"#555\">time per character - {}</text>\n", left,
                   height - 40, Escape(times));
  for (int pct = 0; pct <= 100; pct += 10) {
    // SVG's y axis points down, so the percentage is turned over: 100% lies at 60, 50% at 210 and
    // 0% at 360.
    const double y = top + plotH * (1 - pct / 100.0);
    s += fmt::format("<line x1=\"{}\" y1=\"{:.1f}\" x2=\"{:.0f}\" y2=\"{:.1f}\" stroke=\"{}\"/>\n", left, y,
                     width - 10, y, pct == 0 ? "#000" : "#e4e4e4");
    s += fmt::format("<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\">{}%</text>\n", left - 6, y + 4, pct);
  }
  double x = left + gap / 2;
  for (const Cluster& c : clusters) {
    // Kept because x moves on with each bar, while the number and the label below are placed from
    // the cluster's left edge.
    const double start = x;
    for (const Bar& b : c.bars) {
      // A value of 95 gives a height of 285, so the bar starts at y = 75 and ends on the 0% line.
      const double h = plotH * b.value / 100;
      s += fmt::format("<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.0f}\" height=\"{:.1f}\" fill=\"{}\"><title>{:.2f}%</title></rect>\n",
                       x, top + plotH - h, barW - 2, h, b.color, b.value);
      x += barW;
    }
    // Only the first bar, top-1, gets a printed number. Reading bars[0] relies on every cluster
    // being built with at least its three own bars.
    s += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"middle\">{:.1f}</text>\n",
                     start + barW / 2, top + plotH - plotH * c.bars[0].value / 100 - 4, c.bars[0].value);
    const double mid = (start + x) / 2;
    // The text ends at the point it is rotated about, so each label rises from the lower left to
    // the middle of its cluster.
    s += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"end\" transform=\"rotate(-40 {:.1f} {:.1f})\">{}</text>\n",
                     mid, top + plotH + 16, mid, top + plotH + 16, Escape(c.label));
    x += gap;
  }
  // Names and colours repeat the order and the values used when the clusters are filled, so a
  // change must be made in both places.
  const char* names[] = {"top-1", "top-10", "coarse recall", "zinnia top-1"};
  const char* colors[] = {"#1f4e9c", "#6f9be0", "#3a9d5d", "#e08a2c"};
  double lx = left;
  for (int i = 0; i < (r.peerRan ? 4 : 3); ++i) {
    s += fmt::format("<rect x=\"{:.0f}\" y=\"{:.0f}\" width=\"12\" height=\"12\" fill=\"{}\"/>", lx, height - 22, colors[i]);
    s += fmt::format("<text x=\"{:.0f}\" y=\"{:.0f}\">{}</text>\n", lx + 16, height - 12, names[i]);
    lx += 120;
  }
  s += "</svg>\n";
  return s;
}

}  // namespace orvo::tools
