// One entry per class in a sorted candidate list.
#include "core/candidate_list.h"

namespace orvo {

namespace {

// Moves (cls, distance) up from position `pos` past the entries of larger
// distance; in a full list the last one moves into the scratch entry at
// `capacity` and drops out.
void MoveUp(ClassIndex cls, int32_t distance, ClassIndex* classes, int32_t* distances, int pos) {
  while (pos > 0 && distances[pos - 1] > distance) {
    classes[pos] = classes[pos - 1];
    distances[pos] = distances[pos - 1];
    --pos;
  }
  classes[pos] = cls;
  distances[pos] = distance;
}

}  // namespace

int InsertUniqueCandidate(ClassIndex cls, int32_t distance, ClassIndex* classes, int32_t* distances,
                          int count, int capacity) {
  if (distance < 0) return count;
  for (int q = 0; q < count; ++q) {
    if (static_cast<uint16_t>(classes[q]) != static_cast<uint16_t>(cls)) continue;
    if (distances[q] <= distance) return count;
    MoveUp(cls, distance, classes, distances, q);
    return count;
  }
  MoveUp(cls, distance, classes, distances, count);
  return count < capacity ? count + 1 : count;
}

int InsertNewCandidate(ClassIndex cls, int32_t distance, ClassIndex* classes, int32_t* distances, int count,
                       int capacity) {
  if (distance < 0) return count;
  MoveUp(cls, distance, classes, distances, count);
  return count < capacity ? count + 1 : count;
}

}  // namespace orvo
