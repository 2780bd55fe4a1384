// The whole model build: synthetic training inks of the chosen classes, their
// features through the library's stages, the discriminant projection and the
// coarse templates, the fine prototypes within the fixed fine area, a choice
// of the projection's scale measured by recognizing held-out inks, and the
// image written atomically. Optionally a final measurement on test inks.
#ifndef ORVO_TOOLS_BUILDER_BUILD_MODEL_H
#define ORVO_TOOLS_BUILDER_BUILD_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "builder/evaluate.h"
#include "builder/sample_features.h"
#include "data/repertoire.h"
#include "synth/synth.h"

namespace orvo::tools {

struct BuildOptions {
  std::string dataDir;              // stroke data folder; empty: the default
  std::string classes = "all";      // "all", a number, or a file of characters
  int samplesPerClass = 128;        // training inks per class
  int tuneSamplesPerClass = 2;      // held-out inks per class for the scale choice
  // Those written under a distortion setting of their own (which neither
  // training nor the test sets use) rather than training's.
  bool tuneValidationSetting = true;
  std::vector<double> scaleShares = {1.0, 0.92, 0.85, 0.78};  // scales tried, shares of the largest
  uint64_t seed = 1;
  int threads = 0;                  // 0: every core
  // Two in five cursive: cursive forms spread far wider than neat and normal
  // ones, and the discriminant directions and class means need more of them.
  std::vector<Style> styles = {Style::kNormal, Style::kNeat, Style::kNormal, Style::kCursive, Style::kCursive};
  double regularization = 0.02;
  double coarsePass = 0.999;        // training samples within their template's limits
  double coarseScale = 0;           // 0: choose by measurement
  int coarseRefineEpochs = 4;       // discriminative steps on the class-mean templates
  int32_t fineCap = 12000;          // distance at which a prototype stops helping, Chinese
  int32_t smallFineCap = 8000;      // the same for digits, letters and symbols
  int maxPrototypes = 8;            // per Chinese class
  int smallGroupFactor = 16;        // samples of digits, letters, symbols: times this
  int smallMaxPrototypes = 64;      // per digit, letter or symbol
  // How much a digit, letter or symbol counts beside a Chinese class where
  // all classes share one choice, whatever smallGroupFactor: as this many
  // Chinese classes in the discriminant analysis, in the pass rate that
  // bounds the scale, in the tuning inks of the scale choice and in the
  // fine area's share-out. More samples then
  // sharpen the small classes' templates and prototypes without shifting
  // those choices toward them. 0 (or the factor itself): every sample
  // counts as it comes. The default keeps those choices where eight
  // samples for every Chinese one put them, while the small classes learn
  // from sixteen.
  int smallWeight = 8;
  int64_t fineBudget = 583036;      // bytes of fine records
  bool quiet = false;
  // Real labelled inks, trained on beside the synthetic ones (after them, in
  // the order given); those of classes not chosen are left out.
  std::vector<TrainingInk> inks;
  // False: no synthetic ink; the classes are then the chosen ones that have
  // an ink.
  bool synthetic = true;
  // Measurement on test inks after writing (0 inks: none).
  int testPerClass = 0;
  uint64_t testSeed = 1000003;
  Style testStyle = Style::kNormal;
  bool testDistortion = true;       // the test distortion setting, not training's
  // The held-out sources' skeletons under the held-out distortion family
  // (this wins over testDistortion), or the training skeletons.
  bool testHeldOut = true;
};

struct BuildReport {
  int classes = 0;
  int64_t trainingSamples = 0;
  int64_t inkSamples = 0;   // of them, from real inks
  int64_t inksLeftOut = 0;  // real inks of classes not built, or refused by the library
  double scale = 0;
  int64_t clampedWeights = 0;
  double passRate = 0;
  double worstClassPass = 0;
  int64_t classesAllPass = 0;
  double clipRate = 0;
  double meanOwnDistance = 0;
  int64_t fineRecords = 0;
  int64_t fineBytes = 0;
  int classesWithPrototypes = 0;
  std::vector<std::pair<double, ModelAccuracy>> tuning;  // per scale tried
  bool tested = false;
  ModelAccuracy test;
  std::vector<std::string> confusions;  // "true -> answered: count", most frequent first
  double seconds = 0;
};

// The entries a --classes value selects: "all", a number N (N classes, or
// all when the repertoire has fewer: an equal share of every group, as far
// as the group has classes, spread evenly within it), or a file with one
// character (UTF-8) per line ('#' starts a comment). Throws
// std::runtime_error on a bad value.
std::vector<const RepertoireEntry*> SelectClasses(const Repertoire& full, const std::string& spec);

// Builds the model and writes it to `output`. Throws std::runtime_error on
// failure (bad data, unwritable output).
BuildReport BuildModel(const BuildOptions& options, const std::string& output);
// The same over a repertoire already loaded (options.dataDir is not used).
BuildReport BuildModel(const BuildOptions& options, const Repertoire& full, const std::string& output);

// The report as JSON text, and as lines for people.
std::string ReportJson(const BuildReport& report);
std::string ReportText(const BuildReport& report);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_BUILD_MODEL_H
