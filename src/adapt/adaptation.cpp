// The adaptation exports: opening and saving the user stores, teaching a
// sample, and listing, fetching and deleting the stored samples.
#include "adapt/adaptation.h"

#include <cstring>

#include "adapt/coarse_store.h"
#include "adapt/fine_store.h"
#include "adapt/store_failure.h"
#include "adapt/store_set.h"
#include "core/alloc.h"
#include "core/class_code_table.h"
#include "core/fusion.h"
#include "core/model_image.h"
#include "core/recognition.h"
#include "core/ink_preparation.h"
#include "core/types.h"
#include "orvo.h"

namespace orvo {

TemplateDb* g_fineUserDb = nullptr;
TemplateDb* g_coarseUserDb = nullptr;
TemplateDb* g_inkUserDb = nullptr;

namespace {

bool AdaptationOpen() {
  return g_fineUserDb != nullptr && g_coarseUserDb != nullptr && g_inkUserDb != nullptr;
}

// (Re)makes the links to the current banks. The model may have been replaced
// or reloaded since the stores were opened, so every adaptation call links
// before it works, and the coarse store never projects with a matrix of a
// model that is gone.
void LinkStores() {
  g_fineBank->linkedStore = g_fineUserDb;
  g_coarseBank->linkedStore = g_coarseUserDb;
  g_coarseUserDb->table = g_coarseBank->table;
}

void UnlinkStores() {
  g_fineBank->linkedStore = nullptr;
  g_coarseBank->linkedStore = nullptr;
  if (g_coarseUserDb != nullptr) g_coarseUserDb->table = nullptr;
}

// Releases the stores without saving (used only when none is modified, when
// opening failed, or when a test stopped a save as a killed process would),
// and their locks; `removeLocks` as a clean close does.
void DropStores(bool removeLocks) {
  StoreSet set{g_fineUserDb, g_coarseUserDb, g_inkUserDb};
  CloseStoreSet(&set, removeLocks);
  g_fineUserDb = g_coarseUserDb = g_inkUserDb = nullptr;
}

void CopyInk(const InkPoint* from, InkPoint* to) {
  int32_t i = 0;
  while (!IsInkEnd(from[i])) {
    to[i] = from[i];
    ++i;
  }
  to[i] = kInkEnd;
}

int32_t InkEntries(const InkPoint* ink) {
  int32_t entries = 1;
  while (!IsInkEnd(ink[entries - 1])) ++entries;
  return entries;
}

bool Contains(const ClassIndex* classes, int count, ClassIndex cls) {
  for (int i = 0; i < count; ++i) {
    if (classes[i] == cls) return true;
  }
  return false;
}

// True when the fused answer has `code` strictly first: its score is above
// that of every other class. A tie for first is not first, and neither is a
// top score shared by the whole answer (the tie may go on past the ten
// answers), so the decision never depends on the order of equal scores.
bool StrictlyFirst(const CharCode* codes, const int32_t* scores, int count, CharCode code) {
  if (count == 0 || codes[0] != code) return false;
  if (count == kMaxAnswers && scores[kMaxAnswers - 1] == scores[0]) return false;
  for (int j = 1; j < count && scores[j] == scores[0]; ++j) {
    if (codes[j] != code) return false;
  }
  return true;
}

// Teaches the host's ink as class `cls`, prepared into the grid as
// recognition prepares it. The decisions come from one recognition of the
// sample over the stores as they are, with every group and the user's
// samples (the coarse stage ranks the coarse records too): a coarse record
// when the class is not a coarse candidate, a sample in the pair unless the
// fused answer already has the class strictly first. Every stage that
// rewrites ink works on a fresh copy of the prepared ink; the ink store
// keeps the host's ink.
void Teach(CharCode code, ClassIndex cls, const InkPoint* ink) {
  const int32_t words = InkWordCount(ink);
  InkPoint* prepared = nullptr;
  if (!PrepareInk(ink, &prepared)) return;
  auto* scratch = static_cast<InkPoint*>(
      Allocate(sizeof(InkPoint) * static_cast<size_t>(InkEntries(prepared))));
  if (scratch == nullptr) {
    Release(prepared);
    return;
  }

  // The fine stage rewrites the ink it ranks: it gets the scratch copy.
  CopyInk(prepared, scratch);
  Ranking ranking;
  RankPreparedInk(g_coarseBank, g_fineBank, scratch, kTeachingMask, kCandidateCapacity, &ranking);
  CharCode answer[kMaxAnswers];
  int32_t scores[kMaxAnswers];
  const int answers = FuseCandidates(answer, scores, ranking.coarseCount, ranking.coarseClasses,
                                     ranking.coarseDistances, ranking.fineCount,
                                     ranking.fineClasses, ranking.fineDistances);
  // Both decisions come from the ranking made before either store changed.
  if (!Contains(ranking.coarseClasses, ranking.coarseCount, cls)) {
    AddCoarseSample(g_coarseUserDb, code, prepared);
  }
  if (!StrictlyFirst(answer, scores, answers, LookupCharCode(cls))) {
    CopyInk(prepared, scratch);
    AddFineSample(g_fineUserDb, g_inkUserDb, code, ink, words, scratch);
  }
  Release(scratch);
  Release(prepared);
}

}  // namespace
}  // namespace orvo

using namespace orvo;

extern "C" ORVO_API int OrvoExitAdaptation(void) {
  if (!ModelLoaded()) return 0;
  ClearStoreFailure();
  if (AdaptationOpen()) {
    // The three files are saved as one unit: every new content is written
    // and flushed before any file is replaced, and an interrupted save is
    // finished by the next open (store_set.h). A store that was saved is no
    // longer modified, so after a failure a later call writes only what is
    // still unsaved.
    switch (SaveStoreSet(StoreSet{g_fineUserDb, g_coarseUserDb, g_inkUserDb})) {
      case SaveResult::kSaved:
        break;
      case SaveResult::kFailed:
        return 0;
      case SaveResult::kStopped:
        UnlinkStores();
        DropStores(false);
        return 0;
    }
  }
  UnlinkStores();
  DropStores(true);
  return 1;
}

extern "C" ORVO_API int OrvoInitAdaptation(const char* finePath, const char* coarsePath,
                                           const char* inkPath) {
  if (!ModelLoaded()) return 0;
  if (AdaptationOpen() && OrvoExitAdaptation() == 0) return 0;
  ClearStoreFailure();
  StoreSet set;
  if (!OpenStoreSet(finePath, coarsePath, inkPath, &set)) return 0;
  g_fineUserDb = set.fine;
  g_coarseUserDb = set.coarse;
  g_inkUserDb = set.ink;
  LinkStores();
  return 1;
}

extern "C" ORVO_API int OrvoCharacterAdaptation(int code, const OrvoInkPoint* ink) {
  if (!ModelLoaded() || !AdaptationOpen() || ink == nullptr) return 1;
  const ClassIndex cls = LookupClassIndex(code);
  if (cls == kNoClass) return 1;  // a code outside the table is never stored
  LinkStores();
  Teach(static_cast<CharCode>(code & 0xFFFF), cls, ink);
  return 1;
}

extern "C" ORVO_API int OrvoGetAdaptationCharacterNumber(void) {
  return AdaptationOpen() ? SampleCount(g_fineUserDb) : -1;
}

extern "C" ORVO_API int OrvoGetAdaptationCharacterBufferLength(int k) {
  return AdaptationOpen() ? SampleInkLength(g_inkUserDb, k) : -1;
}

extern "C" ORVO_API int OrvoGetAdaptationCharacter(int k, int16_t* buffer) {
  return FetchSample(AdaptationOpen() ? g_inkUserDb : nullptr, k, buffer);
}

extern "C" ORVO_API void OrvoDeleteAdaptationCharacter(int k) {
  if (!ModelLoaded() || !AdaptationOpen()) return;
  const int32_t words = SampleInkLength(g_inkUserDb, k);
  if (words <= 0) return;
  LinkStores();
  auto* ink = static_cast<InkPoint*>(Allocate(sizeof(InkPoint) * static_cast<size_t>(words / 2)));
  if (ink == nullptr) return;
  const CharCode code = FetchSampleInk(g_inkUserDb, k, ink);
  // The coarse record was made from the prepared ink; prepare it the same
  // way to find it. An ink too long to prepare was never taught here and has
  // no coarse record; the sample itself is still deleted.
  InkPoint* prepared = nullptr;
  int32_t extent = 0, entries = 0;
  const bool preparable = InkExtent(ink, &extent, &entries);
  if (preparable && !PrepareInk(ink, &prepared)) {
    Release(ink);
    return;  // no memory: nothing changes
  }
  if (DeleteSample(g_fineUserDb, g_inkUserDb, k) != 0 && prepared != nullptr) {
    RemoveCoarseSample(g_coarseUserDb, code, prepared);
  }
  Release(prepared);
  Release(ink);
}
