// The three user stores of an open adaptation. They exist together between a
// successful OrvoInitAdaptation and the OrvoExitAdaptation that saves them;
// while they exist (and a model is loaded) the FineBank links to the fine
// store, the CoarseBank to the coarse store, and the coarse store borrows the
// CoarseBank's projection matrix.
#ifndef ORVO_ADAPT_ADAPTATION_H
#define ORVO_ADAPT_ADAPTATION_H

#include "core/template_db.h"

namespace orvo {

extern TemplateDb* g_fineUserDb;
extern TemplateDb* g_coarseUserDb;
extern TemplateDb* g_inkUserDb;

// The range mask of the teaching flow: every template group plus the stored
// user samples.
inline constexpr unsigned kTeachingMask = 0x10FF;

}  // namespace orvo

#endif  // ORVO_ADAPT_ADAPTATION_H
