/*
 * Simulates writers one after another against the recognizer's adaptation stores and tallies what
 * teaching changes. Each writer gets a drawn style, a set of characters and newly opened stores;
 * misread characters are taught, then new samples are recognized both without and with the stored
 * ones. The Orvo calls take no handle to the stores, so one writer's stores are closed before the
 * next writer's are opened. Random draws are seeded from the run's seed, the writer and the
 * character or group, so a run can be repeated. The tallies are then printed as a table or
 * returned as JSON.
 */
#include "eval/adaptation_eval.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "common/measurement.h"
#include "orvo.h"
#include "synth/random.h"

namespace orvo::tools {
namespace {

// Seed streams of their own, apart from training's and the test set's.
constexpr uint64_t kWriterSalt = 0x3717'E125'A11C'E000ull;
// Mixed with the run's seed to choose characters, so the choice does not follow the draws that
// shape the writer.
constexpr uint64_t kPickSalt = 0x91C4'C4A2'5E7E'C700ull;
// Mixed with the writer's seed for the ink samples, while the habits use that seed unsalted.
constexpr uint64_t kSampleSalt = 0x5A3B'1E5D'0F0F'0000ull;
// Stands in the sample-number position of SampleSeed when the habits are drawn.
constexpr int kHabitStream = 0x5EED;
// Sample numbers: 0.. while teaching, from kFreshBase for the measurement.
constexpr int kFreshBase = 1000;
constexpr double kPi = 3.14159265358979323846;

// One recognition of the writer's ink of `entry` with the loaded model.
InkMeasurement Recognize(const Ink& ink, uint32_t mask, const RepertoireEntry& entry) {
  // The entry supplies the expected answer that the measurement is scored against; the mask
  // decides which ranges and whether stored samples take part.
  LabelledInk labelled;
  labelled.words = ToInkWords(ink);
  labelled.label = entry.utf8;
  labelled.code = entry.code;
  labelled.classIndex = entry.classIndex;
  labelled.group = entry.group;
  return MeasureInk(labelled, mask);
}

// `count` distinct entries of `from`, drawn with `rng` (all when fewer).
std::vector<const RepertoireEntry*> Pick(std::vector<const RepertoireEntry*> from, int count, Random& rng) {
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  const size_t n = std::min(from.size(), static_cast<size_t>(std::max(count, 0)));
  // A partial shuffle: place i takes a random entry from those not yet placed, so none is drawn
  // twice. With 5 entries and a count of 2, the first draw is among 5 and the second among 4. The
  // list is passed by value, so the caller's order stays as it was.
  for (size_t i = 0; i < n; ++i) std::swap(from[i], from[i + rng.Below(from.size() - i)]);
  from.resize(n);
  return from;
}

}  // namespace

// Sums field by field, so a new counter in AdaptTally needs a line here or it stays 0 in the
// total.
void AdaptTally::Add(const AdaptTally& o) {
  characters += o.characters;
  taught += o.taught;
  taughtNotCoarse += o.taughtNotCoarse;
  unknown += o.unknown;
  taughtSamples += o.taughtSamples;
  stored += o.stored;
  teachMicros += o.teachMicros;
  taughtFresh += o.taughtFresh;
  taughtBefore += o.taughtBefore;
  taughtAfter += o.taughtAfter;
  notCoarseFresh += o.notCoarseFresh;
  notCoarseAfter += o.notCoarseAfter;
  unknownFresh += o.unknownFresh;
  unknownAfter += o.unknownAfter;
  untaughtFresh += o.untaughtFresh;
  untaughtBefore += o.untaughtBefore;
  untaughtAfter += o.untaughtAfter;
}

// The draws share one stream, so inserting or reordering one changes the values after it and with
// them the writers of a given seed.
WriterStyle MakeWriter(Style base, uint64_t runSeed, int index) {
  Random rng(SampleSeed(runSeed ^ kWriterSalt, 0, index));
  WriterStyle w;
  w.index = index;
  w.base = base;
  w.rotation = rng.Symmetric(7);
  w.shear = rng.Symmetric(0.22);
  w.aspect = rng.Symmetric(0.15);
  w.swapRate = rng.Uniform(0.05, 0.3);
  // Either branch makes one Uniform call, so the base style does not alter how many calls precede
  // the seed.
  w.joinRate = base == Style::kCursive ? rng.Uniform(0.3, 0.7) : rng.Uniform(0.05, 0.35);
  w.seed = rng.Next();
  w.params = HeldOutParamsFor(base);
  // The writer's own rotation, shear and aspect are already in the skeleton; this spread comes on
  // top of them for each sample.
  w.params.rotationMax *= 0.5;
  w.params.shearMax *= 0.5;
  w.params.aspectMax *= 0.5;
  w.params.swapProbability = 0;
  w.params.joinProbability = 0;
  return w;
}

// Seeded by the writer and the entry's slot alone, so repeated calls give the same skeleton. The
// entry needs at least one form, because the draw indexes the list directly.
Skeleton WriterSkeleton(const WriterStyle& writer, const RepertoireEntry& entry) {
  Random habit(SampleSeed(writer.seed, entry.slot, kHabitStream));
  const std::vector<Skeleton>& forms = entry.heldOutSkeletons.empty() ? entry.skeletons : entry.heldOutSkeletons;
  // A copy, so the edits below leave the repertoire's skeleton untouched.
  Skeleton s = forms[habit.Below(forms.size())];
  auto& strokes = s.strokes;
  // Every draw is made whatever the outcome, so one habit never shifts another.
  const bool swap = habit.Chance(writer.swapRate);
  const uint64_t swapAt = habit.Next();
  const bool join = habit.Chance(writer.joinRate);
  const uint64_t joinAt = habit.Next();
  if (swap && strokes.size() >= 2) {
    // The modulus keeps k + 1 inside the list: with 3 strokes k is 0 or 1.
    const size_t k = swapAt % (strokes.size() - 1);
    std::swap(strokes[k], strokes[k + 1]);
  }
  if (join && strokes.size() >= 2) {
    // The join works on the order the swap left. Strokes A, B, C swapped at 0 become B, A, C; a
    // join at 1 then gives B and A+C, with the pen lift between A and C turned into a drawn line.
    const size_t k = joinAt % (strokes.size() - 1);
    strokes[k].insert(strokes[k].end(), strokes[k + 1].begin(), strokes[k + 1].end());
    strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(k + 1));
  }
  // The two scales are reciprocal, so the box's area is kept: an aspect of 0.15 stretches x by
  // about 1.16 and shrinks y to about 0.86.
  const double sx = std::exp(writer.aspect), sy = std::exp(-writer.aspect);
  const double c = std::cos(writer.rotation * kPi / 180), sn = std::sin(writer.rotation * kPi / 180);
  for (auto& stroke : strokes) {
    for (auto& p : stroke) {
      // Scaling comes first, then shear, then rotation, all about the centre (0.5, 0.5). With a
      // shear of 0.2 and nothing else, the point (0.5, 1) moves to (0.6, 1). Both u and v are
      // computed before p is overwritten, and the result may leave the unit box.
      const double u = (p[0] - 0.5) * sx + writer.shear * (p[1] - 0.5) * sy;
      const double v = (p[1] - 0.5) * sy;
      p = {0.5 + u * c - v * sn, 0.5 + u * sn + v * c};
    }
  }
  return s;
}

Ink WriteSample(const WriterStyle& writer, const RepertoireEntry& entry, int sample) {
  // The skeleton is the same for each sample; only the seed changes with the sample number, so a
  // number stands for one repeatable ink.
  Ink ink = Synthesize(WriterSkeleton(writer, entry), writer.params,
                       SampleSeed(writer.seed ^ kSampleSalt, entry.slot, sample));
  ink.label = entry.utf8;
  return ink;
}

AdaptResult EvaluateAdaptation(const Repertoire& rep, const std::vector<Group>& groups,
                               const std::vector<int16_t>& knownClasses, const AdaptOptions& options) {
  AdaptResult result;
  const std::set<int16_t> known(knownClasses.begin(), knownClasses.end());
  for (int w = 0; w < options.writers; ++w) {
    // Styles are dealt out in turn, so with two of them writers 0, 2 and 4 get the first. The list
    // must not be empty, or the modulus divides by zero.
    const WriterStyle writer =
        MakeWriter(options.styles[static_cast<size_t>(w) % options.styles.size()], options.seed, w);
    // Carries what the first writing showed over to the measurement pass, which sorts its counts
    // by these flags.
    struct Character {
      const RepertoireEntry* entry;
      bool unknown;
      bool taught = false;
      bool notCoarse = false;
    };
    std::vector<Character> chars;
    for (Group g : groups) {
      // Each group has its own stream, so adding or dropping another group does not change this
      // one's picks. The known classes are drawn first, so their count does affect which outside
      // classes follow.
      Random rng(SampleSeed(options.seed ^ kPickSalt, w, static_cast<int>(g)));
      std::vector<const RepertoireEntry*> inModel, outside;
      for (const RepertoireEntry* e : rep.GroupEntries(g))
        (known.count(e->classIndex) ? inModel : outside).push_back(e);
      for (const RepertoireEntry* e : Pick(inModel, options.charsPerGroup, rng)) chars.push_back({e, false});
      for (const RepertoireEntry* e : Pick(outside, options.unknownPerGroup, rng)) chars.push_back({e, true});
    }

    const std::string base = options.folder + "/writer" + std::to_string(w);
    const std::string paths[3] = {base + ".fine", base + ".coarse", base + ".ink"};
    // Files left from an earlier run would give this writer samples that were never taught in this
    // one.
    for (const std::string& p : paths) std::remove(p.c_str());
    // On failure the tallies of earlier writers are returned with the error, but the total is not
    // summed.
    if (OrvoInitAdaptation(paths[0].c_str(), paths[1].c_str(), paths[2].c_str()) != 1) {
      result.error = "cannot open the stores " + base + ".*";
      return result;
    }
    auto maskOf = [&](Group g) {
      return options.range == RangeChoice::kAll ? static_cast<uint32_t>(kRangeAll) : GroupRangeBit(g);
    };

    // Writing as a user who corrects as they go: a misread character is
    // taught, and written again until it comes out first or the limit is
    // reached.
    for (Character& c : chars) {
      const RepertoireEntry& e = *c.entry;
      AdaptTally& t = result.groups[e.group];
      ++t.characters;
      // Stored samples take part from the first writing on, so what was taught for an earlier
      // character can already sway this one.
      const uint32_t mask = maskOf(e.group) | kUseUserSamples;
      Ink ink = WriteSample(writer, e, 0);
      const InkMeasurement first = Recognize(ink, mask, e);
      // A character read correctly at once is never taught and later counts among the untaught.
      if (first.top1) continue;
      c.taught = true;
      c.notCoarse = !first.coarse;
      ++t.taught;
      t.taughtNotCoarse += c.notCoarse;
      t.unknown += c.unknown;
      // With a limit of 3, samples 0, 1 and 2 can be taught. Each later sample is recognized first
      // and ends the loop if it comes out on top; after the last allowed teaching no further
      // sample is written. With a limit of 0 nothing is taught, though the character still counts
      // as taught.
      for (int taught = 0, sample = 0; taught < options.teachLimit;) {
        const std::vector<OrvoInkPoint> words = ToInkWords(ink);
        const int before = OrvoGetAdaptationCharacterNumber();
        // The clock covers the teaching call alone; converting the ink and asking for the count
        // stay outside it.
        const auto start = std::chrono::steady_clock::now();
        OrvoCharacterAdaptation(e.code, words.data());
        t.teachMicros +=
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        // Counts the growth of the library's own number, so a call that adds nothing is a teaching
        // call but not a stored sample.
        t.stored += OrvoGetAdaptationCharacterNumber() - before;
        ++t.taughtSamples;
        if (++taught == options.teachLimit) break;
        ink = WriteSample(writer, e, ++sample);
        if (Recognize(ink, mask, e).top1) break;
      }
    }

    // Fresh samples of every character, without and with the stored samples.
    for (const Character& c : chars) {
      const RepertoireEntry& e = *c.entry;
      AdaptTally& t = result.groups[e.group];
      for (int f = 0; f < options.freshSamples; ++f) {
        // Teaching numbers its samples from 0, so these inks are new as long as the teaching limit
        // does not exceed kFreshBase.
        const Ink ink = WriteSample(writer, e, kFreshBase + f);
        // Both readings use the same ink and the same stores, and differ only in the
        // kUseUserSamples bit. "Before" therefore means without the stored samples, not earlier in
        // time.
        const bool before = Recognize(ink, maskOf(e.group), e).top1;
        const bool after = Recognize(ink, maskOf(e.group) | kUseUserSamples, e).top1;
        if (c.taught) {
          ++t.taughtFresh;
          t.taughtBefore += before;
          t.taughtAfter += after;
          // This subset and the unknown one may overlap; a sample in both is counted in each.
          if (c.notCoarse) {
            ++t.notCoarseFresh;
            t.notCoarseAfter += after;
          }
          if (c.unknown) {
            ++t.unknownFresh;
            t.unknownAfter += after;
          }
        } else {
          // The untaught characters show whether samples stored for others disturb readings that
          // were right at first.
          ++t.untaughtFresh;
          t.untaughtBefore += before;
          t.untaughtAfter += after;
        }
      }
    }
    // The stores are closed before their files are removed, and the files are removed even when
    // closing failed.
    const int closed = OrvoExitAdaptation();
    for (const std::string& p : paths) std::remove(p.c_str());
    if (closed != 1) {
      result.error = "cannot save the stores " + base + ".*";
      return result;
    }
    // Counts finished writers only, and the reports print this number rather than the one asked
    // for.
    ++result.writers;
  }
  for (const auto& [group, tally] : result.groups) result.total.Add(tally);
  return result;
}

std::string AdaptTextTable(const AdaptResult& r, const AdaptOptions& o) {
  std::string styles;
  for (Style s : o.styles) styles += (styles.empty() ? "" : ", ") + std::string(StyleName(s));
  std::string out = fmt::format(
      "adaptation: {} writers ({}), {} characters per group and writer{}, up to {} taught samples "
      "each, {} fresh samples per character, range {}\n\n",
      r.writers, styles, o.charsPerGroup,
      o.unknownPerGroup > 0 ? fmt::format(" and {} the model does not know", o.unknownPerGroup) : "",
      o.teachLimit, o.freshSamples, o.range == RangeChoice::kAll ? "all" : "group");
  out += fmt::format("{:<8} {:>6} {:>6} {:>9} {:>7}   {:>8} {:>8}   {:>8} {:>8} {:>7}   {:>6} {:>8}\n",
                     "group", "chars", "taught", "not cand", "unknown", "taught", "", "others", "",
                     "", "stored", "teach");
  out += fmt::format("{:<8} {:>6} {:>6} {:>9} {:>7}   {:>8} {:>8}   {:>8} {:>8} {:>7}   {:>6} {:>8}\n", "",
                     "", "", "", "", "before", "after", "before", "after", "change", "", "ms");
  auto row = [&](const std::string& name, const AdaptTally& t) {
    // The change is in percentage points: 90 % before and 88.5 % after shows as -1.50.
    const double change = Percent(t.untaughtAfter, t.untaughtFresh) - Percent(t.untaughtBefore, t.untaughtFresh);
    // Microseconds are averaged over the teaching calls and divided by 1000: 3 calls taking 4500
    // in all show as 1.50 ms. Without any call the column shows 0.
    out += fmt::format(
        "{:<8} {:>6} {:>6} {:>9} {:>7}   {:>7.2f}% {:>7.2f}%   {:>7.2f}% {:>7.2f}% {:>+7.2f}   {:>6} {:>8.2f}\n",
        name, t.characters, t.taught, t.taughtNotCoarse, t.unknown, Percent(t.taughtBefore, t.taughtFresh),
        Percent(t.taughtAfter, t.taughtFresh), Percent(t.untaughtBefore, t.untaughtFresh),
        Percent(t.untaughtAfter, t.untaughtFresh), change, t.stored,
        t.taughtSamples > 0 ? t.teachMicros / t.taughtSamples / 1000 : 0.0);
  };
  for (const auto& [group, tally] : r.groups) row(GroupName(group), tally);
  row("all", r.total);
  const AdaptTally& t = r.total;
  out += fmt::format(
      "\ntaught: misread at the first writing; \"not cand\": not even a coarse candidate then; "
      "top-1 of fresh samples without (before) and with (after) the stored samples; teach: time "
      "per teaching call.\n"
      "taught characters that were not coarse candidates: {:.2f} % first after ({} fresh samples)\n",
      Percent(t.notCoarseAfter, t.notCoarseFresh), t.notCoarseFresh);
  // Left out when no unknown character was taught and measured, which is the case whenever
  // unknownPerGroup is 0.
  if (t.unknownFresh > 0)
    out += fmt::format("taught characters the model does not know: {:.2f} % first after ({} fresh samples)\n",
                       Percent(t.unknownAfter, t.unknownFresh), t.unknownFresh);
  out += fmt::format("taught samples: {} teaching calls, {} stored, {:.2f} taught per taught character\n",
                     t.taughtSamples, t.stored, t.taught > 0 ? double(t.taughtSamples) / t.taught : 0.0);
  return out;
}

nlohmann::json AdaptJson(const AdaptResult& r, const AdaptOptions& o) {
  // Shared by the groups and the total, so both carry the same keys. Accuracies are percentages,
  // and the sample counts beside them tell how much each rests on.
  auto tally = [](const AdaptTally& t) {
    return nlohmann::json{
        {"characters", t.characters},
        {"taught", t.taught},
        {"taught_not_coarse_candidates", t.taughtNotCoarse},
        {"taught_unknown_to_model", t.unknown},
        {"teaching_calls", t.taughtSamples},
        {"stored", t.stored},
        {"teach_ms_per_call", t.taughtSamples > 0 ? t.teachMicros / t.taughtSamples / 1000 : 0.0},
        {"taught_top1_before", Percent(t.taughtBefore, t.taughtFresh)},
        {"taught_top1_after", Percent(t.taughtAfter, t.taughtFresh)},
        {"taught_fresh_samples", t.taughtFresh},
        {"not_coarse_top1_after", Percent(t.notCoarseAfter, t.notCoarseFresh)},
        {"not_coarse_fresh_samples", t.notCoarseFresh},
        {"unknown_top1_after", Percent(t.unknownAfter, t.unknownFresh)},
        {"unknown_fresh_samples", t.unknownFresh},
        {"untaught_top1_before", Percent(t.untaughtBefore, t.untaughtFresh)},
        {"untaught_top1_after", Percent(t.untaughtAfter, t.untaughtFresh)},
        {"untaught_fresh_samples", t.untaughtFresh},
    };
  };
  nlohmann::json j;
  j["writers"] = r.writers;
  j["chars_per_group"] = o.charsPerGroup;
  j["unknown_per_group"] = o.unknownPerGroup;
  j["teach_limit"] = o.teachLimit;
  j["fresh_samples"] = o.freshSamples;
  j["seed"] = o.seed;
  // The "groups" key comes into being with the first group, so it is absent when nothing was
  // tallied.
  for (const auto& [group, t] : r.groups) j["groups"][GroupName(group)] = tally(t);
  j["all"] = tally(r.total);
  return j;
}

}  // namespace orvo::tools
