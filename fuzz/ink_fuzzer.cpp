// Fuzz target: the ink words a host hands to OrvoCharacterRecognize. The
// first two bytes give the range mask (any 16-bit value: group bits, unused
// bits, kUseUserSamples); the rest are the int16 x, y words of the ink,
// little-endian, whatever they hold (odd markers, -1 inside a point, huge or
// negative coordinates, no pen-up before the end). The harness only adds the
// end marker the host always gives, and recognizes the ink under that mask
// and under every group with the stored samples. Adaptation is open with one stored sample,
// so that kUseUserSamples reaches the user store.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "fuzz_support.h"
#include "orvo.h"

using namespace orvo;

namespace {

[[noreturn]] void Fail(const char* what) {
  __builtin_printf("ink fuzzer: %s\n", what);
  std::abort();
}

void Setup() {
  static const bool ready = [] {
    if (OrvoInitCharacterRecognition(fuzz::ModelImage(), kModelInMemory) != 1) Fail("model refused");
    // Stores over files that do not exist: open empty, never saved.
    const char* none = "/nonexistent-orvo-fuzz/store";
    if (OrvoInitAdaptation(none, none, none) != 1) Fail("adaptation refused");
    OrvoCharacterAdaptation(fuzz::FixedCode(20), fuzz::FixedInks()[0].data());
    if (OrvoGetAdaptationCharacterNumber() != 1) Fail("teaching stored nothing");
    return true;
  }();
  (void)ready;
}

void Recognize(const std::vector<OrvoInkPoint>& ink, int mask) {
  const std::vector<OrvoInkPoint> before = ink;
  uint16_t codes[12];
  std::memset(codes, 0x55, sizeof codes);
  const long live = testing::LiveAllocations();
  const int count = OrvoCharacterRecognize(ink.data(), codes, mask);
  if (testing::LiveAllocations() != live) Fail("leak");
  if (count < 0 || count > 10) Fail("count outside 0..10");
  if (codes[11] != 0x5555) Fail("wrote past the 11 codes");
  if (codes[count] != 0 && !(count == 0 && codes[0] == 0x5555)) Fail("answer not terminated");
  if ((mask & kRangeAll) == 0 && count != 0) Fail("candidates without a group bit");
  if (std::memcmp(before.data(), ink.data(), sizeof(OrvoInkPoint) * ink.size()) != 0) {
    Fail("the host's ink was written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  fuzz::Reader in(data, size);
  const int mask = in.Le16();
  std::vector<OrvoInkPoint> ink;
  while (in.left() >= 4) {
    const auto x = static_cast<int16_t>(in.Le16());
    const auto y = static_cast<int16_t>(in.Le16());
    ink.push_back({x, y});
  }
  ink.push_back({-1, -1});
  Recognize(ink, mask);
  if (mask != (kRangeAll | kUseUserSamples)) Recognize(ink, kRangeAll | kUseUserSamples);
  return 0;
}
