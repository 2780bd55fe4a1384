// Shared by the fuzz targets: a small but complete model composed in memory
// (coarse templates and fine prototypes placed on a few fixed inks, so that
// both stages have candidates to rank), those fixed inks, and the reading of
// fuzz bytes as inks and numbers.
#ifndef ORVO_FUZZ_FUZZ_SUPPORT_H
#define ORVO_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/types.h"

namespace orvo::fuzz {

using Ink = std::vector<InkPoint>;

// The fixed inks, in host coordinates (screen pixels), each terminated.
const std::vector<Ink>& FixedInks();

// The code taught or expected for fixed ink k (a GB2312 level-1 character).
CharCode FixedCode(size_t k);

// The model image: every fixed ink has a coarse template at distance 0 and a
// fine prototype of its own class, another class sits one step away in the
// coarse space, and the digits group holds templates too. Built once; the
// buffer is aligned and exactly the layout's size.
const uint8_t* ModelImage();
size_t ModelImageSize();

// Reads fuzz bytes one at a time; past the end every read gives 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  size_t left() const { return empty() ? 0 : size_ - pos_; }
  uint8_t Byte() { return empty() ? 0 : data_[pos_++]; }
  uint16_t Le16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  const uint8_t* Take(size_t n, size_t* got) {
    *got = n < left() ? n : left();
    const uint8_t* at = data_ + pos_;
    pos_ += *got;
    return at;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A small ink in host coordinates from compact bytes: a length byte L, then
// L entries of two bytes; a first byte of 0xFF closes the stroke, any other
// pair is the point (4 x first, 4 x second). The last stroke is closed and
// the ink terminated, as a host would.
Ink CompactInk(Reader& in);

}  // namespace orvo::fuzz

#endif  // ORVO_FUZZ_FUZZ_SUPPORT_H
