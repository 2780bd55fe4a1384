// Writer habits on a character's skeleton, before any distortion: the ways
// real writers depart from the copybook stroke sequence and layout.
//   - closed strokes (an O, a loop) started elsewhere on the loop or run the
//     other way;
//   - short strokes (dots, ticks) written backwards;
//   - adjacent strokes that cross each other written in the other order
//     (十 with the vertical first), besides the rarer swap of any neighbours;
//   - a stroke run into the next without lifting where one ends at the
//     other's start (a joined horizontal-vertical turn) or at its end, the
//     next then written backwards (口 in two strokes);
//   - one component (the strokes on one side of a clear vertical or
//     horizontal gap: a radical) drawn larger or smaller and shifted;
//   - the strokes drifting away from their places as the writing goes on;
//   - sloppy closures: stroke ends that stop short of or overshoot where they
//     should end.
#ifndef ORVO_TOOLS_SYNTH_HABITS_H
#define ORVO_TOOLS_SYNTH_HABITS_H

#include <vector>

#include "synth/geometry.h"
#include "synth/random.h"
#include "synth/synth.h"

namespace orvo::tools::synth {

// Applies the habits of `params` to the strokes (skeleton polylines in em,
// in writing order), drawing every choice from `rng`. Strokes may be merged,
// reordered, reversed, moved and lengthened; none is dropped whole.
void ApplyWriterHabits(std::vector<Line>& strokes, const SynthParams& params, Random& rng);

// True when two polylines cross (a segment of one properly intersects a
// segment of the other).
bool Cross(const Line& a, const Line& b);

// The vertical (x) or horizontal (y) position of a gap that splits the
// strokes into two non-empty groups, each stroke wholly on one side (up to
// `tolerance` em of overlap), closest to the middle within 0.25..0.75;
// negative when there is none.
double FindGap(const std::vector<Line>& strokes, bool vertical, double tolerance);

}  // namespace orvo::tools::synth

#endif  // ORVO_TOOLS_SYNTH_HABITS_H
