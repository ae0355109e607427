/*
 * Draws one 64-bit key per thread and hashes text under it, eight bytes at a time. The key comes
 * from getrandom, or from a mix of clock and stack address when that fails. The caller passes it
 * to the hash, which keeps no state, so hashes made under different keys do not compare.
 */
#include "support/hash_key.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace yelmo::support {
namespace {

uint64_t draw_key() {
  uint64_t key = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&key);
  size_t filled = 0;
  while (filled < sizeof key) {
    // A signal may interrupt the call and a read may be short, so the loop resumes at the first
    // unfilled byte.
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

uint64_t load8(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

uint64_t thread_hash_key() {
  thread_local const uint64_t key = draw_key();
  return key;
}

size_t keyed_text_hash(std::string_view text, uint64_t key) noexcept {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const size_t size = text.size();
  // The length is in the seed because short tails are zero-padded: "a" and "a\0" give the same
  // word.
  uint64_t hash = key ^ ((size + 1) * kMultiplier);
  auto mix = [&](uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  };
  size_t i = 0;
  for (; i + 8 <= size; i += 8) mix(load8(text.data() + i));
  if (i < size) {
    if (size >= 8) {
      mix(load8(text.data() + size - 8));  // the last eight bytes, overlapping the words before
    } else {
      uint64_t tail = 0;
      for (size_t k = 0; k < size; ++k) tail |= uint64_t{static_cast<unsigned char>(text[k])} << (8 * k);
      mix(tail);
    }
  }
  return static_cast<size_t>(hash ^ (hash >> 32));
}

}  // namespace yelmo::support
