/*
 * Turns a JSON object of skeletons into a map, checking each level of the nesting before reading
 * the one below it. The loader reads the whole file and hands its text to the parser, passing the
 * path as the prefix for error messages. The first bad entry throws, so a caller gets a complete
 * map or none.
 */
#include "data/symbol_skeletons.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/gbk.h"

namespace orvo::tools {

SymbolSkeletons ParseSymbolSkeletons(const std::string& text, const std::string& where,
                                     const std::string& source) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(where + ": not JSON (" + e.what() + ")");
  }
  if (!doc.is_object()) throw std::runtime_error(where + ": not a JSON object");
  SymbolSkeletons out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    // The skip comes before the value is checked, so a note may hold a string or an object without
    // failing the load.
    if (Utf8Characters(it.key()).size() != 1) continue;
    const std::string what = where + ": " + it.key();
    if (!it->is_array() || it->empty()) throw std::runtime_error(what + ": no skeleton list");
    for (const auto& sk : *it) {
      Skeleton skeleton;
      skeleton.source = source;
      if (!sk.is_array() || sk.empty()) throw std::runtime_error(what + ": a skeleton without strokes");
      for (const auto& stroke : sk) {
        if (!stroke.is_array() || stroke.size() < 2)
          throw std::runtime_error(what + ": a stroke needs at least two points");
        std::vector<std::array<double, 2>> points;
        for (const auto& p : stroke) {
          if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            throw std::runtime_error(what + ": a point is not [x, y]");
          const double x = p[0].get<double>(), y = p[1].get<double>();
          // Both edges belong to the box: 0 and 1 pass, 1.01 throws.
          if (x < 0 || x > 1 || y < 0 || y > 1)
            throw std::runtime_error(what + ": a point lies outside the unit box");
          points.push_back({x, y});
        }
        skeleton.strokes.push_back(std::move(points));
      }
      // The list was checked to be non-empty, so a key in the map has at least one skeleton.
      out[it.key()].push_back(std::move(skeleton));
    }
  }
  return out;
}

SymbolSkeletons LoadSymbolSkeletons(const std::string& path, const std::string& source) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(path + ": cannot read the symbol skeletons");
  std::ostringstream text;
  text << file.rdbuf();
  return ParseSymbolSkeletons(text.str(), path, source);
}

}  // namespace orvo::tools
