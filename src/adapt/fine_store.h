// The paired fine and ink user stores: record k of each describes taught
// sample k. The fine store holds packed segment records (int16 class, uint8
// endCount e, 3e/2 bytes of endpoints); the ink store holds an index of
// int32 record offsets (counted from the start of its data, index included)
// followed by ink records (int16 class, int32 word count w, the w int16
// words of the ink as the host gave it, end marker included).
#ifndef ORVO_ADAPT_FINE_STORE_H
#define ORVO_ADAPT_FINE_STORE_H

#include <cstdint>

#include "core/template_db.h"
#include "core/types.h"
#include "fine/segment_record.h"

namespace orvo {

// Bytes of an ink record before its words: class and word count.
inline constexpr int32_t kInkRecordHeader = 6;

// Adds one sample to both stores: the segment record built from `gridInk`
// (the sample prepared into the 64 x 64 grid; rewritten in place) under the
// class of `code`, and `ink` itself (the host's ink of `words` int16 words,
// only read) to the ink store. With kMaxUserSamples or more samples stored,
// sample 0 is deleted first. Returns 1 when the sample was added; 0 when
// the ink gives no segment, memory runs out or a store is missing. On 0
// both stores are as before, except that the deletion of sample 0 stands.
int AddFineSample(TemplateDb* fine, TemplateDb* inks, CharCode code, const InkPoint* ink,
                  int32_t words, InkPoint* gridInk);

// Deletes sample k from both stores; later samples move down one index.
// Returns 0 when memory runs out (both stores unchanged), 1 otherwise, also
// when there is nothing to delete.
int DeleteSample(TemplateDb* fine, TemplateDb* inks, int k);

// The store's record count, or -1 without a store.
int SampleCount(const TemplateDb* store);

// The word count w of sample k's ink, or -1 without a store or for k outside
// 0..count-1.
int32_t SampleInkLength(const TemplateDb* inks, int k);

// Copies sample k's w ink words into `buffer` and returns the code of its
// class (lead byte low). Without a store or buffer, or for a bad index, it
// copies nothing and returns 0xA1A1, the code of class 0.
CharCode FetchSample(const TemplateDb* inks, int k, int16_t* buffer);
// The same into an ink buffer of w / 2 entries.
CharCode FetchSampleInk(const TemplateDb* inks, int k, InkPoint* ink);

// The number of int16 words from the start of the ink up to and including
// its first entry (-1, -1); pen-up markers do not end the count.
int32_t InkWordCount(const InkPoint* ink);

}  // namespace orvo

#endif  // ORVO_ADAPT_FINE_STORE_H
