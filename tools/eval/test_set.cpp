/*
 * Supplies the labelled inks of an evaluation, either synthesized from a repertoire or read from
 * files. Both paths fill the same LabelledInk fields, so the evaluator need not know where an ink
 * came from. The style string set here becomes the row name under which results are tallied and
 * targets are looked up.
 */
#include "eval/test_set.h"

#include "common/gbk.h"
#include "core/class_code_table.h"

namespace orvo::tools {

const char* TestSourceName(TestSource source) {
  switch (source) {
    case TestSource::kHeldOut: return "held-out";
    case TestSource::kSameSource: return "same-source";
    case TestSource::kHeldOutHarsh: return "held-out-harsh";
  }
  return "held-out";
}

std::optional<TestSource> TestSourceFromName(const std::string& name) {
  // Compares with the names above, so a new source must be added to this list too or its name will
  // not be recognized.
  for (TestSource s : {TestSource::kHeldOut, TestSource::kSameSource, TestSource::kHeldOutHarsh})
    if (name == TestSourceName(s)) return s;
  return std::nullopt;
}

std::string TestRowName(TestSource source, Style style) {
  return std::string(TestSourceName(source)) + " " + StyleName(style);
}

std::vector<LabelledInk> MakeTestSet(const Repertoire& rep, const std::vector<Group>& groups,
                                 const std::vector<TestSource>& sources, const std::vector<Style>& styles,
                                 int perClass, uint64_t seed) {
  std::vector<LabelledInk> out;
  for (TestSource source : sources)
    for (Style style : styles) {
      const bool harsh = source == TestSource::kHeldOutHarsh;
      // Harsh inks count as held-out too: they use the held-out skeletons and take both extra
      // salts below.
      const bool heldOut = harsh || source == TestSource::kHeldOut;
      const SynthParams params =
          harsh ? HarshHeldOutParamsFor(style) : heldOut ? HeldOutParamsFor(style) : TestParamsFor(style);
      // The style is not mixed in, so an entry's sample i has the same seed in every style of a
      // source, and only the parameters differ.
      const uint64_t stream =
          seed ^ kTestSeedSalt ^ (heldOut ? kHeldOutSeedSalt : 0) ^ (harsh ? kHarshSeedSalt : 0);
      for (const RepertoireEntry& e : rep.entries) {
        bool wanted = false;
        for (Group g : groups) wanted = wanted || g == e.group;
        if (!wanted) continue;
        for (int i = 0; i < perClass; ++i) {
          LabelledInk t;
          const Ink ink = SynthesizeEntry(e, params, SampleSeed(stream, e.slot, i),
                                          heldOut ? SkeletonSet::kHeldOut : SkeletonSet::kTraining);
          t.words = ToInkWords(ink);
          t.label = ink.label;
          t.code = e.code;
          t.classIndex = e.classIndex;
          t.group = e.group;
          t.style = TestRowName(source, style);
          out.push_back(std::move(t));
        }
      }
    }
  return out;
}

Group GroupOfClass(int16_t classIndex) {
  // Class indices count 94 cells a row from 0, so this is 188, digits are 203 to 212, capitals 220
  // to 245 and small letters 252 to 277. The cells 5165 to 5169, between the two Chinese levels,
  // fall through to symbols.
  constexpr int kRow3 = 2 * 94;  // the A3 row
  if (classIndex >= kRow3 + 15 && classIndex <= kRow3 + 24) return Group::kDigits;
  if (classIndex >= kRow3 + 32 && classIndex <= kRow3 + 57) return Group::kUpper;
  if (classIndex >= kRow3 + 64 && classIndex <= kRow3 + 89) return Group::kLower;
  if (classIndex >= 1410 && classIndex <= 5164) return Group::kGb1;
  if (classIndex >= 5170) return Group::kGb2;
  return Group::kSymbols;
}

std::vector<LabelledInk> ReadTestInks(const std::vector<std::string>& files, const Repertoire* rep,
                                  std::vector<InkProblem>* problems, InkFormat format) {
  std::vector<LabelledInk> out;
  for (const std::string& file : files) {
    for (ParsedInk& parsed : ReadInks(file, problems, format)) {
      auto problem = [&](const std::string& what) {
        // Writes through the pointer without a test, so callers must pass a list.
        problems->push_back({parsed.file, parsed.line, what, false});
      };
      if (parsed.ink.label.empty()) {
        problem("the ink has no label, so it cannot be scored");
        continue;
      }
      LabelledInk t;
      if (rep) {
        // As typed: an ASCII label names its full-width class.
        const auto typed = CharacterToCode(parsed.ink.label);
        const RepertoireEntry* e = typed ? rep->FindCode(*typed) : nullptr;
        // Second try by the label's text, when it gives no code or its code is not in the
        // repertoire.
        if (!e) e = rep->FindText(parsed.ink.label);
        if (!e) {
          problem(Excerpt(parsed.ink.label) + " is not in the model's repertoire");
          continue;
        }
        t.code = e->code;
        t.classIndex = e->classIndex;
        t.group = e->group;
      } else {
        const auto code = CharacterToCode(parsed.ink.label);
        // A label without a code and a code without a class both end as kNoClass, so one test
        // covers both and code holds a value after it.
        const ClassIndex cls = code ? LookupClassIndex(*code) : kNoClass;
        if (cls == kNoClass) {
          problem(Excerpt(parsed.ink.label) + " has no class");
          continue;
        }
        t.code = *code;
        t.classIndex = cls;
        t.group = GroupOfClass(cls);
      }
      // Differs from every TestRowName, so read inks never enter the rows that CheckTargets
      // judges.
      t.style = "file";
      t.words = ToInkWords(parsed.ink);
      t.label = parsed.ink.label;
      out.push_back(std::move(t));
    }
  }
  return out;
}

}  // namespace orvo::tools
