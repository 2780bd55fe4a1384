/*
 * Assembles the repertoire table, in which each character has its code, class index, text and
 * stroke skeletons. LoadRepertoire creates a Loader, whose constructor checks the folders and
 * reads the shared sources; Load then walks the groups, gathers skeletons for each character and
 * hands the entry to Push, which numbers it and sets held-out sources apart. Slot numbers come
 * purely from the order of the Push calls, so the sequence in Load must agree with kGroupInfo. The
 * other functions look up entries, choose data folders and copy subsets.
 */
#include "data/repertoire.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include "common/gbk.h"
#include "common/locations.h"
#include "core/class_code_table.h"
#include "data/font_skeletons.h"
#include "data/hanzi_strokes.h"
#include "data/hershey.h"
#include "data/source_split.h"
#include "data/symbol_skeletons.h"

namespace orvo::tools {
namespace {

// Fixed facts of one group. The table below is indexed by the numeric value of Group, so its rows
// must keep the order of the enum.
struct GroupInfo {
  const char* name;
  uint32_t rangeBit;
  int size;
  int firstSlot;
};
// Each firstSlot is the sum of the sizes before it: 62 + 35 = 97, 97 + 3755 = 3852, and 3852 +
// 3018 = 6870, which is kSlotCount. Changing a size means moving every later firstSlot.
constexpr GroupInfo kGroupInfo[kGroupCount] = {
    {"digits", 0x01, 10, 0},    {"upper", 0x02, 26, 10}, {"lower", 0x04, 26, 36},
    {"symbols", 0x08, 35, 62},  {"gb1", 0x20, 3755, 97}, {"gb2", 0x40, 3018, 3852},
};

// The fonts that give digits, Latin letters and ASCII-like marks their
// alternative skeletons: plain sans, plain roman, and two script hands.
constexpr const char* kFonts[] = {"futural", "rowmans", "scripts", "cursive"};

constexpr int kExtensionCount = 10;
// The first index after the 94-column grid: GridIndex(0xF7, 0xFE) is 86 * 94 + 93 = 8177.
constexpr int kFirstExtensionIndex = 8178;

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The lead byte goes in the low half, so lead A3 and trail B0 give 0xB0A3, the reverse of how the
// code is written in text.
uint16_t MakeCode(int lead, int trail) { return static_cast<uint16_t>(lead | (trail << 8)); }

// Counts row by row from A1A1, 94 codes to a row: A3B0 is 2 * 94 + 15 = 203. Both bytes must lie
// in A1..FE, which the callers ensure.
int16_t GridIndex(int lead, int trail) {
  return static_cast<int16_t>((lead - 0xA1) * 94 + (trail - 0xA1));
}

std::string TextOf(uint16_t code) {
  const auto text = CodeToUtf8(code);
  if (!text) throw std::runtime_error("code " + CodeHex(code) + " has no GBK character");
  return *text;
}

// The code point of a one-character UTF-8 text (0 when it is not one).
uint32_t CodePoint(const std::string& utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 1) return s[0];
  if (utf8.size() == 2) return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
  // For the bytes EF BC 90 this joins 0xF000, 0xF00 and 0x10 into U+FF10. The length alone selects
  // the branch; the lead and continuation bits are not checked.
  if (utf8.size() == 3) return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  return 0;
}

// The ASCII character a full-width form stands for, or 0.
char AsciiOf(const std::string& utf8) {
  const uint32_t cp = CodePoint(utf8);
  // U+FF10 minus 0xFEE0 is 0x30, the ASCII '0'. The 94 forms in this range map to '!'..'~', so a
  // real result is never 0.
  if (cp >= 0xFF01 && cp <= 0xFF5E) return static_cast<char>(cp - 0xFEE0);
  return 0;
}

// Holds the sources shared by all characters while the table is built. The constructor must finish
// before Load, because the Add methods read the fonts and maps it fills; the stroke files of
// single characters are read only during Load.
class Loader {
 public:
  explicit Loader(const DataPaths& paths) : paths_(paths) {
    if (paths.hanziDir.empty())
      throw std::runtime_error("no stroke data folder: pass --data DIR or set ORVO_DATA_DIR "
                               "(scripts/fetch-data installs the data in a checkout)");
    // One common character serves as a probe for the stroke folder, so a wrong path fails here
    // with advice and not later at some single character.
    if (!IsDir(paths.hanziDir) || !IsFile(paths.hanziDir + "/永.json"))
      throw std::runtime_error("stroke data not found in " + paths.hanziDir +
                               ": run scripts/fetch-data (or pass --data DIR / set ORVO_DATA_DIR)");
    if (!IsDir(paths.hersheyDir))
      throw std::runtime_error("vector fonts not found in " + paths.hersheyDir +
                               ": install the Debian package hershey-fonts-data");
    for (const char* name : kFonts) fonts_.push_back(LoadHersheyFont(paths.hersheyDir, name));
    symbols_ = LoadSymbolSkeletons(paths.repoDataDir + "/symbol-skeletons.json");
    // Both files are merged into one list per mark, the written forms first. The second argument
    // names the source of each file, and SplitBySource later separates skeletons by that name.
    for (const auto& [file, source] : {std::pair<const char*, const char*>{"written-forms.json", "forms"},
                                       {"held-out-forms.json", "held-out forms"}})
      for (auto& [mark, list] : LoadSymbolSkeletons(paths.repoDataDir + "/" + file, source))
        forms_[mark].insert(forms_[mark].end(), list.begin(), list.end());
    // With no derived folder, derived_ stays empty and Chinese characters have just their medians.
    // The loop keeps the order of kDerivedFonts, which is also the order of the skeletons in an
    // entry.
    if (!paths.derivedDir.empty())
      for (const char* font : kDerivedFonts) derived_.emplace_back(font, LoadFontSkeletons(paths.derivedDir, font));
  }

  Repertoire Load() {
    Repertoire rep;
    rep.entries.reserve(kSlotCount);
    for (int i = 0; i < 10; ++i) AddGrid(rep, Group::kDigits, 0xA3, 0xB0 + i);
    for (int i = 0; i < 26; ++i) AddGrid(rep, Group::kUpper, 0xA3, 0xC1 + i);
    for (int i = 0; i < 26; ++i) AddGrid(rep, Group::kLower, 0xA3, 0xE1 + i);
    AddSymbols(rep);
    // 40 rows of 94 codes less the 5 unassigned ones make 3755 characters.
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
      for (int trail = 0xA1; trail <= 0xFE; ++trail) {
        if (lead == 0xD7 && trail > 0xF9) continue;  // D7FA..D7FE are unassigned
        AddGrid(rep, Group::kGb1, lead, trail);
      }
    // 32 full rows of 94 make 3008 characters; the ten extension characters that follow bring the
    // group to 3018.
    for (int lead = 0xD8; lead <= 0xF7; ++lead)
      for (int trail = 0xA1; trail <= 0xFE; ++trail) AddGrid(rep, Group::kGb2, lead, trail);
    for (const int16_t index : ExtensionIndices()) {
      // Extension characters lie outside the grid formula, so here the code is looked up from the
      // index, where AddGrid computes both from the two bytes.
      const CharCode code = LookupCharCode(index);
      RepertoireEntry entry = Entry(Group::kGb2, code, index, TextOf(code));
      AddChineseSkeletons(entry);
      Push(rep, std::move(entry));
    }
    // Checks the counts against kGroupInfo. Together with the fixed order of the calls above, this
    // ensures that each group starts at its GroupFirstSlot, so a symbol list with 34 marks stops
    // the load instead of shifting every later slot by one.
    for (int g = 0; g < kGroupCount; ++g) {
      const auto group = static_cast<Group>(g);
      const auto n = rep.GroupEntries(group).size();
      if (static_cast<int>(n) != GroupSize(group))
        throw std::runtime_error(std::string("group ") + GroupName(group) + " has " +
                                 std::to_string(n) + " characters, expected " +
                                 std::to_string(GroupSize(group)));
    }
    return rep;
  }

 private:
  // Leaves the slot at its default, since Push assigns it.
  RepertoireEntry Entry(Group group, uint16_t code, int16_t index, std::string utf8) {
    RepertoireEntry e;
    e.group = group;
    e.code = code;
    e.classIndex = index;
    e.utf8 = std::move(utf8);
    return e;
  }

  // Adds the entry in the next slot, its hand-made written forms joined to
  // its skeletons and the held-out sources set apart.
  void Push(Repertoire& rep, RepertoireEntry entry) {
    // The number of entries already stored is the next slot, so it must be read before push_back.
    entry.slot = static_cast<int>(rep.entries.size());
    const auto forms = forms_.find(entry.utf8);
    if (forms != forms_.end())
      entry.skeletons.insert(entry.skeletons.end(), forms->second.begin(), forms->second.end());
    if (entry.skeletons.empty())
      throw std::runtime_error("no stroke skeleton for " + entry.utf8 + " (" + CodeHex(entry.code) + ")");
    // Runs after the written forms have been joined, so that their held-out part is separated too.
    // The check above guarantees at least one skeleton, and the split leaves at least one for
    // training.
    SplitBySource(entry);
    rep.entries.push_back(std::move(entry));
  }

  // Each font's glyph of the character, once: fonts that share a glyph
  // (the plain sans and roman letters, the two script hands) give it one
  // skeleton, so that no glyph weighs twice among the forms.
  void AddFontSkeletons(RepertoireEntry& entry, char ascii) {
    for (const HersheyFont& font : fonts_) {
      const HersheyGlyph* glyph = font.Glyph(ascii);
      if (!glyph) continue;
      Skeleton sk = HersheySkeleton(*glyph, font.name);
      // Exact comparison of doubles is enough here, because equal font units go through the same
      // arithmetic in HersheySkeleton. The first font with a given shape gives the skeleton its
      // source name.
      const bool seen = std::any_of(entry.skeletons.begin(), entry.skeletons.end(),
                                    [&](const Skeleton& other) { return other.strokes == sk.strokes; });
      if (!sk.strokes.empty() && !seen) entry.skeletons.push_back(std::move(sk));
    }
  }

  // The medians, then each font's fit of them.
  void AddChineseSkeletons(RepertoireEntry& entry) {
    entry.skeletons.push_back(LoadHanziStrokes(paths_.hanziDir, entry.utf8));
    // Index 0 is the medians just loaded, because callers pass a fresh entry without skeletons.
    const size_t strokes = entry.skeletons[0].strokes.size();
    for (const auto& [font, skeletons] : derived_) {
      const auto it = skeletons.find(entry.utf8);
      // A font may lack the character, which is no error. A differing stroke count is one, because
      // its strokes could not be matched one to one with the medians.
      if (it == skeletons.end()) continue;
      if (it->second.strokes.size() != strokes)
        throw std::runtime_error(paths_.derivedDir + "/" + font + ".skel.gz: " + entry.utf8 + " has " +
                                 std::to_string(it->second.strokes.size()) + " strokes, its medians " +
                                 std::to_string(strokes) + " (stale file? rerun tools/skeletons/fit_fonts.py)");
      entry.skeletons.push_back(it->second);
    }
  }

  void AddGrid(Repertoire& rep, Group group, int lead, int trail) {
    const uint16_t code = MakeCode(lead, trail);
    RepertoireEntry entry = Entry(group, code, GridIndex(lead, trail), TextOf(code));
    if (group == Group::kGb1 || group == Group::kGb2)
      AddChineseSkeletons(entry);
    else
      AddFontSkeletons(entry, AsciiOf(entry.utf8));
    Push(rep, std::move(entry));
  }

  void AddSymbols(Repertoire& rep) {
    const std::string path = paths_.repoDataDir + "/symbols.txt";
    std::ifstream file(path);
    if (!file) throw std::runtime_error(path + ": cannot read the symbol list");
    std::string line;
    int lineNo = 0;
    while (std::getline(file, line)) {
      ++lineNo;
      if (line.empty() || line[0] == '#') continue;
      const std::string where = path + " line " + std::to_string(lineNo);
      std::istringstream fields(line);
      std::string hex, mark;
      fields >> hex >> mark;
      unsigned long bytes = 0;
      try {
        size_t used = 0;
        bytes = std::stoul(hex, &used, 16);
        // stoul stops at the first character that is not hexadecimal, and used counts what it
        // consumed. "A1A" gives 3, and the exception thrown here lands in the catch below with the
        // other parse failures.
        if (used != 4) throw std::invalid_argument(hex);
      } catch (const std::exception&) {
        throw std::runtime_error(where + ": \"" + hex + "\" is not a four-digit code");
      }
      // The file writes the lead byte first: A1A2 splits into lead A1 and trail A2, which MakeCode
      // then stores as 0xA2A1.
      const int lead = static_cast<int>(bytes >> 8), trail = static_cast<int>(bytes & 0xFF);
      if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
        throw std::runtime_error(where + ": " + hex + " is not a GB2312 code");
      const uint16_t code = MakeCode(lead, trail);
      RepertoireEntry entry = Entry(Group::kSymbols, code, GridIndex(lead, trail), TextOf(code));
      // The mark is written beside its code as a cross-check, so a mistyped code cannot silently
      // select another character.
      if (entry.utf8 != mark)
        throw std::runtime_error(where + ": " + hex + " is " + entry.utf8 + ", not " + mark);
      // Font glyphs come first and hand-made skeletons after them; a mark may have both.
      if (const char ascii = AsciiOf(entry.utf8)) AddFontSkeletons(entry, ascii);
      const auto hand = symbols_.find(entry.utf8);
      if (hand != symbols_.end())
        entry.skeletons.insert(entry.skeletons.end(), hand->second.begin(), hand->second.end());
      // This test comes before Push adds the written forms, so a mark needs a skeleton from the
      // fonts or the symbol file even when it has written forms.
      if (entry.skeletons.empty())
        throw std::runtime_error(where + ": no skeleton for " + mark +
                                 " in the fonts or symbol-skeletons.json");
      Push(rep, std::move(entry));
    }
  }

  // The GBK extension characters of the repertoire: the first ten listed in
  // data/extension-with-strokes.txt (class indices, one a line, '#' starts
  // a comment), else the first ten extension classes with stroke data.
  std::vector<int16_t> ExtensionIndices() {
    std::vector<int16_t> out;
    const std::string path = paths_.repoDataDir + "/extension-with-strokes.txt";
    std::ifstream file(path);
    if (file) {
      std::string line;
      int lineNo = 0;
      // Reading stops once ten indices are held, so later lines are neither used nor checked.
      while (std::getline(file, line) && static_cast<int>(out.size()) < kExtensionCount) {
        ++lineNo;
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        long index = 0;
        // Blank lines, comment lines and lines that do not start with a number are passed over
        // without an error.
        if (!(fields >> index)) continue;
        if (index < kFirstExtensionIndex || index >= kClassCount)
          throw std::runtime_error(path + " line " + std::to_string(lineNo) + ": " +
                                   std::to_string(index) + " is not an extension class index");
        out.push_back(static_cast<int16_t>(index));
      }
    } else {
      for (int index = kFirstExtensionIndex;
           index < kClassCount && static_cast<int>(out.size()) < kExtensionCount; ++index) {
        // The text is tested first because a class may have no character, and only characters with
        // a stroke file count. Listed indices get no such test here; a missing file makes
        // LoadHanziStrokes throw later.
        const auto text = CodeToUtf8(LookupCharCode(static_cast<ClassIndex>(index)));
        if (text && HasHanziStrokes(paths_.hanziDir, *text)) out.push_back(static_cast<int16_t>(index));
      }
    }
    if (static_cast<int>(out.size()) < kExtensionCount)
      throw std::runtime_error("only " + std::to_string(out.size()) +
                               " GBK extension characters with stroke data (need 10)");
    return out;
  }

  // Held by reference, so the DataPaths must outlive the Loader. LoadRepertoire meets this by
  // using the Loader within one expression.
  const DataPaths& paths_;
  std::vector<HersheyFont> fonts_;
  SymbolSkeletons symbols_;
  SymbolSkeletons forms_;  // the written forms of both files, by full-width mark
  std::vector<std::pair<std::string, FontSkeletons>> derived_;
};

}  // namespace

// This and the three accessors below index the table without a range check, so the group must be
// one of the six enumerators.
const char* GroupName(Group group) { return kGroupInfo[static_cast<int>(group)].name; }

std::optional<Group> GroupFromName(const std::string& name) {
  for (int g = 0; g < kGroupCount; ++g)
    if (name == kGroupInfo[g].name) return static_cast<Group>(g);
  return std::nullopt;
}

uint32_t GroupRangeBit(Group group) { return kGroupInfo[static_cast<int>(group)].rangeBit; }
int GroupSize(Group group) { return kGroupInfo[static_cast<int>(group)].size; }
int GroupFirstSlot(Group group) { return kGroupInfo[static_cast<int>(group)].firstSlot; }

// Scans the entries in order, so a lookup costs up to 6870 comparisons. The pointer refers into
// entries and becomes invalid when that vector changes or the Repertoire is destroyed; the same
// holds for FindText and GroupEntries.
const RepertoireEntry* Repertoire::FindCode(uint16_t code) const {
  for (const auto& e : entries)
    if (e.code == code) return &e;
  return nullptr;
}

const RepertoireEntry* Repertoire::FindText(const std::string& utf8) const {
  for (const auto& e : entries)
    if (e.utf8 == utf8) return &e;
  return nullptr;
}

std::vector<const RepertoireEntry*> Repertoire::GroupEntries(Group group) const {
  std::vector<const RepertoireEntry*> out;
  for (const auto& e : entries)
    if (e.group == group) out.push_back(&e);
  return out;
}

DataPaths DataPaths::Default() {
  DataPaths paths;
  const char* env = std::getenv("ORVO_DATA_DIR");
  // A variable that is set but empty counts as unset and falls back to the checkout folder.
  paths.hanziDir = (env && *env) ? env : CheckoutStrokeDataDir();
  paths.hersheyDir = "/usr/share/hershey-fonts";
  paths.repoDataDir = RepoDataDir();
  paths.derivedDir = DerivedSkeletonDir();
  return paths;
}

DataPaths DataPaths::WithDataDir(const std::string& dataDir) {
  DataPaths paths = Default();
  if (!dataDir.empty()) paths.hanziDir = dataDir;
  return paths;
}

// Probes one stroke file, the font folder and the symbol list without parsing anything, so
// LoadRepertoire can still throw on a file's content after this returns true.
bool DataAvailable(const DataPaths& paths) {
  return IsFile(paths.hanziDir + "/永.json") && IsDir(paths.hersheyDir) &&
         IsFile(paths.repoDataDir + "/symbols.txt");
}

Repertoire LoadRepertoire(const DataPaths& paths) { return Loader(paths).Load(); }

Repertoire SubsetRepertoire(const Repertoire& full, size_t perGroupLimit) {
  Repertoire out;
  size_t taken[kGroupCount] = {};
  // The counter is compared before it grows: with a limit of 2, a group's entries see 0 and 1 and
  // are copied, then 2 and above are skipped. In a subset, an entry's slot need not equal its
  // position in the vector.
  for (const auto& e : full.entries)
    if (taken[static_cast<int>(e.group)]++ < perGroupLimit) out.entries.push_back(e);
  return out;
}

Repertoire SubsetRepertoire(const Repertoire& full, const std::vector<uint16_t>& codes) {
  Repertoire out;
  // Walking the full table and not the codes gives slot order and copies an entry once even if its
  // code is listed twice.
  for (const auto& e : full.entries)
    if (std::find(codes.begin(), codes.end(), e.code) != codes.end()) out.entries.push_back(e);
  return out;
}

}  // namespace orvo::tools
