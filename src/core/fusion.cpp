// Candidate fusion.
#include "core/fusion.h"

#include <algorithm>

#include "core/class_code_table.h"

namespace orvo {
namespace {

struct ScoredClass {
  uint16_t cls;
  int32_t score;
};

constexpr int64_t kScoreCeiling = 0x7FFFFFFF;

int32_t Saturate(int64_t score) {
  return static_cast<int32_t>(score > kScoreCeiling ? kScoreCeiling : score);
}

// The classes of both lists by class: for each, the first fine entry of the
// class (or -1) and whether the coarse list has it. Open addressing over
// 256 slots, at most 2 x kCandidateCapacity = 200 of them used.
class ClassSlots {
 public:
  ClassSlots() {
    for (int i = 0; i < kSlots; ++i) used_[i] = false;
  }
  // The slot of `cls`, made when absent.
  int Slot(uint16_t cls) {
    int i = (cls * 40503u >> 8) & (kSlots - 1);
    while (used_[i] && cls_[i] != cls) i = (i + 1) & (kSlots - 1);
    if (!used_[i]) {
      used_[i] = true;
      cls_[i] = cls;
      fine_[i] = -1;
      inCoarse_[i] = false;
    }
    return i;
  }
  int16_t& Fine(int slot) { return fine_[slot]; }
  bool& InCoarse(int slot) { return inCoarse_[slot]; }

 private:
  static constexpr int kSlots = 256;  // a slot number fits a byte
  static_assert(kSlots > 2 * kCandidateCapacity, "room for both lists");
  bool used_[kSlots];
  uint16_t cls_[kSlots];
  int16_t fine_[kSlots];
  bool inCoarse_[kSlots];
};

int ClampCount(int count) {
  if (count < 0) return 0;
  return count > kCandidateCapacity ? kCandidateCapacity : count;
}

}  // namespace

int32_t CoarseScore(int32_t distance) { return kScoreScale / (distance < 1 ? 1 : distance); }

int32_t FineScore(int32_t distance) {
  const int32_t f = distance < 1 ? 1 : distance;
  // (kScoreScale / f) * kFineWeight: below 2^31 for f >= 1000; formed in 64
  // bits so that an out-of-range cost saturates rather than wraps.
  return Saturate(static_cast<int64_t>(kScoreScale / f) * kFineWeight / f);
}

int FuseCandidates(CharCode* codes, int32_t* scores, int coarseCount,
                   const ClassIndex* coarseClasses, const int32_t* coarseDistances,
                   int fineCount, const ClassIndex* fineClasses, const int32_t* fineDistances) {
  coarseCount = ClampCount(coarseCount);
  fineCount = ClampCount(fineCount);
  ScoredClass working[2 * kCandidateCapacity];
  int entries = 0;

  // Each class's slot is looked up once per list entry and kept.
  ClassSlots slots;
  uint8_t fineSlot[kCandidateCapacity];
  for (int j = fineCount - 1; j >= 0; --j) {
    const int slot = slots.Slot(static_cast<uint16_t>(fineClasses[j]));
    fineSlot[j] = static_cast<uint8_t>(slot);
    slots.Fine(slot) = static_cast<int16_t>(j);
  }
  uint8_t coarseSlot[kCandidateCapacity];
  for (int k = 0; k < coarseCount; ++k) {
    const int slot = slots.Slot(static_cast<uint16_t>(coarseClasses[k]));
    coarseSlot[k] = static_cast<uint8_t>(slot);
    slots.InCoarse(slot) = true;
  }

  for (int k = 0; k < coarseCount; ++k) {
    int64_t score = CoarseScore(coarseDistances[k]);
    const int16_t j = slots.Fine(coarseSlot[k]);
    if (j >= 0) score += FineScore(fineDistances[j]);
    working[entries++] = {static_cast<uint16_t>(coarseClasses[k]), Saturate(score)};
  }
  for (int j = 0; j < fineCount; ++j) {
    if (!slots.InCoarse(fineSlot[j])) working[entries++] = {static_cast<uint16_t>(fineClasses[j]), FineScore(fineDistances[j])};
  }

  // The best kMaxAnswers + 1 by insertion. When their scores are all
  // different, the answer is the same whatever a sort of the whole set does
  // with ties; otherwise the whole set is sorted, as the answer's order then
  // depends on it.
  constexpr int kKept = kMaxAnswers + 1;
  ScoredClass best[kKept];
  int kept = 0;
  for (int e = 0; e < entries; ++e) {
    const ScoredClass entry = working[e];
    if (kept == kKept && entry.score <= best[kKept - 1].score) continue;
    int i = kept < kKept ? kept++ : kKept - 1;
    for (; i > 0 && best[i - 1].score < entry.score; --i) best[i] = best[i - 1];
    best[i] = entry;
  }
  bool distinct = true;
  for (int i = 1; i < kept; ++i) distinct = distinct && best[i].score != best[i - 1].score;
  const ScoredClass* ranked = best;
  if (!distinct) {
    std::sort(working, working + entries,
              [](const ScoredClass& a, const ScoredClass& b) { return a.score > b.score; });
    ranked = working;
  }

  const int answers = entries < kMaxAnswers ? entries : kMaxAnswers;
  for (int i = 0; i < answers; ++i) {
    codes[i] = LookupCharCode(static_cast<ClassIndex>(ranked[i].cls));
    scores[i] = ranked[i].score;
  }
  return answers;
}

}  // namespace orvo
