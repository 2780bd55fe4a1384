// Heap seam: standard runtime allocation with failure injection for tests.
#include "core/alloc.h"

#include <cstdlib>

namespace orvo {
namespace {

long g_calls = 0;
long g_live = 0;
long g_failAt = 0;    // single failure at this call number (absolute), 0 = off
long g_failFrom = 0;  // failures from this call number (absolute) on, 0 = off

}  // namespace

void* Allocate(size_t bytes) {
  ++g_calls;
  if (g_failAt != 0 && g_calls == g_failAt) {
    g_failAt = 0;
    return nullptr;
  }
  if (g_failFrom != 0 && g_calls >= g_failFrom) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) ++g_live;
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  --g_live;
  std::free(block);
}

namespace testing {

void FailAllocationAt(long n) { g_failAt = n > 0 ? g_calls + n : 0; }
void FailAllocationsFrom(long n) { g_failFrom = n > 0 ? g_calls + n : 0; }
long AllocationCalls() { return g_calls; }
long LiveAllocations() { return g_live; }
void ResetAllocationCounters() {
  g_calls = 0;
  g_failAt = 0;
  g_failFrom = 0;
}

}  // namespace testing
}  // namespace orvo
