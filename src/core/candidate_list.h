// Insertion into a candidate list that keeps one entry per class, shared by
// the fine search and by the coarse stage's ranking of the user's records.
#ifndef ORVO_CORE_CANDIDATE_LIST_H
#define ORVO_CORE_CANDIDATE_LIST_H

#include <cstdint>

#include "core/types.h"

namespace orvo {

// Inserts (cls, distance) into a candidate list that keeps one entry per
// class (compared as 16 bits), sorted by ascending distance, and returns the
// new count. Both arrays hold capacity + 1 entries. A negative distance is
// ignored; an existing class moves up only for a strictly smaller distance;
// with equal distances a new class goes after the entries already there; in a
// full list the entry pushed past the capacity drops out.
int InsertUniqueCandidate(ClassIndex cls, int32_t distance, ClassIndex* classes, int32_t* distances,
                          int count, int capacity);

// The same for a class the caller knows is not in the list: it does not
// search the list for it.
int InsertNewCandidate(ClassIndex cls, int32_t distance, ClassIndex* classes, int32_t* distances, int count,
                       int capacity);

}  // namespace orvo

#endif  // ORVO_CORE_CANDIDATE_LIST_H
