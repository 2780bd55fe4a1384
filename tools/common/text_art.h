// An ink drawn with characters, for a terminal: the strokes' bounding box
// scaled into a frame of columns x rows (a cell twice as tall as wide), each
// stroke drawn with its own digit 1..9 (then letters) in writing order.
#ifndef ORVO_TOOLS_COMMON_TEXT_ART_H
#define ORVO_TOOLS_COMMON_TEXT_ART_H

#include <string>

#include "common/ink.h"

namespace orvo::tools {

std::string InkTextArt(const Ink& ink, int columns = 48, int rows = 24);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_TEXT_ART_H
