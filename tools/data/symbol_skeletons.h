// Hand-made skeletons: of marks that neither the fonts nor the Chinese stroke
// data hold (data/symbol-skeletons.json), and written forms of digits,
// letters and marks (data/written-forms.json, data/held-out-forms.json).
// Each file is an object mapping each mark to a
// list of alternative skeletons, each a list of strokes, each a list of
// [x, y] points in the unit box with y down. Keys that are not one character
// (such as "about") are notes and are skipped.
#ifndef ORVO_TOOLS_DATA_SYMBOL_SKELETONS_H
#define ORVO_TOOLS_DATA_SYMBOL_SKELETONS_H

#include <map>
#include <string>
#include <vector>

#include "data/repertoire.h"

namespace orvo::tools {

using SymbolSkeletons = std::map<std::string, std::vector<Skeleton>>;

// Every skeleton's source is `source`. Throws std::runtime_error naming
// `where`, the mark and the problem.
SymbolSkeletons ParseSymbolSkeletons(const std::string& text, const std::string& where,
                                     const std::string& source = "symbols");
SymbolSkeletons LoadSymbolSkeletons(const std::string& path, const std::string& source = "symbols");

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_DATA_SYMBOL_SKELETONS_H
