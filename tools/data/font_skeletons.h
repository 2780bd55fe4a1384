// Stroke skeletons fitted to other fonts' glyphs: the medians' strokes (same
// count, order and direction) moved onto a font's design by
// tools/skeletons/fit_fonts.py, which commits one gzip file per font,
// tools/skeletons/<font>.skel.gz. Its text:
//   # orvo font skeletons 1: <font> ...        (first line)
//   # ...                                      (further comments)
//   <character> TAB <stroke> TAB <stroke> ...  (one line per fitted character)
// where a stroke is its points as hex byte pairs "xxyy", each coordinate the
// byte / 256 of the unit box (y down). Characters whose fit was rejected are
// absent.
#ifndef ORVO_TOOLS_DATA_FONT_SKELETONS_H
#define ORVO_TOOLS_DATA_FONT_SKELETONS_H

#include <string>
#include <unordered_map>

#include "data/repertoire.h"

namespace orvo::tools {

// The fonts, in the order a character lists their skeletons. The last two
// only fill in for uming: gbsn holds fits of characters that uming has none
// of, gkai of those that neither has.
inline constexpr const char* kDerivedFonts[] = {"noto-sans", "noto-serif",   "uming", "ukai",
                                                "cwtex-kai", "wqy-microhei", "gbsn", "gkai"};

// The Skeleton::source of a font's skeletons: "derived:<font>".
std::string DerivedSource(const std::string& font);

// One font's skeletons by UTF-8 character.
using FontSkeletons = std::unordered_map<std::string, Skeleton>;

// Parses a file's text. Throws std::runtime_error naming `where`, the line
// and the problem.
FontSkeletons ParseFontSkeletons(const std::string& text, const std::string& font,
                                 const std::string& where);

// Reads <dir>/<font>.skel.gz (plain text is read as well). Returns an empty
// set when the file does not exist; throws std::runtime_error naming the file
// when it cannot be read or parsed.
FontSkeletons LoadFontSkeletons(const std::string& dir, const std::string& font);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_DATA_FONT_SKELETONS_H
