// Positions of the lowest and highest set bit of a 64-bit word, through the
// compiler's instructions where it has them and a plain loop otherwise.
#ifndef ORVO_CORE_BIT_SCAN_H
#define ORVO_CORE_BIT_SCAN_H

#include <cstdint>

namespace orvo {

// Number of 0 bits below the lowest 1 bit; v != 0.
inline int TrailingZeros(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(v);
#else
  int n = 0;
  for (; (v & 1) == 0; v >>= 1) ++n;
  return n;
#endif
}

// Number of 0 bits above the highest 1 bit; v != 0.
inline int LeadingZeros(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_clzll(v);
#else
  int n = 0;
  for (; (v >> 63) == 0; v <<= 1) ++n;
  return n;
#endif
}

}  // namespace orvo

#endif  // ORVO_CORE_BIT_SCAN_H
