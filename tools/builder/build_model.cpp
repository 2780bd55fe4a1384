/*
 * Turns a choice of characters and their ink samples into one model file, measures it, and formats
 * the results. ModelBuild carries the work: it fixes the classes, labels the training samples,
 * derives coarse directions and fine prototypes, picks a projection scale, then composes and
 * writes the image. Classes are addressed by their ordinal among those built, and slots come back
 * into play when coarse templates are placed. The steps share member state and must run in the
 * order of Run, because scale tuning evaluates complete images that already contain the
 * prototypes. BuildReport collects figures along the way, and ReportJson and ReportText render it.
 */
#include "builder/build_model.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sched.h>

#include "builder/coarse_design.h"
#include "builder/coarse_refine.h"
#include "builder/fine_prototypes.h"
#include "builder/lda.h"
#include "builder/model_writer.h"
#include "builder/process_pool.h"
#include "builder/progress.h"
#include "builder/sample_features.h"
#include "core/model_layout.h"

namespace orvo::tools {

namespace {

void Say(const BuildOptions& options, const std::string& line) {
  if (!options.quiet) std::fprintf(stderr, "%s\n", line.c_str());
}

// A fraction as "95.19 %".
std::string PercentText(double rate) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f %%", 100.0 * rate);
  return buf;
}

// Picks about equally many entries from each group; a group smaller than the share gives all it
// has. With groups of 3, 10 and 10 and 12 wanted, share 4 yields 11 and share 5 yields 13, so the
// loop stops at 5 and the second group gives one back: 3, 4 and 5. If more are wanted than exist,
// everything is returned.
std::vector<const RepertoireEntry*> SpreadOverGroups(const Repertoire& full, int wanted) {
  std::vector<std::vector<const RepertoireEntry*>> groups(kGroupCount);
  for (const RepertoireEntry& e : full.entries) groups[static_cast<size_t>(e.group)].push_back(&e);
  // The smallest per-group share that reaches the number wanted.
  size_t share = 0;
  for (;;) {
    size_t total = 0;
    for (const auto& g : groups) total += std::min(share, g.size());
    size_t largest = 0;
    for (const auto& g : groups) largest = std::max(largest, g.size());
    if (total >= static_cast<size_t>(wanted) || share >= largest) break;
    ++share;
  }
  // Exactly the number wanted: the groups that take the full share give
  // one back each, in group order, until the total is right.
  std::vector<size_t> takes;
  size_t total = 0;
  for (const auto& g : groups) total += takes.emplace_back(std::min(share, g.size()));
  // One pass is enough: the previous share fell short of the number wanted, so the surplus is
  // smaller than the count of groups that took the full share.
  for (size_t k = 0; k < takes.size() && total > static_cast<size_t>(wanted); ++k)
    if (takes[k] == share && share > 0) --takes[k], --total;
  std::vector<const RepertoireEntry*> out;
  for (size_t k = 0; k < groups.size(); ++k) {
    const auto& g = groups[k];
    // Spaces the picks evenly through the group: 4 out of 10 gives indices 0, 2, 5 and 7. Since
    // takes[k] never exceeds the group's size, no entry is picked twice, and a group with nothing
    // to take skips the division.
    for (size_t i = 0; i < takes[k]; ++i) out.push_back(g[i * g.size() / takes[k]]);
  }
  std::sort(out.begin(), out.end(),
            [](const RepertoireEntry* a, const RepertoireEntry* b) { return a->slot < b->slot; });
  return out;
}

std::vector<SynthParams> ParamsOf(const std::vector<Style>& styles) {
  std::vector<SynthParams> params;
  for (Style s : styles) params.push_back(ParamsFor(s));
  return params;
}

// The tuning inks' distortion when they are to differ from training's: a
// training setting with its shapes pulled further (1.3 times the shear,
// aspect, stroke rotation, stroke scale and speed spread, rounder corners)
// and its pen sampled every 7 ms, a kind of variation that neither training
// nor the test sets write.
SynthParams ValidationSetting(SynthParams p) {
  p.shearMax *= 1.3;
  p.aspectMax *= 1.3;
  p.strokeRotationSd *= 1.3;
  p.strokeScaleSd *= 1.3;
  // The sum is held at 1.0, so 0.95 becomes 1.0 and not 1.05.
  p.cornerRounding = std::min(1.0, p.cornerRounding + 0.1);
  p.speedSd *= 1.3;
  p.timeStep = 7;
  return p;
}

// Per class: the offers of its ranked prototypes and the samples behind them.
struct ClassRanking {
  // The two vectors run in parallel in rank order, so taking the first k offers means taking the
  // first k samples.
  std::vector<int64_t> samples;
  std::vector<PrototypeOffer> offers;
};

// Ranks each class's samples as fine prototypes in parallel jobs. A job answers with a byte
// string: for each of its classes a uint32 count, then an int64 sample index and a double gain per
// step. Two steps thus take 4 + 2 * 16 = 36 bytes. Writer and reader below must keep the same
// field order and types.
std::vector<ClassRanking> RankAllPrototypes(const SampleBank& train,
                                            const std::vector<std::vector<int64_t>>& byClass,
                                            const std::vector<int>& maxPrototypes,
                                            const std::vector<int32_t>& caps, const BuildOptions& options,
                                            int workers) {
  constexpr int kClassesPerJob = 4;
  const int classCount = static_cast<int>(byClass.size());
  // Rounds up, so 10 classes make 3 jobs and the last one handles 2 classes.
  const int jobs = (classCount + kClassesPerJob - 1) / kClassesPerJob;
  Progress progress("fine prototypes", jobs, options.quiet);
  std::vector<std::string> parts = RunJobs(
      jobs, workers,
      [&](int job) {
        std::string out;
        for (int c = job * kClassesPerJob; c < std::min(classCount, (job + 1) * kClassesPerJob); ++c) {
          // Samples without end points are left out of the ranking, so a step's index counts
          // within this shorter list; members turns it back into an index into the bank.
          std::vector<int64_t> members;
          std::vector<const uint8_t*> records;
          for (int64_t s : byClass[static_cast<size_t>(c)])
            if (train.EndCount(s) > 0) {
              members.push_back(s);
              records.push_back(train.Record(s));
            }
          const std::vector<int32_t> distances = PairwiseElastic(records);
          const std::vector<PrototypeStep> steps = RankPrototypes(
              distances, static_cast<int>(members.size()), caps[static_cast<size_t>(c)],
              maxPrototypes[static_cast<size_t>(c)]);
          // The count is written even when it is zero. Class numbers are not stored, so the reader
          // relies on finding one count per class.
          const uint32_t n = static_cast<uint32_t>(steps.size());
          out.append(reinterpret_cast<const char*>(&n), sizeof n);
          for (const PrototypeStep& step : steps) {
            const int64_t sample = members[static_cast<size_t>(step.sample)];
            out.append(reinterpret_cast<const char*>(&sample), sizeof sample);
            out.append(reinterpret_cast<const char*>(&step.gain), sizeof step.gain);
          }
        }
        return out;
      },
      &progress);
  progress.Finish();
  std::vector<ClassRanking> rankings(static_cast<size_t>(classCount));
  int c = 0;
  // Parts are read in job order and classes in order within each part, which is how a running
  // counter can tell whose ranking comes next.
  for (const std::string& part : parts) {
    size_t pos = 0;
    while (pos < part.size()) {
      uint32_t n = 0;
      std::memcpy(&n, part.data() + pos, sizeof n);
      pos += sizeof n;
      // The counter moves on here, so for the rest of this pass the class being read is c - 1.
      ClassRanking& r = rankings[static_cast<size_t>(c++)];
      for (uint32_t i = 0; i < n; ++i) {
        int64_t sample = 0;
        double gain = 0;
        std::memcpy(&sample, part.data() + pos, sizeof sample);
        pos += sizeof sample;
        std::memcpy(&gain, part.data() + pos, sizeof gain);
        pos += sizeof gain;
        // A record's length is the distance to the next start, which means recordStart holds one
        // entry beyond the last sample.
        const int bytes = static_cast<int>(train.recordStart[static_cast<size_t>(sample) + 1] -
                                           train.recordStart[static_cast<size_t>(sample)]);
        r.samples.push_back(sample);
        // In shares of the class's cap, so that classes ranked under other
        // caps compete for the area on one scale.
        r.offers.push_back({gain / caps[static_cast<size_t>(c - 1)], bytes});
      }
    }
  }
  return rankings;
}

// The largest scale at which the training samples still meet the pass-rate
// target, searched on the floating-point projection.
double FindLargestScale(const Eigen::MatrixXd& directions, const Eigen::MatrixXf& values,
                        const std::vector<int>& labels, int classCount, double target, int threads,
                        const std::vector<double>& classWeights) {
  // No weight may leave int16: 16384 * scale * |w| <= 32767.
  const double widest = directions.cwiseAbs().maxCoeff();
  // A largest weight of 2 limits the scale to 32767 / 32768, just under 1, while small weights run
  // into the ceiling of 64. Directions that are all zero skip the division and take the ceiling
  // too.
  double hi = widest > 0 ? std::min(64.0, 32767.0 / (16384.0 * widest)) : 64.0;
  // Half of hi keeps the interval in order when the weight limit is low: hi = 0.4 gives lo = 0.2.
  // This starting value is also the result if no scale tried reaches the target.
  double lo = std::min(0.25, hi / 2);
  // Bisects on a logarithmic scale, taking the pass rate to fall as the scale grows. From 0.25 and
  // 64 the first trial is 4; 14 halvings shrink the ratio of 256 between the ends to about 1.0003.
  for (int i = 0; i < 14; ++i) {
    const double mid = std::sqrt(lo * hi);
    // The templates are recomputed for each trial because the class means have to be in the same
    // scaled int8 units as the samples.
    const std::vector<int8_t> projected = ApproximateProjection(values, mid);
    const CoarseFit fit =
        MeasureCoarseFit(projected, labels, ClassMeanTemplates(projected, labels, classCount), threads, classWeights);
    if (fit.passRate >= target)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

// Reads spec as "all", as a number of classes to spread over the groups, or else as the path of a
// text file with one entry per line. The pointers returned lead into full, which must outlive
// them.
std::vector<const RepertoireEntry*> SelectClasses(const Repertoire& full, const std::string& spec) {
  if (spec == "all") {
    std::vector<const RepertoireEntry*> out;
    for (const RepertoireEntry& e : full.entries) out.push_back(&e);
    return out;
  }
  // std::all_of holds for an empty range, so the separate test for emptiness keeps an empty spec
  // away from std::stoi; it goes on to the file branch instead. A file whose name is all digits is
  // read as a number.
  if (!spec.empty() && std::all_of(spec.begin(), spec.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int n = std::stoi(spec);
    // A minus sign fails the digit test above, so zero is what this rejects. A number too large
    // for int makes std::stoi throw.
    if (n < 1) throw std::runtime_error("--classes: the number must be at least 1");
    return SpreadOverGroups(full, n);
  }
  std::ifstream in(spec);
  if (!in) throw std::runtime_error("--classes: cannot read " + spec);
  std::vector<const RepertoireEntry*> out;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A '#' starts a comment wherever it stands in the line. After trimming, "  A  # note" is
    // looked up as "A", and a line with nothing left is skipped but still counted for error
    // messages.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    line.erase(0, start);
    if (line.empty()) continue;
    const RepertoireEntry* e = full.FindText(line);
    if (e == nullptr)
      throw std::runtime_error(spec + ":" + std::to_string(number) + ": not in the repertoire: " + line);
    // An entry listed twice is kept once; otherwise one slot would get two ordinals.
    if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  }
  if (out.empty()) throw std::runtime_error("--classes: no character in " + spec);
  // Slot order makes the class ordinals independent of the order of lines in the file.
  std::sort(out.begin(), out.end(),
            [](const RepertoireEntry* a, const RepertoireEntry* b) { return a->slot < b->slot; });
  return out;
}

// Asks for the affinity mask first, so a process confined to 4 cores of a larger machine starts 4
// workers. hardware_concurrency may answer 0 when it cannot tell, hence the lower bound of 1.
int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

BuildReport BuildModel(const BuildOptions& options, const std::string& output) {
  // The loaded repertoire is a temporary that lives until this full expression ends, long enough
  // for the references held during the build; the report is returned by value.
  return BuildModel(options, LoadRepertoire(DataPaths::WithDataDir(options.dataDir)), output);
}

namespace {

// One model build, in the order of its steps: the classes and their training
// samples (labels), the fine prototypes, the coarse directions and the scale,
// the written model and its measurement on test inks.
class ModelBuild {
 public:
  ModelBuild(const BuildOptions& options, const Repertoire& full)
      : options_(options),
        full_(full),
        threads_(options.threads > 0 ? options.threads : UsableCores()),
        start_(std::chrono::steady_clock::now()) {}

  // Each step reads members that earlier ones filled: labels come before the directions, and the
  // directions and prototypes before ChooseScale, which may build whole images. Any failed step
  // throws, and the output is not written before the image is complete.
  BuildReport Run(const std::string& output) {
    ChooseClasses();
    GatherTrainingSamples();
    FindCoarseDirections();
    ChooseFinePrototypes();
    const double scale = ChooseScale();
    CoarseFit fit;
    int64_t clamped = 0;
    // Composed again even after tuning, because the trials leave content_ at the last scale tried,
    // which need not be the chosen one. The fit reported is therefore that of the image written.
    const std::vector<uint8_t> image = ComposeAt(scale, &fit, &clamped);
    report_.scale = scale;
    report_.clampedWeights = clamped;
    report_.passRate = fit.passRate;
    report_.worstClassPass = fit.worstClassPass;
    report_.classesAllPass = fit.classesAllPass;
    report_.clipRate = fit.clipRate;
    report_.meanOwnDistance = fit.meanOwnDistance;
    std::string error;
    if (!WriteFileAtomically(output, image, &error)) throw std::runtime_error(error);
    Say(options_, "wrote " + output + Elapsed());
    // Has to follow the write, since the test run is given the path of the output and no image in
    // memory.
    if (options_.testPerClass > 0) MeasureOnTestInks(output);
    report_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return report_;
  }

 private:
  std::string Elapsed() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%.1f s)",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    return std::string(buf);
  }

  // The classes built: the selection, less those without ink when training
  // on real inks alone.
  void ChooseClasses() {
    // Slots index both full_.entries and the coarse templates, so the repertoire must have exactly
    // one entry per template. ComposeAt depends on this.
    if (full_.entries.size() != static_cast<size_t>(kCoarseTemplateCount))
      throw std::runtime_error("the repertoire is incomplete");
    entries_ = SelectClasses(full_, options_.classes);
    if (!options_.synthetic) {
      // Without synthetic samples a class that has no ink would end up with an empty sample list.
      // Inks whose slot lies outside the repertoire are not counted.
      std::vector<bool> hasInk(full_.entries.size(), false);
      for (const TrainingInk& t : options_.inks)
        if (t.slot >= 0 && static_cast<size_t>(t.slot) < hasInk.size()) hasInk[static_cast<size_t>(t.slot)] = true;
      entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                    [&](const RepertoireEntry* e) { return !hasInk[static_cast<size_t>(e->slot)]; }),
                     entries_.end());
      if (entries_.empty()) throw std::runtime_error("no ink of the chosen classes to train on");
    }
    classCount_ = static_cast<int>(entries_.size());
    report_.classes = classCount_;
    Say(options_, "classes: " + std::to_string(classCount_) + ", samples per class: " +
                      std::to_string(options_.samplesPerClass) + ", workers: " + std::to_string(threads_));
  }

  // Training samples (synthetic and real) and the label of each: the class's
  // ordinal among the classes built.
  void GatherTrainingSamples() {
    // Both parameter lists are filled from the same styles in the same order, so a position means
    // the same style in each.
    trainRecipe_.params = ParamsOf(options_.styles);
    for (Style s : options_.styles) trainRecipe_.chineseParams.push_back(ChineseParamsFor(s));
    trainRecipe_.seed = options_.seed;
    trainRecipe_.perClass = options_.samplesPerClass;
    trainRecipe_.smallGroupFactor = options_.smallGroupFactor;
    if (options_.synthetic)
      train_ = MakeSamples(entries_, trainRecipe_, threads_, "training features", options_.quiet);
    if (!options_.inks.empty()) {
      // Marks the slots being built, so that inks of other classes are left out and counted
      // instead of entering the bank without a label.
      std::vector<bool> chosen(full_.entries.size(), false);
      for (const RepertoireEntry* e : entries_) chosen[static_cast<size_t>(e->slot)] = true;
      const SampleBank real = ExtractInkSamples(options_.inks, full_, chosen, threads_, &report_.inksLeftOut);
      report_.inkSamples = real.size();
      train_.Append(real);
      Say(options_, "real inks: " + std::to_string(report_.inkSamples) + " trained on, " +
                        std::to_string(report_.inksLeftOut) + " left out (classes not built)");
    }
    report_.trainingSamples = train_.size();
    // Slots can have gaps while ordinals cannot: slots 5, 40 and 41 become classes 0, 1 and 2.
    // This runs after the real inks are appended because labels_ is indexed by position in the
    // combined bank; a slot that is not being built makes at() throw.
    std::map<int, int> ordinalOfSlot;
    for (int c = 0; c < classCount_; ++c) ordinalOfSlot[entries_[static_cast<size_t>(c)]->slot] = c;
    labels_.assign(static_cast<size_t>(train_.size()), 0);
    byClass_.assign(static_cast<size_t>(classCount_), {});
    for (int64_t s = 0; s < train_.size(); ++s) {
      const int c = ordinalOfSlot.at(train_.slot[static_cast<size_t>(s)]);
      labels_[static_cast<size_t>(s)] = c;
      byClass_[static_cast<size_t>(c)].push_back(s);
    }
  }

  // Coarse: the discriminant directions and the largest scale that keeps
  // the pass rate.
  void FindCoarseDirections() {
    Say(options_, "discriminant analysis ..." + Elapsed());
    LdaOptions lda;
    lda.regularization = options_.regularization;
    lda.threads = threads_;
    // The weights stay empty when weight and factor agree, as every sample then counts for one.
    // With a factor of 4 and a weight of 8, each sample of a small class counts for 2.
    if (SmallWeight() != options_.smallGroupFactor)
      for (int c = 0; c < classCount_; ++c) lda.classWeights.push_back(IsSmall(c) ? SmallSampleWeight() : 1.0);
    classWeights_ = lda.classWeights;
    directions_ = ComputeLda(train_.features.data(), train_.size(), kFeatureCount, labels_, classCount_, lda);
    Say(options_, "strongest direction ratio " + std::to_string(directions_.ratios(0)) + ", weakest " +
                      std::to_string(directions_.ratios(directions_.ratios.size() - 1)) + Elapsed());
    // The samples are projected once in floating point; the search then just rescales these
    // values, which spares a projection per trial.
    const Eigen::MatrixXf values = DirectionValues(directions_.directions, train_, threads_);
    largest_ = FindLargestScale(directions_.directions, values, labels_, classCount_, options_.coarsePass, threads_,
                                classWeights_);
    Say(options_, "largest scale meeting the pass rate: " + std::to_string(largest_) + Elapsed());
  }

  // Fine: prototypes within the budget.
  void ChooseFinePrototypes() {
    // Both lists follow the order of entries_, so RankAllPrototypes can index them by class
    // ordinal.
    std::vector<int> maxPrototypes;
    std::vector<int32_t> caps;
    for (const RepertoireEntry* e : entries_) {
      const bool chinese = e->group == Group::kGb1 || e->group == Group::kGb2;
      maxPrototypes.push_back(chinese ? options_.maxPrototypes : options_.smallMaxPrototypes);
      caps.push_back(chinese ? options_.fineCap : options_.smallFineCap);
    }
    const std::vector<ClassRanking> rankings =
        RankAllPrototypes(train_, byClass_, maxPrototypes, caps, options_, threads_);
    std::vector<std::vector<PrototypeOffer>> offers;
    // The area is shared by all classes, so a small class's gains carry the same sample weight as
    // in the discriminant analysis. At a weight of 2, a gain of 0.3 competes as 0.6.
    for (int c = 0; c < classCount_; ++c) {
      offers.push_back(rankings[static_cast<size_t>(c)].offers);
      if (IsSmall(c))
        for (PrototypeOffer& offer : offers.back()) offer.gain *= SmallSampleWeight();
    }
    // The option can lower the budget but not raise it past the room the model layout has for
    // prototypes.
    const int64_t budget = std::min<int64_t>(options_.fineBudget, kFineAreaSize);
    const std::vector<int> taken = AllocateBudget(offers, budget);
    content_.headerText = "orvo model";
    for (int c = 0; c < classCount_; ++c) {
      ClassPrototypes protos;
      protos.classIndex = entries_[static_cast<size_t>(c)]->classIndex;
      // taken holds a count per class, and it is spent on the front of the ranking, so the best
      // ranked prototypes are the ones kept.
      for (int k = 0; k < taken[static_cast<size_t>(c)]; ++k) {
        const int64_t s = rankings[static_cast<size_t>(c)].samples[static_cast<size_t>(k)];
        // Copies the bytes from this record's start up to the next one's, so the content does not
        // depend on train_ staying unchanged.
        protos.records.emplace_back(train_.Record(s), train_.Record(s) + (train_.recordStart[static_cast<size_t>(s) + 1] -
                                                                         train_.recordStart[static_cast<size_t>(s)]));
      }
      if (!protos.records.empty()) ++report_.classesWithPrototypes;
      // Classes that won no prototype are added too, with an empty record list; the report counts
      // just those that have some.
      content_.fine.push_back(std::move(protos));
    }
    const FineUsage usage = MeasureFine(content_.fine);
    report_.fineBytes = usage.bytes;
    report_.fineRecords = usage.records;
    Say(options_, "fine prototypes: " + std::to_string(usage.records) + " records, " +
                      std::to_string(usage.bytes) + " bytes" + Elapsed());
  }

  // The model image with the projection quantized at `scale` and the class
  // means, refined discriminatively, as coarse templates (classes not built
  // stay unreachable).
  std::vector<uint8_t> ComposeAt(double scale, CoarseFit* fit, int64_t* clamped) {
    // Replaces the projection and the coarse templates in content_ but leaves the fine prototypes
    // alone, so it can be called for one scale after another once ChooseFinePrototypes has run.
    content_.projection = QuantizeProjection(directions_.directions, scale, clamped);
    // Projects with the quantized weights, not the approximation used in the scale search, so the
    // templates are fitted to the numbers the model will hold. The pass rate can therefore differ
    // a little from the one found there.
    const std::vector<int8_t> projected = ProjectSamples(content_.projection, train_, threads_);
    RefineOptions refine;
    refine.epochs = options_.coarseRefineEpochs;
    const std::vector<TemplateBytes> templates = RefineTemplates(
        projected, labels_, ClassMeanTemplates(projected, labels_, classCount_), refine, threads_);
    *fit = MeasureCoarseFit(projected, labels_, templates, threads_);
    content_.coarse.assign(static_cast<size_t>(kCoarseTemplateCount), CoarseTemplate{});
    // Every slot is first made unreachable and the built classes then overwrite theirs. A class
    // with ordinal 1 and slot 40 puts its template at index 40.
    for (int s = 0; s < kCoarseTemplateCount; ++s)
      content_.coarse[static_cast<size_t>(s)] = UnreachableTemplate(full_.entries[static_cast<size_t>(s)].classIndex);
    for (int c = 0; c < classCount_; ++c) {
      CoarseTemplate& t = content_.coarse[static_cast<size_t>(entries_[static_cast<size_t>(c)]->slot)];
      t.classIndex = entries_[static_cast<size_t>(c)]->classIndex;
      t.bytes = templates[static_cast<size_t>(c)];
    }
    return ComposeModelImage(content_);
  }

  // The scale weighs the coarse distance against the fine one in the final
  // ranking (coarse scores fall with the distance, which grows with the
  // square of the scale), so it is chosen by recognizing fresh tuning inks.
  double ChooseScale() {
    // A fixed scale wins over everything else; without tuning samples a set share of largest_ is
    // used; otherwise each of the scaleShares becomes a candidate. That list needs at least one
    // entry, since front() is undefined on an empty vector.
    std::vector<double> scales;
    if (options_.coarseScale > 0)
      scales.push_back(options_.coarseScale);
    else if (options_.tuneSamplesPerClass == 0)
      scales.push_back(largest_ * 0.7);  // the usual winner of the measurement below
    else
      for (double f : options_.scaleShares) scales.push_back(largest_ * f);
    double chosen = scales.front();
    // A lone candidate has nothing to be compared with, so no tuning inks are made and
    // report_.tuning stays empty.
    if (scales.size() < 2 || options_.tuneSamplesPerClass <= 0) return chosen;
    // The copy keeps training's seed, so it is the higher first index set below that makes these
    // inks fresh.
    SampleRecipe tuneRecipe = trainRecipe_;
    // Past every training sample's index (a small class's indices are
    // spread by the recipe's factor).
    tuneRecipe.firstIndex =
        (options_.samplesPerClass * options_.smallGroupFactor + SmallWeight() - 1) / SmallWeight();
    // With 100 samples, factor 6 and weight 4 the quotient is 150, and 150 * 4 reaches the 600 of
    // a small class. With factor 2 and weight 4 it is just 50, so it is lifted to 100 to clear the
    // classes that the factor does not touch.
    tuneRecipe.firstIndex = std::max(tuneRecipe.firstIndex, options_.samplesPerClass);
    tuneRecipe.perClass = options_.tuneSamplesPerClass;
    // Small classes get their weight here through the number of inks, so the plain rates over all
    // tuning inks already reflect it.
    tuneRecipe.smallGroupFactor = SmallWeight();
    tuneRecipe.spreadOverSlots = true;  // every training style weighs in
    if (options_.tuneValidationSetting) {
      for (SynthParams& p : tuneRecipe.params) p = ValidationSetting(p);
      for (SynthParams& p : tuneRecipe.chineseParams) p = ValidationSetting(p);
    }
    const std::vector<LabelledInk> tuneInks = MakeInks(entries_, tuneRecipe, threads_);
    // Lies below any sum of rates, so the first candidate is accepted whatever it scores.
    double bestScore = -1;
    for (double scale : scales) {
      CoarseFit fit;
      int64_t clamped = 0;
      const std::vector<uint8_t> image = ComposeAt(scale, &fit, &clamped);
      char label[64];
      std::snprintf(label, sizeof label, "tuning scale %.2f", scale);
      const ModelAccuracy acc = EvaluateModel(image.data(), "", tuneInks, threads_, label, options_.quiet);
      report_.tuning.emplace_back(scale, acc);
      // Top-1 decides, with coarse recall kept: a point of recall is worth
      // more than a point of top-1.
      const double score = Rate(acc.all.top1, acc.all.samples) + 2 * Rate(acc.all.coarse, acc.all.samples);
      Say(options_, "  scale " + std::to_string(scale) + ": top-1 " + PercentText(Rate(acc.all.top1, acc.all.samples)) +
                        ", top-10 " + PercentText(Rate(acc.all.top10, acc.all.samples)) + ", coarse " +
                        PercentText(Rate(acc.all.coarse, acc.all.samples)));
      // Top-1 of 0.94 with coarse recall 0.99 scores 2.92 and beats 0.95 with 0.98, which scores
      // 2.91. On a tie the scale listed earlier stays.
      if (score > bestScore) {
        bestScore = score;
        chosen = scale;
      }
    }
    return chosen;
  }

  // The written model measured on test inks, with its most frequent
  // confusions.
  void MeasureOnTestInks(const std::string& output) {
    SampleRecipe testRecipe;
    // Held-out testing changes both the distortion settings and the skeletons, and takes
    // precedence over testDistortion.
    if (options_.testHeldOut) {
      testRecipe.params = {HeldOutParamsFor(options_.testStyle)};
      testRecipe.skeletons = SkeletonSet::kHeldOut;
    } else {
      testRecipe.params = {options_.testDistortion ? TestParamsFor(options_.testStyle) : ParamsFor(options_.testStyle)};
    }
    testRecipe.seed = options_.testSeed;
    testRecipe.perClass = options_.testPerClass;
    testRecipe.smallGroupFactor = options_.smallGroupFactor;
    const std::vector<LabelledInk> testInks = MakeInks(entries_, testRecipe, threads_);
    // The null image together with a path has the written file measured, not the copy in memory.
    report_.test = EvaluateModel(nullptr, output, testInks, threads_, "test inks", options_.quiet);
    report_.tested = true;
    std::map<std::pair<std::string, std::string>, int> counts;
    // Code 0 stands for no answer; a code the repertoire does not know is shown as a question
    // mark.
    auto text = [&](uint16_t code) {
      const RepertoireEntry* e = full_.FindCode(code);
      return code == 0 ? std::string("(none)") : (e != nullptr ? e->utf8 : std::string("?"));
    };
    for (const auto& [truth, answered] : report_.test.misses) ++counts[{text(truth), text(answered)}];
    std::vector<std::pair<int, std::pair<std::string, std::string>>> sorted;
    // Counts are stored negated so that the plain ascending sort puts the most frequent pair
    // first, with ties in text order. Seven misses are held as -7 and turned back when printed.
    for (const auto& [pair, n] : counts) sorted.push_back({-n, pair});
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size() && i < 20; ++i)
      report_.confusions.push_back(sorted[i].second.first + " -> " + sorted[i].second.second + ": " +
                                   std::to_string(-sorted[i].first));
  }

  // Class c (an ordinal among the classes built) is a digit, letter or symbol.
  bool IsSmall(int c) const {
    const Group g = entries_[static_cast<size_t>(c)]->group;
    return g != Group::kGb1 && g != Group::kGb2;
  }
  // What one synthetic sample of a small class counts for beside one of a
  // Chinese class (1 when the weight equals the factor).
  int SmallWeight() const { return options_.smallWeight > 0 ? options_.smallWeight : options_.smallGroupFactor; }
  // The cast prevents integer division: a weight of 2 over a factor of 4 gives 0.5 and not 0. The
  // factor must not be zero.
  double SmallSampleWeight() const { return static_cast<double>(SmallWeight()) / options_.smallGroupFactor; }

  // References, not copies: the caller's options and repertoire must stay alive and unchanged
  // throughout the build.
  const BuildOptions& options_;
  const Repertoire& full_;
  const int threads_;
  const std::chrono::steady_clock::time_point start_;
  BuildReport report_;
  // An entry's position here is its class ordinal, which labels_, byClass_ and classWeights_ rely
  // on, so the order must not change once samples are labelled.
  std::vector<const RepertoireEntry*> entries_;
  int classCount_ = 0;
  SampleRecipe trainRecipe_;
  SampleBank train_;
  std::vector<int> labels_;
  std::vector<std::vector<int64_t>> byClass_;
  LdaResult directions_;
  // What each class's samples count for in the shared choices (empty: one
  // each), see SmallSampleWeight.
  std::vector<double> classWeights_;
  double largest_ = 0;
  // Filled in stages: prototypes are appended once, while projection and coarse templates are
  // rewritten by each ComposeAt.
  ModelContent content_;
};

}  // namespace

BuildReport BuildModel(const BuildOptions& options, const Repertoire& full, const std::string& output) {
  // A new object for each build matters, as a second Run on the same one would append its
  // prototypes to those already in content_.
  return ModelBuild(options, full).Run(output);
}

namespace {

// Rates are written as fractions of the sample count, whereas ReportText prints percentages.
nlohmann::json TallyJson(const Tally& t) {
  return {{"samples", t.samples},
          {"top1", Rate(t.top1, t.samples)},
          {"top10", Rate(t.top10, t.samples)},
          {"coarse_recall", Rate(t.coarse, t.samples)},
          {"coarse_top1", Rate(t.coarseTop1, t.samples)},
          {"fine_top1", Rate(t.fineTop1, t.samples)}};
}

nlohmann::json AccuracyJson(const ModelAccuracy& a) {
  nlohmann::json j = TallyJson(a.all);
  // Starts as an explicit object so that it is written as {} and not null when no group has
  // samples.
  nlohmann::json groups = nlohmann::json::object();
  for (Group g : kAllGroups)
    if (a.groups[static_cast<size_t>(g)].samples > 0) groups[GroupName(g)] = TallyJson(a.groups[static_cast<size_t>(g)]);
  j["groups"] = groups;
  return j;
}

}  // namespace

std::string ReportJson(const BuildReport& r) {
  nlohmann::json j;
  j["classes"] = r.classes;
  j["training_samples"] = r.trainingSamples;
  j["ink_samples"] = r.inkSamples;
  j["inks_left_out"] = r.inksLeftOut;
  j["coarse"] = {{"scale", r.scale},          {"clamped_weights", r.clampedWeights},
                 {"pass_rate", r.passRate},   {"worst_class_pass_rate", r.worstClassPass},
                 {"classes_all_pass", r.classesAllPass}, {"clip_rate", r.clipRate},
                 {"mean_own_distance", r.meanOwnDistance}};
  j["fine"] = {{"records", r.fineRecords}, {"bytes", r.fineBytes}, {"classes", r.classesWithPrototypes}};
  // Always present, as an empty array when nothing was tuned; "test" by contrast appears only
  // after a test run.
  nlohmann::json tuning = nlohmann::json::array();
  for (const auto& [scale, acc] : r.tuning) {
    nlohmann::json t = AccuracyJson(acc);
    t["scale"] = scale;
    tuning.push_back(t);
  }
  j["tuning"] = tuning;
  if (r.tested) {
    j["test"] = AccuracyJson(r.test);
    j["test"]["confusions"] = r.confusions;
  }
  j["seconds"] = r.seconds;
  return j.dump(2);
}

std::string ReportText(const BuildReport& r) {
  std::ostringstream out;
  // One buffer serves every line and is copied to the stream before its next use; snprintf cuts a
  // longer line short instead of overrunning it.
  char line[256];
  std::snprintf(line, sizeof line, "classes %d, training samples %lld, %.1f s\n", r.classes,
                static_cast<long long>(r.trainingSamples), r.seconds);
  out << line;
  if (r.inkSamples > 0 || r.inksLeftOut > 0) {
    std::snprintf(line, sizeof line, "real inks: %lld trained on, %lld left out\n",
                  static_cast<long long>(r.inkSamples), static_cast<long long>(r.inksLeftOut));
    out << line;
  }
  // The strings from PercentText are temporaries that live until the whole call ends, so their
  // c_str() pointers stay valid while snprintf reads them.
  std::snprintf(line, sizeof line,
                "coarse: scale %.3f, own template within limits %s (worst class %s, %lld classes all), "
                "clipped values %s, clamped weights %lld\n",
                r.scale, PercentText(r.passRate).c_str(), PercentText(r.worstClassPass).c_str(),
                static_cast<long long>(r.classesAllPass), PercentText(r.clipRate).c_str(),
                static_cast<long long>(r.clampedWeights));
  out << line;
  std::snprintf(line, sizeof line, "fine: %lld prototypes, %lld bytes, %d classes\n",
                static_cast<long long>(r.fineRecords), static_cast<long long>(r.fineBytes),
                r.classesWithPrototypes);
  out << line;
  if (r.tested) {
    // Writes through the same buffer as the lines above, so what that holds must already be in the
    // stream when this is called.
    auto put = [&](const char* name, const Tally& t) {
      std::snprintf(line, sizeof line,
                    "  %-8s %6lld inks  top-1 %8s  top-10 %8s  coarse recall %8s  (alone: coarse %8s, fine %8s)\n",
                    name, static_cast<long long>(t.samples), PercentText(Rate(t.top1, t.samples)).c_str(),
                    PercentText(Rate(t.top10, t.samples)).c_str(), PercentText(Rate(t.coarse, t.samples)).c_str(),
                    PercentText(Rate(t.coarseTop1, t.samples)).c_str(), PercentText(Rate(t.fineTop1, t.samples)).c_str());
      out << line;
    };
    out << "test:\n";
    put("all", r.test.all);
    for (Group g : kAllGroups)
      if (r.test.groups[static_cast<size_t>(g)].samples > 0) put(GroupName(g), r.test.groups[static_cast<size_t>(g)]);
    if (!r.confusions.empty()) {
      out << "most frequent confusions:";
      for (const std::string& c : r.confusions) out << "  " << c;
      out << "\n";
    }
  }
  return out.str();
}

}  // namespace orvo::tools
