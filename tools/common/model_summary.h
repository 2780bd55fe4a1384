// A summary of a model image for people: the coarse templates per group, the
// fine prototypes per class and how much of the fixed fine area they use.
#ifndef ORVO_TOOLS_COMMON_MODEL_SUMMARY_H
#define ORVO_TOOLS_COMMON_MODEL_SUMMARY_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo::tools {

// The coarse template bytes (w + 128 per dimension) the builder writes for a
// class it did not build: every dimension at an extreme of the byte range,
// which no ink's projection comes near, so the class is never a coarse
// candidate. A model holds a template for every slot; these are not classes
// the model recognizes.
std::array<uint8_t, 64> PlaceholderTemplateBytes();
bool IsPlaceholderTemplate(const uint8_t* bytes);

struct ModelSummary {
  struct Group {
    const char* name;
    int templates = 0;
    int placeholders = 0;   // templates that no ink reaches
    int classes = 0;        // distinct classes among the other templates
    int withoutFine = 0;    // of those, classes with no fine prototype
  };
  int classes = 0;          // classes with a template an ink can reach
  std::vector<Group> groups;
  int32_t coarseCountWord = 0;
  int32_t fineCountWord = 0;
  int fineClasses = 0;      // classes with at least one prototype
  int prototypes = 0;       // prototypes reached through the class offsets
  int minPerClass = 0, maxPerClass = 0;
  std::vector<int> perClassHistogram;  // [n] = classes with n prototypes (last: n or more)
  int64_t fineBytesUsed = 0;           // end of the farthest prototype run
  std::string header;                  // the 32 header bytes, printable ones kept
};

// Summarizes an image that passed validation (at least the model's size).
ModelSummary SummarizeModel(const std::vector<uint8_t>& image);

// The summary as lines of text.
std::string FormatModelSummary(const ModelSummary& summary);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_MODEL_SUMMARY_H
