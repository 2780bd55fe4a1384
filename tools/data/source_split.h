// Which skeleton sources are kept for testing only, so that an evaluation
// can measure the model on writing whose geometry training never saw: the
// hand-made "held-out forms" (a hand of its own for digits, letters and
// marks) and the Chinese skeletons fitted onto a Ming font's glyphs
// ("derived:uming"), with a Song font's ("derived:gbsn") and then a Kai
// font's ("derived:gkai") for characters the Ming font has no fit of (other
// Song, Hei and Kai designs still train). Everything else
// trains. No vector font is held out: the four in use are two designs, each
// twice, so holding one out would test on a copy of a training font.
#ifndef ORVO_TOOLS_DATA_SOURCE_SPLIT_H
#define ORVO_TOOLS_DATA_SOURCE_SPLIT_H

#include <string>

#include "data/repertoire.h"

namespace orvo::tools {

// True for a source whose skeletons only test inks may use.
bool IsHeldOutSource(const std::string& source);

// Moves the skeletons of held-out sources from `skeletons` to
// `heldOutSkeletons`, keeping their order. An entry whose every skeleton is
// held out keeps them all for training (a class must stay learnable), and
// then has no held-out skeleton.
void SplitBySource(RepertoireEntry& entry);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_DATA_SOURCE_SPLIT_H
