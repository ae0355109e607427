// The thread hash key: one per thread, the same at every call on it.
#include "support/hash_key.h"

#include <gtest/gtest.h>

#include <thread>

namespace yelmo::support {
namespace {

TEST(ThreadHashKey, StableOnAThreadAndDrawnAgainOnAnother) {
  const uint64_t here = thread_hash_key();
  EXPECT_EQ(thread_hash_key(), here);
  uint64_t there = here;
  std::thread other([&] { there = thread_hash_key(); });
  other.join();
  // Two independent 64-bit draws agree with odds of one in 2^64.
  EXPECT_NE(there, here);
}

}  // namespace
}  // namespace yelmo::support
