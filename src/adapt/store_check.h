// Checks of a store's records as read from its file, so that a damaged or
// foreign file is refused before any operation relies on its structure.
#ifndef ORVO_ADAPT_STORE_CHECK_H
#define ORVO_ADAPT_STORE_CHECK_H

#include "core/template_db.h"

namespace orvo {

// count >= 0, dataSize = 67 x count, every record of block count 1 and of a
// class in 0..10835.
bool CoarseStoreValid(const TemplateDb* store);

// count records of even endCount (at most 150) and a class in 0..10835 that
// end exactly at dataSize.
bool FineStoreValid(const TemplateDb* store);

// An index of count offsets, the first at 4 x count, each one the previous
// plus the size 6 + 2w of the previous record, the last record ending at
// dataSize; every record of a class in 0..10835 whose ink of w words (w even,
// at least 2, at most 2 x 32767: no more entries than a host may pass) ends
// with its first end marker (-1, -1).
bool InkStoreValid(const TemplateDb* store);

// Both valid stores describe the same samples: equal counts and the same
// class in record k of each.
bool StorePairValid(const TemplateDb* fine, const TemplateDb* inks);

}  // namespace orvo

#endif  // ORVO_ADAPT_STORE_CHECK_H
