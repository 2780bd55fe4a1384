// Ranking of the model's coarse templates: the candidate list that streaming
// every template of the selected groups through the block rule and the
// sorted insertion would give, reached by measuring the templates first and
// selecting the closest afterwards.
#ifndef ORVO_COARSE_TEMPLATE_RANKING_H
#define ORVO_COARSE_TEMPLATE_RANKING_H

#include <cstdint>

#include "coarse/template_distances.h"
#include "core/types.h"

namespace orvo {

// Ranks the templates of the groups whose bits `rangeMask` holds among the
// model's coarse records `records` (every group's run, in group order) and
// returns the candidate count (0..capacity): classes/distances hold the
// templates that pass the block rule, closest first, a template met earlier
// ahead of a later one at equal distance; a template past the capacity is
// left out. Writes no entry past the count.
int RankTemplates(const uint8_t* records, const InkValueBytes* ink, uint32_t rangeMask, ClassIndex* classes,
                  int32_t* distances, int capacity);

// out[k] = TemplateDistance(records + k * kCoarseRecordSize, ink,
// kCoarseBlockLimit[7]) for k < count (kTemplateRejected for a record the
// block rule gives up), with the vector kernels where the processor has
// them.
void BlockRuleDistances(const uint8_t* records, int32_t count, const InkValueBytes* ink, uint16_t* out);

}  // namespace orvo

#endif  // ORVO_COARSE_TEMPLATE_RANKING_H
