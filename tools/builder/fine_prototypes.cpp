/*
 * Chooses prototypes in three stages: measure the records pairwise, rank them greedily, then share
 * one byte budget among the classes. Pairs the length rule excludes stay at kNoMatch, which can
 * never lower a cost, so the ranking needs no special case for them. The budget stage returns only
 * a count per class, meaning that many from the front of its ranking.
 */
#include "builder/fine_prototypes.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <queue>

#include "fine/elastic.h"
#include "fine/segment_record.h"

namespace orvo::tools {

bool LengthRuleMatches(int m, int n) {
  if (m <= 0 || n <= 0) return false;
  // The shorter length limits the difference as well as the fixed 10: 4 and 8 points match, 4 and
  // 9 do not, and neither do 30 and 41.
  return std::abs(m - n) <= std::min({m, n, 10});
}

std::vector<PrototypeStep> RankPrototypes(const std::vector<int32_t>& distances, int count,
                                          int32_t cap, int maxSteps) {
  // Each sample starts at the cap, so a distance at or above it brings no gain.
  std::vector<int32_t> best(static_cast<size_t>(count), cap);
  std::vector<bool> taken(static_cast<size_t>(count), false);
  std::vector<PrototypeStep> steps;
  while (static_cast<int>(steps.size()) < maxSteps) {
    int64_t bestGain = 0;
    int bestSample = -1;
    for (int p = 0; p < count; ++p) {
      if (taken[static_cast<size_t>(p)]) continue;
      // Gains are counted afresh at every step against the current best: with a cap of 100, a
      // distance of 30 gains 70 at first, but only 10 once another prototype has brought that
      // sample to 40.
      int64_t gain = 0;
      const int32_t* row = &distances[static_cast<size_t>(p) * static_cast<size_t>(count)];
      for (int s = 0; s < count; ++s)
        if (row[s] < best[static_cast<size_t>(s)]) gain += best[static_cast<size_t>(s)] - row[s];
      // Strictly greater, so equal gains go to the lower sample and a prototype that gains nothing
      // is never chosen.
      if (gain > bestGain) {
        bestGain = gain;
        bestSample = p;
      }
    }
    if (bestSample < 0) break;
    taken[static_cast<size_t>(bestSample)] = true;
    const int32_t* row = &distances[static_cast<size_t>(bestSample) * static_cast<size_t>(count)];
    for (int s = 0; s < count; ++s) best[static_cast<size_t>(s)] = std::min(best[static_cast<size_t>(s)], row[s]);
    steps.push_back({bestSample, static_cast<double>(bestGain)});
  }
  return steps;
}

std::vector<int32_t> PairwiseElastic(const std::vector<const uint8_t*>& records) {
  const size_t count = records.size();
  std::vector<std::unique_ptr<SegmentSet>> sets;
  for (const uint8_t* r : records) {
    sets.push_back(std::make_unique<SegmentSet>());
    UnpackSegmentRecord(r, sets.back().get(), 0);
  }
  // Both orders of a pair are measured, prototype first, so the matrix is not assumed to be
  // symmetric.
  std::vector<int32_t> distances(count * count, kNoMatch);
  for (size_t p = 0; p < count; ++p)
    for (size_t s = 0; s < count; ++s)
      if (LengthRuleMatches(sets[p]->endCount, sets[s]->endCount))
        distances[p * count + s] = ElasticDistance(sets[p].get(), sets[s].get());
  return distances;
}

std::vector<int> AllocateBudget(const std::vector<std::vector<PrototypeOffer>>& offers, int64_t budget) {
  struct Entry {
    double value;
    int cls;
    bool operator<(const Entry& o) const {
      // priority_queue pops the largest: the best value, then the lower class.
      if (value != o.value) return value < o.value;
      return cls > o.cls;
    }
  };
  std::vector<int> taken(offers.size(), 0);
  int64_t used = 0;
  // Two rounds: first every class's first prototype (a class without one
  // never gets a fine score, and loses to classes that have one), then the
  // further ones.
  for (int round = 0; round < 2; ++round) {
    // Holds at most one entry per class, its next offer, so the count in taken still points to
    // that offer when the entry is popped.
    std::priority_queue<Entry> queue;
    auto offerNext = [&](int c) {
      const auto& list = offers[static_cast<size_t>(c)];
      const size_t next = static_cast<size_t>(taken[static_cast<size_t>(c)]);
      if (round == 0 && next > 0) return;
      // An offer without gain or size also ends its class for the round, and the size test keeps
      // the division valid.
      if (next < list.size() && list[next].gain > 0 && list[next].bytes > 0)
        queue.push({list[next].gain / list[next].bytes, c});
    };
    for (int c = 0; c < static_cast<int>(offers.size()); ++c) offerNext(c);
    while (!queue.empty()) {
      const Entry e = queue.top();
      queue.pop();
      const PrototypeOffer& offer =
          offers[static_cast<size_t>(e.cls)][static_cast<size_t>(taken[static_cast<size_t>(e.cls)])];
      // An offer that does not fit closes its class: the later ones depend on it.
      if (used + offer.bytes > budget) continue;
      // The bytes used only grow, so an offer that did not fit in the first round is queued again
      // in the second but still does not fit; smaller offers of other classes may.
      used += offer.bytes;
      ++taken[static_cast<size_t>(e.cls)];
      offerNext(e.cls);
    }
  }
  return taken;
}

}  // namespace orvo::tools
