// Merging passes over the segments of one stroke: joins short, collinear and
// hooked pieces so that each stroke keeps few segments of the basic kinds.
//
// Both passes work on a stretch `segments[0..*n-1]` holding one stroke's
// chain (each start equals the previous end); every action keeps the chain.
// A segment taken out is marked kSegRemoved and stays in place until the
// pass ends with CompactSegments.
//
// Actions on a neighbouring pair E (earlier), L (later):
//   AbsorbNext        E takes L's end (length, heading recomputed, code kept); L removed
//   AbsorbNextRecode  as AbsorbNext, and E's code is recomputed from its new ends
//   AbsorbPrev        L takes E's start (length, heading recomputed, code kept); E removed
//   DropNext          L removed, E unchanged (only for a stroke's last segment)
#ifndef ORVO_FINE_MERGE_RULES_H
#define ORVO_FINE_MERGE_RULES_H

#include "fine/segment.h"

namespace orvo {

void AbsorbNext(Segment* e, Segment* l);
void AbsorbNextRecode(Segment* e, Segment* l);
void AbsorbPrev(Segment* e, Segment* l);
void DropNext(Segment* e, Segment* l);

// Walks the neighbouring pairs from the stroke's start and performs the first
// join the pair rules call for (DropNext does not end the walk), then
// compacts. True when a segment was removed. False at once for n = 1.
bool MergePairs(Segment* segments, int* n);

// Folds every segment with two neighbours into one of them where the middle
// rules say so, through the whole stroke, then compacts. True when a segment
// was removed. False at once for n = 1.
bool MergeMiddles(Segment* segments, int* n);

// Removes the kSegRemoved segments, keeping the order of the others; *n
// becomes the number kept. True when any was removed. *n <= 0 becomes 0.
bool CompactSegments(Segment* segments, int* n);

}  // namespace orvo

#endif  // ORVO_FINE_MERGE_RULES_H
