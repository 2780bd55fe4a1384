// The Chinese stroke data: one JSON file per character whose "medians" give
// every stroke's centre line in writing order, in a 1024-unit box with y
// growing upward (the box's y runs from -124 to 900).
#ifndef ORVO_TOOLS_DATA_HANZI_STROKES_H
#define ORVO_TOOLS_DATA_HANZI_STROKES_H

#include <string>

#include "data/repertoire.h"

namespace orvo::tools {

// <dir>/<utf8>.json exists.
bool HasHanziStrokes(const std::string& dir, const std::string& utf8);

// The skeleton of a character's file text: x / 1024, (900 - y) / 1024, so
// the unit box has y down. Throws std::runtime_error naming `where` when the
// text is not such a file.
Skeleton ParseHanziStrokes(const std::string& text, const std::string& where);

// Reads <dir>/<utf8>.json. Throws std::runtime_error naming the file.
Skeleton LoadHanziStrokes(const std::string& dir, const std::string& utf8);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_DATA_HANZI_STROKES_H
