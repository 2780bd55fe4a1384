/*
 * Flattens an ink into the library's entry array, rebuilds it from one, and prints it as JSON. A
 * round trip through the array loses the label and any empty strokes.
 */
#include "common/ink.h"

#include <nlohmann/json.hpp>

namespace orvo::tools {

std::vector<OrvoInkPoint> ToInkWords(const Ink& ink) {
  std::vector<OrvoInkPoint> words;
  for (const Stroke& stroke : ink.strokes) {
    if (stroke.empty()) continue;
    for (const Point& p : stroke)
      words.push_back({static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)});
    words.push_back({-1, 0});
  }
  // Added even when the ink has no points, so the result is not empty.
  words.push_back({-1, -1});
  return words;
}

Ink FromInkWords(const OrvoInkPoint* words, size_t count) {
  Ink ink;
  Stroke current;
  for (size_t i = 0; i < count; ++i) {
    const OrvoInkPoint p = words[i];
    if (p.x == -1 && p.y == -1) break;
    // With the end marker ruled out, an x of -1 closes the stroke whatever y is.
    if (p.x == -1) {
      if (!current.empty()) ink.strokes.push_back(current);
      current.clear();
      continue;
    }
    current.push_back({p.x, p.y});
  }
  if (!current.empty()) ink.strokes.push_back(current);
  return ink;
}

std::string ToJsonLine(const Ink& ink) {
  nlohmann::json j = nlohmann::json::object();
  if (!ink.label.empty()) j["label"] = ink.label;
  nlohmann::json strokes = nlohmann::json::array();
  for (const Stroke& s : ink.strokes) {
    nlohmann::json pts = nlohmann::json::array();
    for (const Point& p : s) pts.push_back({p.x, p.y});
    strokes.push_back(std::move(pts));
  }
  j["strokes"] = std::move(strokes);
  // An indent of -1 keeps the output on one line, and the replace handler turns invalid UTF-8 in a
  // label into U+FFFD instead of throwing.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvo::tools
