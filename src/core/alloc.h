// The library's only way to the heap. Every reservation and release goes
// through this pair, so that tests can make the N-th reservation fail and can
// check that every path releases what it took.
#ifndef ORVO_CORE_ALLOC_H
#define ORVO_CORE_ALLOC_H

#include <cstddef>

namespace orvo {

// Returns a block of at least `bytes` bytes (suitably aligned for any field
// type), or nullptr when memory runs out or an injected failure fires.
// A request of 0 bytes returns a valid, distinct block.
void* Allocate(size_t bytes);

// Releases a block from Allocate. nullptr is ignored.
void Release(void* block);

namespace testing {

// Makes the n-th Allocate call from now fail (1 = the next call). Only that
// call fails; 0 disables injection.
void FailAllocationAt(long n);

// Makes every Allocate call from the n-th on fail, until reset with 0.
void FailAllocationsFrom(long n);

// Number of Allocate calls since the last ResetAllocationCounters.
long AllocationCalls();

// Blocks handed out and not yet released.
long LiveAllocations();

void ResetAllocationCounters();

}  // namespace testing
}  // namespace orvo

#endif  // ORVO_CORE_ALLOC_H
