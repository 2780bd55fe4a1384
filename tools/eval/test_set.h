// The inks an evaluation recognizes, each with the class it should be: made
// by the synthetic handwriting under the test distortion setting (stronger
// than any training uses) and a seed stream of its own, or read from ink
// files whose labels name the characters.
#ifndef ORVO_TOOLS_EVAL_TEST_SET_H
#define ORVO_TOOLS_EVAL_TEST_SET_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ink.h"
#include "common/ink_io.h"
#include "data/repertoire.h"
#include "synth/synth.h"

namespace orvo::tools {

struct TestInk {
  Ink ink;  // the label is the expected character
  uint16_t code = 0;
  int16_t classIndex = -1;
  Group group = Group::kGb1;
  std::string style;  // "neat", "normal", "cursive", or "file" for read inks
};

// Test inks are drawn from SampleSeed(seed ^ kTestSeedSalt, slot, index),
// a stream that model building does not use.
inline constexpr uint64_t kTestSeedSalt = 0x7E57'5E7D'0BAD'CAFEull;

// `perClass` inks of every entry of the groups, for every style, written
// with TestParamsFor(style). Ordered by style, then slot, then index.
std::vector<TestInk> MakeTestSet(const Repertoire& rep, const std::vector<Group>& groups,
                                 const std::vector<Style>& styles, int perClass, uint64_t seed);

// The group of a class of the default repertoire by its class index alone
// (used for read inks when the stroke data are not at hand): the A3 row's
// digits and letters, the level-1 and level-2 rows, the extension area as
// gb2, anything else as symbols.
Group GroupOfClass(int16_t classIndex);

// The inks of the files whose labels are characters with a class; inks
// without a label or with an unknown one are reported in `problems` and
// left out. With a repertoire the group comes from it (and characters
// outside it are reported), else from GroupOfClass.
std::vector<TestInk> ReadTestInks(const std::vector<std::string>& files, const Repertoire* rep,
                                  std::vector<InkProblem>* problems);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_EVAL_TEST_SET_H
