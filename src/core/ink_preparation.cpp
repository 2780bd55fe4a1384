// Ink measuring, thinning and preparation for the classifiers.
#include "core/ink_preparation.h"

#include "core/alloc.h"
#include "normalize/normalize.h"

namespace orvo {

bool InkExtent(const InkPoint* ink, int32_t* extent, int32_t* entries) {
  int32_t minX = ink[0].x, maxX = ink[0].x;
  int32_t minY = ink[0].y, maxY = ink[0].y;
  int32_t n = 0;
  for (; !IsInkEnd(ink[n]); ++n) {
    if (n >= kMaxInkEntries - 1) return false;  // no room left for the end marker
    const int32_t x = ink[n].x, y = ink[n].y;
    if (x < minX) {
      minX = x;
    } else if (x > maxX) {
      maxX = x;
    }
    if (y < minY) {
      minY = y;
    } else if (y > maxY) {
      maxY = y;
    }
  }
  // Each difference is below 2^16, each square below 2^32: the sum fits in 64
  // bits. It stays below 2^31 for valid ink and saturates otherwise.
  const int64_t dx = maxX - minX, dy = maxY - minY;
  const int64_t d = dx * dx + dy * dy;
  *extent = static_cast<int32_t>(d > 0x7FFFFFFF ? 0x7FFFFFFF : d);
  *entries = n + 1;
  return true;
}

void ThinInk(const InkPoint* ink, int32_t extent, InkPoint* out) {
  // 16 x D needs 35 bits for D near 2^31; formed in 64 bits.
  const int64_t threshold = static_cast<int64_t>(extent) * 16 / 10000;
  InkPoint last = kPenUp;
  bool start = true;
  int32_t written = 0;
  for (int32_t i = 0; !IsInkEnd(ink[i]); ++i) {
    const InkPoint p = ink[i];
    if (IsPenUp(p)) {
      out[written++] = p;
      last = p;
      start = true;
      continue;
    }
    const int16_t dx = static_cast<int16_t>(p.x - last.x);
    const int16_t dy = static_cast<int16_t>(p.y - last.y);
    // Each square is at most 2^30; the sum can reach 2^31, so 64 bits.
    const int64_t d2 = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
    bool keep = d2 > threshold || IsPenUp(ink[i + 1]);
    if (!keep && start) {
      keep = true;
      start = false;
    }
    if (keep) {
      out[written++] = p;
      last = p;
    }
  }
  out[written] = kInkEnd;
}

bool PrepareInk(const InkPoint* ink, InkPoint** working) {
  *working = nullptr;
  int32_t extent = 0, entries = 0;
  if (!InkExtent(ink, &extent, &entries)) return false;
  // The normalization's fallback writes 4 entries, so never fewer than that.
  const int32_t room = entries < 4 ? 4 : entries;
  auto* buffer = static_cast<InkPoint*>(Allocate(sizeof(InkPoint) * static_cast<size_t>(room)));
  if (buffer == nullptr) return false;
  ThinInk(ink, extent, buffer);
  NormalizeInk(buffer, 64, 64);
  *working = buffer;
  return true;
}

}  // namespace orvo
