// Coarse template matching: the ink's projected features compared with every
// coarse template of the selected groups by squared distance with early
// abandon, the closest kept in a candidate list.
#ifndef ORVO_COARSE_COARSE_MATCH_H
#define ORVO_COARSE_COARSE_MATCH_H

#include <cstdint>

#include "coarse/coarse_record.h"
#include "coarse/projection.h"
#include "core/template_db.h"
#include "core/types.h"

namespace orvo {

// 64 * 255^2: the distance of a template that is no candidate. Every
// accepted distance lies in 0..12022.
inline constexpr int32_t kCoarseReject = 4161600;

// The distance is summed in 8 blocks of 8 dimensions; after block b the
// template is given up when the sum so far exceeds kCoarseBlockLimit[b]
// (a sum equal to the limit goes on). The last limit bounds every accepted
// distance.
inline constexpr int kCoarseBlocks = 8;
inline constexpr int32_t kCoarseBlockLimit[kCoarseBlocks] = {4573, 4923,  6405,  7367,
                                                             8048, 9308, 10101, 12022};

// Squared distance between the 64 feature bytes of a CoarseRecord (its bytes
// 3..66) and `projected`, or kCoarseReject once a block limit is exceeded.
int32_t CoarseDistance(const uint8_t* featureBytes, const ProjectedFeatures* projected);

// Inserts (cls, distance) into the sorted list of `count` entries behind
// every entry of equal distance, and returns the new count (at most
// `capacity`). Both arrays hold capacity + 1 entries: in a full list the
// entry that lands at index capacity falls off.
int InsertCandidate(ClassIndex cls, int32_t distance, ClassIndex* classes, int32_t* distances,
                    int count, int capacity);

// Ranks the coarse templates of the groups whose bits `rangeMask` holds
// (kCoarseGroups) against the grid ink, and returns the number of candidates
// (0..capacity) in classes/distances, closest first; among equal distances
// the template met first stays ahead. Groups whose bit is clear are stepped
// over unread. Writes no end mark. `bank` is the CoarseBank: its `data` (the
// records) and `table` (the projection matrix) are read.
//
// When `rangeMask` also has kUseUserSamples and the bank has a linked store
// (adaptation is open), the store's records follow, in store order: a record
// takes part when its class has a template in a selected group, or has no
// template at all and kRangeGb2 is selected (so a character the model does
// not know can still be taught). It is measured like a template (same
// distance and limits) and enters by InsertUniqueCandidate: a class already
// listed keeps its smaller distance, moving up when the record is closer; a
// new class goes after equal distances. Other bits of the mask are ignored.
// Nothing is written but the output; calls on several threads at once are
// safe while the bank and its store stay as they are.
int MatchCoarse(const TemplateDb* bank, const InkPoint* ink, ClassIndex* classes,
                int32_t* distances, int capacity, uint32_t rangeMask);

}  // namespace orvo

#endif  // ORVO_COARSE_COARSE_MATCH_H
