// The fine search: ranks the coarse candidates' prototypes in the FineBank,
// and optionally the user's stored samples of those classes, by the elastic
// distance to the sample's segment set.
#ifndef ORVO_FINE_FINE_MATCH_H
#define ORVO_FINE_FINE_MATCH_H

#include <cstdint>

#include "core/candidate_list.h"
#include "core/template_db.h"
#include "core/types.h"

namespace orvo {

// Builds the sample's segment set from the grid ink (rewritten in place: pass
// a scratch copy), then matches, for each class of `coarseClasses` (ended by
// -1) in order, its run of prototypes in the bank, and afterwards, when
// `rangeMask` has kUseUserSamples and the bank has a linked store, the
// store's samples of those classes. A record is matched only when its
// endCount m and the sample's n satisfy |m - n| <= min(m, n, 10). Returns the
// number of entries written (each class at most once, closest first).
//
// Records are read only inside the fine record area (bank->data +
// kFineAreaSize) and the store's dataSize bytes: a record that would cross
// the end ends the walk. A record whose endCount is odd or above 150 is
// stepped over without being unpacked, and a class index outside the class
// table, or an offset outside the fine area, contributes nothing. A sample
// coordinate outside 0..63 (ink not in the grid) is clamped into it.
int FineMatch(const TemplateDb* bank, InkPoint* ink, ClassIndex* classes, int32_t* distances, int capacity,
              const ClassIndex* coarseClasses, uint32_t rangeMask);

}  // namespace orvo

#endif  // ORVO_FINE_FINE_MATCH_H
