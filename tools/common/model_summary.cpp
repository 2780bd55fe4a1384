/*
 * Reads the tables of a raw model image at their fixed offsets and turns them into counts, then
 * into text. SummarizeModel first walks the fine prototypes through the class offset table, then
 * the coarse records group by group. That order matters, because the coarse pass uses the
 * per-class prototype counts to find classes that have templates but no fine prototypes.
 * FormatModelSummary works from the finished summary alone.
 */
#include "common/model_summary.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/bytes.h"
#include "core/model_layout.h"
#include "core/types.h"

namespace orvo::tools {
namespace {

constexpr const char* kGroupNames[kCoarseGroupCount] = {"digits", "upper", "lower",
                                                        "symbols", "gb1", "gb2"};
constexpr int kHistogramTop = 10;

// Number of prototypes in the run of class `cls` starting at `offset`, and the
// end of the run in the fine area.
int WalkRun(const uint8_t* fine, int cls, int32_t offset, int64_t* end) {
  // A record is a two-byte class, a byte `ends`, then ends + ends / 2 bytes: ends = 5 gives 3 + 5
  // + 2 = 10 bytes. The run stops at the first record of another class, at one with more than 150
  // ends, or at one that would pass the end of the area.
  int n = 0;
  int32_t pos = offset;
  while (pos + 3 <= kFineAreaSize && ReadLe16(fine + pos) == cls) {
    const int ends = fine[pos + 2];
    const int32_t size = 3 + ends + ends / 2;
    if (ends > 150 || pos + size > kFineAreaSize) break;
    pos += size;
    ++n;
  }
  *end = pos;
  return n;
}

}  // namespace

std::array<uint8_t, 64> PlaceholderTemplateBytes() {
  std::array<uint8_t, 64> bytes{};
  // Even dimensions get 0 and odd ones 255, which stand for weights of -128 and 127.
  // IsPlaceholderTemplate compares all 64 bytes, so a change here also changes which templates in
  // existing models count as placeholders.
  for (size_t d = 0; d < bytes.size(); ++d) bytes[d] = d % 2 == 0 ? 0 : 255;
  return bytes;
}

bool IsPlaceholderTemplate(const uint8_t* bytes) {
  const std::array<uint8_t, 64> placeholder = PlaceholderTemplateBytes();
  return std::equal(placeholder.begin(), placeholder.end(), bytes);
}

ModelSummary SummarizeModel(const std::vector<uint8_t>& image) {
  ModelSummary s;
  const uint8_t* base = image.data();
  s.coarseCountWord = ReadLe32(base + kCoarseCountOffset);
  s.fineCountWord = ReadLe32(base + kFineCountOffset);
  for (int i = 0; i < kModelHeaderSize; ++i) {
    const char c = static_cast<char>(base[i]);
    // Keeps 0x20 to 0x7E. Bytes from 0x80 up fail one of the two tests whether char is signed or
    // not.
    if (c >= ' ' && c < 0x7F) s.header += c;
  }

  const uint8_t* fine = base + kFineRecordsOffset;
  std::vector<int> perClass(kClassCount, 0);
  // Slots run from 0 to kHistogramTop. Slot 0 stays zero, since classes without prototypes are
  // skipped before the histogram is updated.
  s.perClassHistogram.assign(kHistogramTop + 1, 0);
  for (int cls = 0; cls < kClassCount; ++cls) {
    const int32_t offset = ReadLe32(base + kClassOffsetTableOffset + 4 * cls);
    // An offset outside the fine area means no run to walk; the class keeps its count of 0.
    if (offset < 0 || offset >= kFineAreaSize) continue;
    int64_t end = 0;
    const int n = WalkRun(fine, cls, offset, &end);
    perClass[static_cast<size_t>(cls)] = n;
    s.fineBytesUsed = std::max(s.fineBytesUsed, end);
    if (n == 0) continue;
    s.prototypes += n;
    // The first class with prototypes sets the minimum, which would otherwise stay at its initial
    // 0; fineClasses must therefore be raised only afterwards.
    s.minPerClass = s.fineClasses == 0 ? n : std::min(s.minPerClass, n);
    s.maxPerClass = std::max(s.maxPerClass, n);
    ++s.fineClasses;
    // Classes with 10 and with 14 prototypes both land in the last slot, 10.
    ++s.perClassHistogram[static_cast<size_t>(std::min(n, kHistogramTop))];
  }

  // The pointer is not reset between groups: the records of all groups lie one after another in
  // the order of kCoarseGroups.
  const uint8_t* record = base + kCoarseRecordsOffset;
  for (int g = 0; g < kCoarseGroupCount; ++g) {
    ModelSummary::Group group;
    group.name = kGroupNames[g];
    // A set, because a class may have several templates and must count once.
    std::set<int> classes;
    for (int k = 0; k < kCoarseGroups[g].records; ++k, record += kCoarseRecordSize) {
      ++group.templates;
      // The 64 template bytes start after three leading bytes, of which the first two hold the
      // class.
      if (IsPlaceholderTemplate(record + 3))
        ++group.placeholders;
      else
        classes.insert(ReadLe16(record));
    }
    group.classes = static_cast<int>(classes.size());
    s.classes += group.classes;
    for (int cls : classes)
      if (cls < 0 || cls >= kClassCount || perClass[static_cast<size_t>(cls)] == 0)
        ++group.withoutFine;
    s.groups.push_back(group);
  }
  return s;
}

std::string FormatModelSummary(const ModelSummary& s) {
  std::string out;
  char line[160];
  if (!s.header.empty()) out += "header: " + s.header + "\n";
  std::snprintf(line, sizeof line,
                "classes: %d (those with a coarse template that an ink can reach)\n", s.classes);
  out += line;
  std::snprintf(line, sizeof line, "coarse templates (count word %d):\n", s.coarseCountWord);
  out += line;
  out += "  group    templates  placeholders  classes  classes without fine prototypes\n";
  for (const auto& g : s.groups) {
    std::snprintf(line, sizeof line, "  %-7s  %9d  %12d  %7d  %d\n", g.name, g.templates,
                  g.placeholders, g.classes, g.withoutFine);
    out += line;
  }
  std::snprintf(line, sizeof line,
                "fine prototypes: %d in %d classes (count word %d), %d to %d per class\n",
                s.prototypes, s.fineClasses, s.fineCountWord, s.minPerClass, s.maxPerClass);
  out += line;
  out += "  classes by prototypes:";
  const char* sep = " ";
  // Builds a list such as "3 with 1, 2 with 10 or more"; empty slots are left out, and `sep`
  // becomes a comma only after the first entry.
  for (size_t n = 1; n < s.perClassHistogram.size(); ++n) {
    if (s.perClassHistogram[n] == 0) continue;
    std::snprintf(line, sizeof line, "%s%d with %zu%s", sep, s.perClassHistogram[n], n,
                  n + 1 == s.perClassHistogram.size() ? " or more" : "");
    out += line;
    sep = ", ";
  }
  out += s.fineClasses == 0 ? " none\n" : "\n";
  std::snprintf(line, sizeof line, "fine area: %lld of %d bytes used (%.1f%%)\n",
                static_cast<long long>(s.fineBytesUsed), kFineAreaSize,
                100.0 * static_cast<double>(s.fineBytesUsed) / kFineAreaSize);
  out += line;
  return out;
}

}  // namespace orvo::tools
