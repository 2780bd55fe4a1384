// The model image and the two banks over it: loading, validation, release.
#ifndef ORVO_CORE_MODEL_IMAGE_H
#define ORVO_CORE_MODEL_IMAGE_H

#include <cstdint>

#include "core/template_db.h"

namespace orvo {

// The image the library owns because it read it from a file; empty when no
// model is loaded or when the host supplied the image.
extern uint8_t* g_modelImage;
// The FineBank (over the fine records, table = ClassOffsetTable) and the
// CoarseBank (over the coarse records, table = ProjectionMatrix). A model is
// loaded exactly when both exist.
extern TemplateDb* g_fineBank;
extern TemplateDb* g_coarseBank;

inline bool ModelLoaded() { return g_fineBank != nullptr && g_coarseBank != nullptr; }

// A new bank record over the records after `countWord`, or nullptr when
// memory runs out.
TemplateDb* OpenBank(const uint8_t* countWord, const uint8_t* table);
// Releases a bank record (not what it points to). nullptr is harmless.
void CloseBank(TemplateDb* bank);

// Checks that `image` (of `size` bytes) follows the layout: size, class
// offsets, fine records and coarse records. True when it may be loaded.
bool ValidateModelImage(const uint8_t* image, int64_t size);

}  // namespace orvo

#endif  // ORVO_CORE_MODEL_IMAGE_H
