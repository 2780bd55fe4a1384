// Heap seam: standard runtime allocation with failure injection for tests.
// The counters are atomic, so recognitions on several threads count exactly
// and race on nothing; relaxed order suffices, since they order no other data.
#include "core/alloc.h"

#include <atomic>
#include <cstdlib>

namespace orvo {
namespace {

std::atomic<long> g_calls{0};
std::atomic<long> g_live{0};
std::atomic<long> g_failAt{0};    // single failure at this call number (absolute), 0 = off
std::atomic<long> g_failFrom{0};  // failures from this call number (absolute) on, 0 = off

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

}  // namespace

void* Allocate(size_t bytes) {
  const long call = g_calls.fetch_add(1, kRelaxed) + 1;
  long failAt = call;
  // Exactly one call fails at the injected number, whichever thread makes it.
  if (g_failAt.load(kRelaxed) == call && g_failAt.compare_exchange_strong(failAt, 0, kRelaxed)) {
    return nullptr;
  }
  const long failFrom = g_failFrom.load(kRelaxed);
  if (failFrom != 0 && call >= failFrom) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) g_live.fetch_add(1, kRelaxed);
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  g_live.fetch_sub(1, kRelaxed);
  std::free(block);
}

namespace testing {

void FailAllocationAt(long n) { g_failAt.store(n > 0 ? g_calls.load(kRelaxed) + n : 0, kRelaxed); }
void FailAllocationsFrom(long n) { g_failFrom.store(n > 0 ? g_calls.load(kRelaxed) + n : 0, kRelaxed); }
long AllocationCalls() { return g_calls.load(kRelaxed); }
long LiveAllocations() { return g_live.load(kRelaxed); }
void ResetAllocationCounters() {
  g_calls.store(0, kRelaxed);
  g_failAt.store(0, kRelaxed);
  g_failFrom.store(0, kRelaxed);
}

}  // namespace testing
}  // namespace orvo
