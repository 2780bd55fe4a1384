// Measuring recognition on labelled inks, shared by the model builder and
// orvo eval: the labelled ink, what one recognition of it shows (the
// candidates, whether the fused answer and each stage alone find the
// character, the time), the tally of many, and the rates.
#ifndef ORVO_TOOLS_COMMON_MEASUREMENT_H
#define ORVO_TOOLS_COMMON_MEASUREMENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/repertoire.h"
#include "orvo.h"

namespace orvo::tools {

// An ink and the character it should be read as.
struct LabelledInk {
  std::vector<OrvoInkPoint> words;  // terminated library ink words
  std::string label;                // the character, UTF-8
  uint16_t code = 0;                // its code, lead byte low
  int16_t classIndex = -1;
  Group group = Group::kGb1;
  // The row the ink is counted in: "held-out normal", "same-source cursive"
  // (set and style), "file" for read inks; may be empty.
  std::string style;
};

// One recognition of a labelled ink.
struct InkMeasurement {
  int count = 0;                           // candidates, 0..10
  uint16_t codes[10] = {};                 // best first
  bool top1 = false;                       // the character answered first
  bool top10 = false;                      // among the answers
  bool coarse = false;                     // among the coarse stage's candidates
  bool coarseTop1 = false;                 // first among them
  bool fineTop1 = false;                   // first in the fine stage's ranking
  double micros = 0;                       // time of the recognition
  uint16_t First() const { return count > 0 ? codes[0] : 0; }
};

// Recognizes the ink once with the loaded model (every group of `mask`
// taking part) and measures it. No model loaded: nothing found.
InkMeasurement MeasureInk(const LabelledInk& ink, uint32_t mask);

// Counts over measured inks.
struct Tally {
  int64_t samples = 0;
  int64_t top1 = 0;
  int64_t top10 = 0;
  int64_t coarse = 0;
  int64_t coarseTop1 = 0;
  int64_t fineTop1 = 0;
  double micros = 0;  // summed time of the recognitions
  void Add(const InkMeasurement& m);
  void Add(const Tally& other);
};

// part / whole as a fraction, and in percent; 0 for an empty whole.
double Rate(int64_t part, int64_t whole);
double Percent(int64_t part, int64_t whole);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_MEASUREMENT_H
