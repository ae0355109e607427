/*
 * Checks the remaining-stack measurement on threads of chosen sizes and on the thread that runs
 * the tests. run_on_stack starts a thread whose body records the stack left at its start and then
 * recurses until the stack is reported short. The result lives in the frame of run_on_stack, so
 * the thread must be joined before that function returns.
 */
#include "support/stack_bounds.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace {

using yelmo::support::stack_is_short;
using yelmo::support::stack_remaining;

// Recurses until the stack runs short; returns the depth reached. Each frame holds a buffer that
// escapes to the optimizer, so the recursion stays a real one and reaches the limit quickly.
__attribute__((noinline)) size_t recurse_until_short(size_t depth) {
  char frame[1024];
  frame[0] = static_cast<char>(depth);
  asm volatile("" : : "r"(frame) : "memory");
  if (stack_is_short()) return depth;
  size_t reached = recurse_until_short(depth + 1);
  // Using the buffer after the call keeps the call out of tail position, so it cannot be turned
  // into a loop that reuses one frame.
  asm volatile("" : : "r"(frame) : "memory");
  return reached;
}

struct ThreadResult {
  size_t remaining_at_start = 0;
  size_t depth = 0;
};

void* thread_body(void* raw) {
  auto* result = static_cast<ThreadResult*>(raw);
  result->remaining_at_start = stack_remaining();
  result->depth = recurse_until_short(0);
  return nullptr;
}

ThreadResult run_on_stack(size_t stack_size) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  ThreadResult result;
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, &attr, thread_body, &result), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return result;
}

TEST(StackBounds, SmallThreadStacksRunShortBeforeOverflowing) {
  for (size_t size : {size_t{128} * 1024, size_t{256} * 1024, size_t{1024} * 1024}) {
    ThreadResult result = run_on_stack(size);
    EXPECT_LE(result.remaining_at_start, size) << size;
    EXPECT_GT(result.remaining_at_start, size / 2) << size;
    EXPECT_GT(result.depth, 0u) << size;
    // Each level needs at least the 1024 bytes of its buffer, so a 128 KiB stack holds fewer than
    // 128 levels.
    EXPECT_LT(result.depth, size / 1024) << size;
  }
}

TEST(StackBounds, MainThreadHasItsBounds) {
  EXPECT_GT(stack_remaining(), yelmo::support::kStackMarginBytes);
  EXPECT_LT(stack_remaining(), SIZE_MAX);
  EXPECT_FALSE(stack_is_short());
}

}  // namespace
