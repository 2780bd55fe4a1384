/*
 * Decides whether two codes count as one written shape by looking both up in a small table of
 * groups.
 */
#include "eval/case_pairs.h"

#include <string>

#include "common/gbk.h"

namespace orvo::tools {
namespace {

constexpr const char* kShapeGroups[] = {"Ｃｃ", "Ｏｏ０。", "Ｓｓ", "Ｖｖ", "Ｗｗ", "Ｘｘ", "Ｚｚ", "ｌＩ１"};

// The shape group a code belongs to, or -1.
int GroupOf(uint16_t code) {
  const auto text = CodeToUtf8(code);
  if (!text || text->empty()) return -1;
  for (int g = 0; g < static_cast<int>(sizeof kShapeGroups / sizeof kShapeGroups[0]); ++g)
    for (const std::string& c : Utf8Characters(kShapeGroups[g]))
      if (c == *text) return g;
  return -1;
}

}  // namespace

bool SameWrittenShape(uint16_t a, uint16_t b) {
  if (a == b) return true;
  const int g = GroupOf(a);
  // Codes outside the table yield -1, so without the first test two unrelated ones would match.
  return g >= 0 && g == GroupOf(b);
}

}  // namespace orvo::tools
