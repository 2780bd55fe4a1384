// Ranking one ink: the coarse stage over the prepared ink, the end mark of
// its class list, and the fine stage over the coarse candidates. Recognition,
// teaching and every tool rank through here.
//
// Ranking is safe on several threads at once while the banks and their
// linked stores stay as they are: it only reads them, and every stage works
// in scratch of its own call, plain records handed to its kernels - the
// DirectionRaster that the coarse stage draws and scans, the SegmentList the
// fine stage builds the sample's segments in, and the ElasticRows of its
// alignments (one per fine search, reused by every prototype).
#ifndef ORVO_CORE_RECOGNITION_H
#define ORVO_CORE_RECOGNITION_H

#include <cstdint>

#include "core/template_db.h"
#include "core/types.h"

namespace orvo {

// Both rankings of one ink. Each array holds one entry beyond the capacity:
// the coarse class list for its kNoClass end mark (at coarseCount), the fine
// list as insertion scratch.
struct Ranking {
  int coarseCount = 0;
  ClassIndex coarseClasses[kCandidateCapacity + 1];
  int32_t coarseDistances[kCandidateCapacity + 1];
  int fineCount = 0;
  ClassIndex fineClasses[kCandidateCapacity + 1];
  int32_t fineDistances[kCandidateCapacity + 1];
};

// Ranks the prepared (grid) ink: up to kCandidateCapacity coarse candidates
// of the groups `mask` selects, then up to `fineCapacity` (1..
// kCandidateCapacity) fine candidates among them. The fine stage rewrites
// `working`; pass a copy when the prepared ink is needed afterwards. Stored
// user samples take part through the banks' linked stores as `mask` asks.
void RankPreparedInk(const TemplateDb* coarseBank, const TemplateDb* fineBank, InkPoint* working,
                     uint32_t mask, int fineCapacity, Ranking* ranking);

// Prepares the host's ink (only read) into a working copy and ranks it.
// False, with the ranking untouched, when the ink is too long or memory for
// the working copy runs out.
bool RankInk(const TemplateDb* coarseBank, const TemplateDb* fineBank, const InkPoint* ink,
             uint32_t mask, int fineCapacity, Ranking* ranking);

// Recognition with the loaded model: RankInk with its banks and full fine
// capacity, then the fusion. Writes the codes of the best candidates, best
// first, and 0 behind them (room for kMaxAnswers + 1), and their fused scores
// (room for kMaxAnswers), and returns their count. Returns -1, writing
// nothing, when no model is loaded or RankInk refuses the ink.
int RecognizeWithModel(const InkPoint* ink, uint32_t mask, Ranking* ranking, CharCode* codes,
                       int32_t* scores);

}  // namespace orvo

#endif  // ORVO_CORE_RECOGNITION_H
