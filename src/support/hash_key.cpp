#include "support/hash_key.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

namespace yelmo::support {
namespace {

uint64_t draw_key() {
  uint64_t key = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&key);
  size_t filled = 0;
  while (filled < sizeof key) {
    const ssize_t got = getrandom(bytes + filled, sizeof key - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled == sizeof key) return key;
  const uint64_t clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint64_t here = reinterpret_cast<uintptr_t>(&key);
  return (clock ^ (here << 17) ^ key) * 0x9E3779B97F4A7C15ull;
}

}  // namespace

uint64_t thread_hash_key() {
  thread_local const uint64_t key = draw_key();
  return key;
}

}  // namespace yelmo::support
