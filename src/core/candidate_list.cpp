// One entry per class in a sorted candidate list.
#include "core/candidate_list.h"

namespace orvo {

int InsertUniqueCandidate(ClassIndex cls, int32_t distance, ClassIndex* classes, int32_t* distances,
                          int count, int capacity) {
  if (distance < 0) return count;
  int pos = count;
  for (int q = 0; q < count; ++q) {
    if (static_cast<uint16_t>(classes[q]) != static_cast<uint16_t>(cls)) continue;
    if (distances[q] <= distance) return count;
    pos = q;
    break;
  }
  const bool isNew = pos == count;
  // Shift the worse entries down; in a full list the last one moves into the
  // scratch entry at `capacity` and drops out.
  while (pos > 0 && distances[pos - 1] > distance) {
    classes[pos] = classes[pos - 1];
    distances[pos] = distances[pos - 1];
    --pos;
  }
  classes[pos] = cls;
  distances[pos] = distance;
  return isNew && count < capacity ? count + 1 : count;
}

}  // namespace orvo
