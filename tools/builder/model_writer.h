// Composes a model image from its parts (projection matrix, coarse
// templates, fine prototypes) and writes it to a file atomically.
#ifndef ORVO_TOOLS_BUILDER_MODEL_WRITER_H
#define ORVO_TOOLS_BUILDER_MODEL_WRITER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo::tools {

struct CoarseTemplate {
  int16_t classIndex = -1;
  std::array<uint8_t, 64> bytes{};  // w + 128 per dimension
};

// The fine prototypes of one class: packed SegmentRecords, each naming the
// class in its first two bytes.
struct ClassPrototypes {
  int16_t classIndex = -1;
  std::vector<std::vector<uint8_t>> records;
};

struct ModelContent {
  std::vector<uint8_t> projection;       // 64 x 1024 int16 little-endian
  std::vector<CoarseTemplate> coarse;    // one per coarse slot, 6870
  std::vector<ClassPrototypes> fine;     // each class at most once
  std::string headerText = "orvo model";  // up to 32 bytes, zero-padded
};

// The fine area's use: bytes of records and number of records.
struct FineUsage {
  int64_t bytes = 0;
  int64_t records = 0;
};
FineUsage MeasureFine(const std::vector<ClassPrototypes>& fine);

// The image: header, ClassOffsetTable (-1 for classes without prototypes),
// matrix, fine count and records (one run per class, in the given order, the
// rest of the fixed area 0xFF), coarse count and records. Throws
// std::invalid_argument when the parts do not fit the layout (wrong sizes,
// fine records beyond the fixed area, a class given twice, a record that
// names another class or whose length disagrees with its endCount).
std::vector<uint8_t> ComposeModelImage(const ModelContent& content);

// A template that never passes the coarse limits, for slots without a class
// of their own: its first dimensions sit at the far ends of the byte range.
CoarseTemplate UnreachableTemplate(int16_t classIndex);

// Writes `bytes` to a temporary file next to `path` and renames it over
// `path`. Returns false with a message in `error` on failure (the temporary
// file is removed).
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_MODEL_WRITER_H
