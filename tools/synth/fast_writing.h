// Kinds of variation that fast real writing has and that no training style
// uses, so that a test set can hold them out of training whole:
//   - runs of dots and ticks written as one stroke (the three dots of a
//     water radical as one wavy line), and a dot run on into the stroke
//     after it;
//   - entry ticks: the pen lands beside a stroke's start and comes in at an
//     angle;
//   - other connecting paths between joined strokes: a shortcut that cuts
//     both strokes' ends and goes straight across, or a swing that leaves
//     and enters along longer tangents (a small loop where the directions
//     turn back);
//   - lift tails: a stroke that is not joined to the next runs on a little,
//     turning toward where the next one starts, as the pen lifts;
//   - uneven pen speed along a stroke (a slowly varying factor), so point
//     spacing swells and shrinks where the training pen keeps an even pace.
// Every function draws from the generator only when its setting is on, so
// that the training styles' inks do not change with these kinds.
#ifndef ORVO_TOOLS_SYNTH_FAST_WRITING_H
#define ORVO_TOOLS_SYNTH_FAST_WRITING_H

#include <vector>

#include "synth/geometry.h"
#include "synth/random.h"

namespace orvo::tools::synth {

// With `probability` for each chance: a run of two or more consecutive dots
// and ticks (each next one starting within 0.2 em of the one before's end)
// becomes one stroke through their points, and a lone dot or tick ending
// within 0.12 em of the next stroke's start is run on into it. No point is
// dropped.
void MergeDotRuns(std::vector<Line>& strokes, double probability, Random& rng);

// With `probability` per stroke: a tick of `length` em (times 0.5..1.5)
// before the start, coming in at 90..150 degrees to the stroke's start
// direction.
void AddEntryTicks(std::vector<Line>& strokes, double probability, double length, Random& rng);

// The connecting path of a join of another shape than the training one,
// appended to `from` (which may be cut short at its end); returns how many
// of `to`'s points the pen skips at its start (a shortcut cuts into it).
// Both lines are dense (points about `spacing` em apart).
size_t AppendOtherJoin(Line& from, const Line& to, double spacing, Random& rng);

// The lift tail: `length` em (at most 0.4 of the way to `next`) appended to
// the dense line `from`, its direction turning from the line's end
// direction to the direction of `next`.
void AddLiftTail(Line& from, Vec next, double length, double spacing);

// A slowly varying speed factor along a stroke: exp(strength * (sum of two
// sine waves of 1.5..5 cycles per em, random phases) / 2) at arc length s.
class SpeedWobble {
 public:
  // strength 0 draws nothing and gives 1 everywhere.
  SpeedWobble(double strength, Random& rng);
  double operator()(double arc) const;

 private:
  double strength_ = 0;
  double k_[2] = {0, 0}, phase_[2] = {0, 0};
};

}  // namespace orvo::tools::synth

#endif  // ORVO_TOOLS_SYNTH_FAST_WRITING_H
