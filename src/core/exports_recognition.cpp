// OrvoCharacterRecognize: the recognition entry. Prepares the host's ink,
// runs the coarse and the fine stage over it and fuses their rankings.
#include "coarse/coarse_match.h"
#include "core/alloc.h"
#include "core/fusion.h"
#include "core/model_image.h"
#include "core/recognize.h"
#include "core/types.h"
#include "fine/fine_match.h"
#include "orvo.h"

using orvo::ClassIndex;
using orvo::InkPoint;
using orvo::kCandidateCapacity;

extern "C" ORVO_API int OrvoCharacterRecognize(const OrvoInkPoint* ink, uint16_t* codes,
                                               int rangeMask) {
  if (!orvo::ModelLoaded() || ink == nullptr || codes == nullptr) return 0;
  InkPoint* working = nullptr;
  if (!orvo::PrepareInk(ink, &working)) return 0;

  // Both lists have one entry beyond the capacity: the coarse list for its
  // -1 terminator, the fine list as insertion scratch.
  ClassIndex coarseClasses[kCandidateCapacity + 1];
  int32_t coarseDistances[kCandidateCapacity + 1];
  ClassIndex fineClasses[kCandidateCapacity + 1];
  int32_t fineDistances[kCandidateCapacity + 1];
  int32_t scores[orvo::kMaxAnswers];

  const uint32_t mask = static_cast<uint32_t>(rangeMask);
  const int coarseCount = orvo::MatchCoarse(orvo::g_coarseBank, working, coarseClasses,
                                            coarseDistances, kCandidateCapacity, mask);
  coarseClasses[coarseCount] = orvo::kNoClass;
  // The fine stage rewrites the working ink; nothing reads it afterwards.
  const int fineCount = orvo::FineMatch(orvo::g_fineBank, working, fineClasses, fineDistances,
                                        kCandidateCapacity, coarseClasses, mask);
  const int count = orvo::FuseCandidates(codes, scores, coarseCount, coarseClasses,
                                         coarseDistances, fineCount, fineClasses, fineDistances);
  codes[count] = 0;
  orvo::Release(working);
  return count;
}
