// The inks an evaluation recognizes, each with the class it should be: made
// by the synthetic handwriting with a seed stream of its own, or read from
// ink files whose labels name the characters. Synthetic inks come in two
// sets: "held-out" inks are written from the skeleton sources that training
// never reads (the training skeletons for classes that have none) under the
// held-out distortion family, which no training style uses; "same-source"
// inks are written from the training skeletons under the test distortion
// setting (stronger than any training uses, but of the same kinds);
// "held-out-harsh" inks are held-out ones under the harsh held-out family
// (HarshHeldOutParamsFor), a check that flatters less.
#ifndef ORVO_TOOLS_EVAL_TEST_SET_H
#define ORVO_TOOLS_EVAL_TEST_SET_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ink.h"
#include "common/measurement.h"
#include "common/ink_io.h"
#include "data/repertoire.h"
#include "synth/synth.h"

namespace orvo::tools {

enum class TestSource { kHeldOut, kSameSource, kHeldOutHarsh };
// "held-out", "same-source", "held-out-harsh".
const char* TestSourceName(TestSource source);
std::optional<TestSource> TestSourceFromName(const std::string& name);
// The row label of a set and style: "held-out normal".
std::string TestRowName(TestSource source, Style style);

// Test inks are drawn from SampleSeed(seed ^ kTestSeedSalt, slot, index)
// (the held-out sets with kHeldOutSeedSalt as well, the harsh one also
// with kHarshSeedSalt), streams that model building does not use.
inline constexpr uint64_t kTestSeedSalt = 0x7E57'5E7D'0BAD'CAFEull;
inline constexpr uint64_t kHeldOutSeedSalt = 0x4E1D'0077'0000'0000ull;
inline constexpr uint64_t kHarshSeedSalt = 0x0000'0000'4A25'0000ull;

// `perClass` inks of every entry of the groups, for every set and style:
// held-out inks from SkeletonSet::kHeldOut with HeldOutParamsFor(style),
// same-source inks from the training skeletons with TestParamsFor(style),
// held-out-harsh inks as held-out ones with HarshHeldOutParamsFor(style).
// Ordered by set, then style, then slot, then index.
std::vector<LabelledInk> MakeTestSet(const Repertoire& rep, const std::vector<Group>& groups,
                                 const std::vector<TestSource>& sources, const std::vector<Style>& styles,
                                 int perClass, uint64_t seed);

// The group of a class of the default repertoire by its class index alone
// (used for read inks when the stroke data are not at hand): the A3 row's
// digits and letters, the level-1 and level-2 rows, the extension area as
// gb2, anything else as symbols.
Group GroupOfClass(int16_t classIndex);

// The inks of the files whose labels are characters with a class; inks
// without a label or with an unknown one are reported in `problems` and
// left out. With a repertoire the group comes from it (and characters
// outside it are reported), else from GroupOfClass.
std::vector<LabelledInk> ReadTestInks(const std::vector<std::string>& files, const Repertoire* rep,
                                  std::vector<InkProblem>* problems,
                                  InkFormat format = InkFormat::kAuto);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_EVAL_TEST_SET_H
