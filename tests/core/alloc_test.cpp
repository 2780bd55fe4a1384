/*
 * Checks the allocation wrapper's failure injection and its count of live blocks. Both are state
 * shared by the process, so each test resets the counters before it sets up a failure.
 */
#include "core/alloc.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

TEST(AllocTest, InjectedFailureHitsExactlyTheNthCall) {
  testing::ResetAllocationCounters();
  const long live = testing::LiveAllocations();
  testing::FailAllocationAt(2);
  void* a = Allocate(8);
  void* b = Allocate(8);
  void* c = Allocate(8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  // Of the three calls the second was refused, so only a and c are live.
  EXPECT_EQ(testing::LiveAllocations(), live + 2);
  Release(a);
  Release(c);
  Release(nullptr);
  EXPECT_EQ(testing::LiveAllocations(), live);
}

TEST(AllocTest, FailuresFromNthCallLastUntilReset) {
  testing::ResetAllocationCounters();
  testing::FailAllocationsFrom(1);
  EXPECT_EQ(Allocate(1), nullptr);
  // Even a request for zero bytes is refused; after the reset it gets a real pointer.
  EXPECT_EQ(Allocate(0), nullptr);
  testing::ResetAllocationCounters();
  void* a = Allocate(0);
  EXPECT_NE(a, nullptr);
  Release(a);
}

}  // namespace
}  // namespace orvo
