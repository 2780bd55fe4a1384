// Ranking one ink through both stages, and the recognition entry
// OrvoCharacterRecognize, which fuses the two rankings into the answer.
#include "core/recognition.h"

#include "coarse/coarse_match.h"
#include "core/alloc.h"
#include "core/fusion.h"
#include "core/ink_preparation.h"
#include "core/model_image.h"
#include "fine/fine_match.h"
#include "orvo.h"

namespace orvo {

void RankPreparedInk(const TemplateDb* coarseBank, const TemplateDb* fineBank, InkPoint* working,
                     uint32_t mask, int fineCapacity, Ranking* ranking) {
  ranking->coarseCount = MatchCoarse(coarseBank, working, ranking->coarseClasses,
                                     ranking->coarseDistances, kCandidateCapacity, mask);
  // FineMatch gets the class list without its length, so this mark is what ends it. A full list of
  // 100 puts it at index 100, the spare last entry.
  ranking->coarseClasses[ranking->coarseCount] = kNoClass;
  // The fine stage rewrites the working ink; nothing reads it afterwards.
  ranking->fineCount = FineMatch(fineBank, working, ranking->fineClasses, ranking->fineDistances,
                                 fineCapacity, ranking->coarseClasses, mask);
}

bool RankInk(const TemplateDb* coarseBank, const TemplateDb* fineBank, const InkPoint* ink,
             uint32_t mask, int fineCapacity, Ranking* ranking) {
  InkPoint* working = nullptr;
  if (!PrepareInk(ink, &working)) return false;
  RankPreparedInk(coarseBank, fineBank, working, mask, fineCapacity, ranking);
  // The working copy belongs to this call; the results lie in the ranking's own arrays and outlive
  // it.
  Release(working);
  return true;
}

int RecognizeWithModel(const InkPoint* ink, uint32_t mask, Ranking* ranking, CharCode* codes,
                       int32_t* scores) {
  if (!ModelLoaded()) return -1;
  // Both banks have the same type, so a swapped pair would still compile: the coarse bank goes
  // first.
  if (!RankInk(g_coarseBank, g_fineBank, ink, mask, kCandidateCapacity, ranking)) return -1;
  const int count = FuseCandidates(codes, scores, ranking->coarseCount, ranking->coarseClasses,
                                   ranking->coarseDistances, ranking->fineCount,
                                   ranking->fineClasses, ranking->fineDistances);
  // A count of 0 still writes codes[0]; kMaxAnswers codes put the 0 one entry past the last of
  // them.
  codes[count] = 0;
  return count;
}

}  // namespace orvo

extern "C" ORVO_API int OrvoCharacterRecognize(const OrvoInkPoint* ink, uint16_t* codes,
                                               int rangeMask) {
  if (ink == nullptr || codes == nullptr) return 0;
  orvo::Ranking ranking;
  int32_t scores[orvo::kMaxAnswers];
  const int count = orvo::RecognizeWithModel(ink, static_cast<uint32_t>(rangeMask), &ranking,
                                             codes, scores);
  // The host gets 0 both for a refusal (-1) and for an answer without candidates. Only the latter
  // has written the end mark, so go by the count, not by codes[0].
  return count < 0 ? 0 : count;
}
