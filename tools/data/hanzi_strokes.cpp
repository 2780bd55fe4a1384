/*
 * Turns one character's JSON stroke file into a Skeleton in the unit box. LoadHanziStrokes reads
 * the whole file and hands its text to ParseHanziStrokes, with the path as the name for error
 * messages. The parser checks the shape of each value before using it, so the first bad stroke or
 * point ends the load with an exception instead of a partial skeleton.
 */
#include "data/hanzi_strokes.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace orvo::tools {

bool HasHanziStrokes(const std::string& dir, const std::string& utf8) {
  struct stat st;
  return stat((dir + "/" + utf8 + ".json").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Skeleton ParseHanziStrokes(const std::string& text, const std::string& where) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(where + ": not JSON (" + e.what() + ")");
  }
  if (!doc.is_object() || !doc.contains("medians") || !doc["medians"].is_array())
    throw std::runtime_error(where + ": no \"medians\" array");
  Skeleton skeleton;
  skeleton.source = "hanzi";
  int strokeNo = 0;
  for (const auto& stroke : doc["medians"]) {
    ++strokeNo;
    if (!stroke.is_array() || stroke.empty())
      throw std::runtime_error(where + ": stroke " + std::to_string(strokeNo) + " is not a point list");
    std::vector<std::array<double, 2>> points;
    for (const auto& p : stroke) {
      // These checks must come before get<double>: the try block above has ended, so a JSON type
      // error here would escape without the file and stroke number.
      if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
        throw std::runtime_error(where + ": stroke " + std::to_string(strokeNo) +
                                 " has a point that is not [x, y]");
      // The point (512, 900) becomes (0.5, 0) and y = -124 becomes 1. Nothing is clamped, so
      // points outside the source box stay outside the unit box.
      const std::array<double, 2> q = {p[0].get<double>() / 1024.0,
                                       (900.0 - p[1].get<double>()) / 1024.0};
      // A stroke whose points all coincide still keeps one point.
      if (!points.empty() && points.back() == q) continue;
      points.push_back(q);
    }
    skeleton.strokes.push_back(std::move(points));
  }
  if (skeleton.strokes.empty()) throw std::runtime_error(where + ": no stroke");
  return skeleton;
}

Skeleton LoadHanziStrokes(const std::string& dir, const std::string& utf8) {
  const std::string path = dir + "/" + utf8 + ".json";
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(path + ": cannot read the stroke data of " + utf8);
  std::ostringstream text;
  text << file.rdbuf();
  return ParseHanziStrokes(text.str(), path);
}

}  // namespace orvo::tools
