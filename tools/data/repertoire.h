// The default model's repertoire: one entry per coarse slot (6870 of them, in
// the model's coarse record order), each with its group, its two-byte code,
// its class index, its UTF-8 text and one or more stroke skeletons to write
// it from.
//
// Slots, by group:
//   0..9        digits   full-width digits of GB2312 row 3 (A3B0..A3B9)
//   10..35      upper    full-width A..Z (A3C1..A3DA)
//   36..61      lower    full-width a..z (A3E1..A3FA)
//   62..96      symbols  the 35 marks listed in data/symbols.txt
//   97..3851    gb1      the 3755 GB2312 level-1 characters in code order
//   3852..6869  gb2      the 3008 GB2312 level-2 characters in code order,
//                        then 10 GBK extension characters with stroke data
//
// Skeletons come from these sources: the Chinese stroke data (the stroke
// medians), the medians fitted to other fonts' glyphs (tools/skeletons/, one
// skeleton per font whose fit was good), the single-stroke vector fonts for
// digits, Latin letters and ASCII-like symbols (one skeleton per distinct
// glyph: fonts that share a glyph give it once), a
// small file of hand-made skeletons for the marks neither covers
// (data/symbol-skeletons.json), and hand-made written forms of digits,
// letters and symbols (data/written-forms.json, data/held-out-forms.json).
// Some sources are kept for testing only (data/source_split.h): their
// skeletons sit apart in `heldOutSkeletons`, which model building never
// reads.
#ifndef ORVO_TOOLS_DATA_REPERTOIRE_H
#define ORVO_TOOLS_DATA_REPERTOIRE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo::tools {

enum class Group { kDigits, kUpper, kLower, kSymbols, kGb1, kGb2 };
inline constexpr int kGroupCount = 6;
inline constexpr Group kAllGroups[kGroupCount] = {Group::kDigits, Group::kUpper,
                                                  Group::kLower,  Group::kSymbols,
                                                  Group::kGb1,    Group::kGb2};

// "digits", "upper", "lower", "symbols", "gb1", "gb2".
const char* GroupName(Group group);
// The group of a name as GroupName gives it, or nullopt.
std::optional<Group> GroupFromName(const std::string& name);
// The recognizer's range-mask bit of the group (0x01, 0x02, 0x04, 0x08, 0x20,
// 0x40).
uint32_t GroupRangeBit(Group group);
// Number of coarse slots of the group: 10, 26, 26, 35, 3755, 3018.
int GroupSize(Group group);
// First slot of the group: 0, 10, 36, 62, 97, 3852.
int GroupFirstSlot(Group group);
inline constexpr int kSlotCount = 6870;

// One way of writing a character: strokes in writing order, each a polyline
// in the unit box [0,1]^2 with y growing downward. The box is the
// character's em box (a Latin letter keeps its place on the line: a comma
// sits low, a lower-case letter below the capital height).
struct Skeleton {
  std::vector<std::vector<std::array<double, 2>>> strokes;
  // Where it came from: "hanzi", a vector font's name, "symbols", "forms",
  // "held-out forms", or "derived:<font>" for Chinese skeletons fitted onto
  // another font's glyphs.
  std::string source;
};

struct RepertoireEntry {
  int slot = 0;
  Group group = Group::kDigits;
  uint16_t code = 0;        // lead + 256 * trail
  int16_t classIndex = -1;  // position of the code in the class code table
  std::string utf8;
  // At least one. Chinese: the medians first, then the derived skeletons in
  // the order of kDerivedFonts; Latin: one per vector font.
  std::vector<Skeleton> skeletons;
  // Skeletons of the sources kept for testing only; model building never
  // reads them. Often empty.
  std::vector<Skeleton> heldOutSkeletons;
};

struct Repertoire {
  std::vector<RepertoireEntry> entries;  // slot order; 6870 when complete

  // The entry of a code or of a UTF-8 character, or nullptr.
  const RepertoireEntry* FindCode(uint16_t code) const;
  const RepertoireEntry* FindText(const std::string& utf8) const;
  // The entries of one group, in slot order.
  std::vector<const RepertoireEntry*> GroupEntries(Group group) const;
};

// Where the stroke data lie.
//   hanziDir     one "<char>.json" per Chinese character (the npm stroke
//                data package folder)
//   hersheyDir   the single-stroke vector fonts (*.jhf)
//   repoDataDir  the repository's data/ folder (symbols.txt,
//                symbol-skeletons.json, extension-with-strokes.txt)
//   derivedDir   the font-derived Chinese skeletons (<font>.skel.gz; fonts
//                without a file are left out; empty: none at all)
struct DataPaths {
  std::string hanziDir;
  std::string hersheyDir;
  std::string repoDataDir;
  std::string derivedDir;

  // hanziDir from $ORVO_DATA_DIR, else <checkout>/.cache/data/node_modules/
  // hanzi-writer-data when run from a build tree; hersheyDir
  // /usr/share/hershey-fonts; repoDataDir the installed data folder's data/,
  // else <checkout>/data; derivedDir the installed data folder's skeletons/,
  // else <checkout>/tools/skeletons (see common/locations.h).
  static DataPaths Default();
  // Default() with the stroke data folder replaced when `dataDir` is given.
  static DataPaths WithDataDir(const std::string& dataDir);
};

// True when the folders hold what LoadRepertoire needs (used by tests to
// skip without the data).
bool DataAvailable(const DataPaths& paths);

// Builds the whole repertoire (6870 entries, every one with a training
// skeleton; the held-out sources' skeletons set apart).
// A derived skeleton whose stroke count differs from the medians' is an error.
// Throws std::runtime_error naming the file, the line or character and the
// problem; a missing stroke data folder names the script that installs it
// (scripts/fetch-data).
Repertoire LoadRepertoire(const DataPaths& paths);

// The first `perGroupLimit` entries of every group (slot numbers kept), for
// small models and quick runs.
Repertoire SubsetRepertoire(const Repertoire& full, size_t perGroupLimit);
// The entries of the given codes, in slot order (slot numbers kept); codes
// not in the repertoire are left out.
Repertoire SubsetRepertoire(const Repertoire& full, const std::vector<uint16_t>& codes);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_DATA_REPERTOIRE_H
