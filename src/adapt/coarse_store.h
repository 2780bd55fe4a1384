// The coarse user store: one coarse record per taught sample whose class the
// coarse stage did not propose, in the form of the model's coarse templates;
// the coarse stage ranks them with the templates when recognition asks for
// the user's samples. Record: int16 class, block count 1, 64 feature bytes
// (projected value + 128).
#ifndef ORVO_ADAPT_COARSE_STORE_H
#define ORVO_ADAPT_COARSE_STORE_H

#include <cstdint>

#include "coarse/coarse_record.h"
#include "core/template_db.h"
#include "core/types.h"

namespace orvo {

// The one-block coarse record of a grid ink (0..63) under class `cls`:
// direction raster, peripheral features, projection with `matrix`, and the
// feature bytes of the projected values (the clamped projection plus 128).
void CoarseSampleRecord(const uint8_t* matrix, ClassIndex cls, const InkPoint* ink,
                        uint8_t record[kCoarseRecordSize]);

// Appends the record of the grid ink under the class of `code` (0xFFFF when
// the code table lacks it), projecting with the store's borrowed `table`. A
// store of kMaxUserSamples or more records first drops its oldest. Returns 1
// when the record was added, 0 when memory ran out (a drop already made
// stands). The ink is only read.
int AddCoarseSample(TemplateDb* store, CharCode code, const InkPoint* ink);

// Removes the first record of the class of `code` whose feature bytes equal
// those of the grid ink. Returns 1 when a record was removed, 0 when none
// matched or memory for every matching record's removal ran out.
int RemoveCoarseSample(TemplateDb* store, CharCode code, const InkPoint* ink);

}  // namespace orvo

#endif  // ORVO_ADAPT_COARSE_STORE_H
