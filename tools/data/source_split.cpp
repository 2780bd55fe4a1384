/*
 * Parts an entry's skeletons into training and held-out lists by comparing each whole source name
 * with a short fixed list.
 */
#include "data/source_split.h"

#include <algorithm>

namespace orvo::tools {
namespace {

constexpr const char* kHeldOutSources[] = {"held-out forms", "derived:uming", "derived:gbsn",
                                           "derived:gkai"};

}  // namespace

bool IsHeldOutSource(const std::string& source) {
  return std::find(std::begin(kHeldOutSources), std::end(kHeldOutSources), source) !=
         std::end(kHeldOutSources);
}

void SplitBySource(RepertoireEntry& entry) {
  std::vector<Skeleton> kept, held;
  for (Skeleton& sk : entry.skeletons) (IsHeldOutSource(sk.source) ? held : kept).push_back(std::move(sk));
  if (kept.empty()) {
    // With nothing left to train on, the held-out skeletons go back in their original order and
    // heldOutSkeletons stays as it was.
    entry.skeletons = std::move(held);
    return;
  }
  entry.skeletons = std::move(kept);
  entry.heldOutSkeletons.insert(entry.heldOutSkeletons.end(), std::make_move_iterator(held.begin()),
                                std::make_move_iterator(held.end()));
}

}  // namespace orvo::tools
