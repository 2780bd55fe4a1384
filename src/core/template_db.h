// TemplateDb: the one record through which every stage reaches a set of
// templates. The two model banks point into the model image; the three user
// stores own their record bytes.
#ifndef ORVO_CORE_TEMPLATE_DB_H
#define ORVO_CORE_TEMPLATE_DB_H

#include <cstdint>

namespace orvo {

inline constexpr int kStorePathSize = 512;  // 511 bytes of path plus the NUL

struct TemplateDb {
  // Stores: 1 once an operation changed the records since opening; decides
  // whether the store is written back. Banks: 0.
  int32_t modified;
  // Banks: the count word before the bank's records in the image.
  // Stores: the number of records.
  int32_t count;
  // Banks: the user store linked while adaptation is open (FineUserDb for the
  // FineBank, CoarseUserDb for the CoarseBank). Stores: unused.
  TemplateDb* linkedStore;
  // Stores: size of `data` in bytes. Banks: 0.
  int32_t dataSize;
  // Banks: the first record in the image (not owned, never written through).
  // Stores: the records, in a buffer the store owns.
  uint8_t* data;
  // Stores: the file path, NUL-terminated. Banks: empty.
  char path[kStorePathSize];
  // FineBank: the ClassOffsetTable; CoarseBank: the ProjectionMatrix; both in
  // the image. CoarseUserDb: the CoarseBank's matrix, borrowed while
  // adaptation is open. Other stores: empty.
  const uint8_t* table;
};

}  // namespace orvo

#endif  // ORVO_CORE_TEMPLATE_DB_H
