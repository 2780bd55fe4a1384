// Fuzz target: a model image handed over in memory. The input is a list of
// patches applied to a valid composed model, so that mutations stay close to
// a model the loader takes: each patch is a 3-byte little-endian offset
// (taken modulo the image size), a length byte and up to that many bytes.
// The patched image is loaded as kind 1; it is either refused (and nothing
// stays loaded) or loaded, and then the fixed inks are recognized under a
// few masks and every answer is a terminated list of at most 10 codes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/model_image.h"
#include "fuzz_support.h"
#include "orvo.h"

using namespace orvo;

namespace {

struct Patch {
  size_t offset;
  std::vector<uint8_t> saved;
};

[[noreturn]] void Fail(const char* what) {
  __builtin_printf("model image fuzzer: %s\n", what);
  std::abort();
}

// The working image, aligned as a host holds it. Patches are undone after
// each input instead of copying the whole image again.
uint8_t* WorkingImage() {
  static uint8_t* image = [] {
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(64, (fuzz::ModelImageSize() + 63) / 64 * 64));
    std::memcpy(block, fuzz::ModelImage(), fuzz::ModelImageSize());
    return block;
  }();
  return image;
}

void Recognize(const fuzz::Ink& ink, int mask) {
  uint16_t codes[12];
  std::memset(codes, 0x55, sizeof codes);
  const int count = OrvoCharacterRecognize(ink.data(), codes, mask);
  if (count < 0 || count > 10) Fail("count outside 0..10");
  if (codes[count] != 0) Fail("answer not terminated");
  if (codes[11] != 0x5555) Fail("wrote past the 11 codes");
  for (int i = 0; i < count; ++i) {
    if (codes[i] == 0) Fail("a zero code among the candidates");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* image = WorkingImage();
  const size_t imageSize = fuzz::ModelImageSize();
  std::vector<Patch> patches;
  fuzz::Reader in(data, size);
  while (!in.empty()) {
    const size_t at = (in.Byte() | (in.Byte() << 8) | (static_cast<size_t>(in.Byte()) << 16)) % imageSize;
    size_t length = 0;
    const uint8_t* bytes = in.Take(in.Byte(), &length);
    if (length > imageSize - at) length = imageSize - at;
    patches.push_back({at, std::vector<uint8_t>(image + at, image + at + length)});
    if (length > 0) std::memcpy(image + at, bytes, length);
  }

  const long live = testing::LiveAllocations();
  if (OrvoInitCharacterRecognition(image, kModelInMemory) == 1) {
    if (!ModelLoaded()) Fail("loaded without banks");
    const std::vector<fuzz::Ink>& inks = fuzz::FixedInks();
    for (size_t k = 0; k < inks.size(); ++k) {
      // Every ink with every group; the first also with the small groups
      // alone and with the second Chinese group.
      Recognize(inks[k], kRangeAll);
      if (k == 0) {
        Recognize(inks[k], kRangeDigits | kRangeUpper | kRangeLower | kRangeSymbols);
        Recognize(inks[k], kRangeGb2 | kUseUserSamples);
      }
    }
  } else if (ModelLoaded()) {
    Fail("refused but loaded");
  }
  OrvoExitCharacterRecognition();
  if (testing::LiveAllocations() != live) Fail("leak");

  for (auto p = patches.rbegin(); p != patches.rend(); ++p) {
    if (!p->saved.empty()) std::memcpy(image + p->offset, p->saved.data(), p->saved.size());
  }
  return 0;
}
