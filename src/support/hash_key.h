// A random key for hash tables whose keys come from caller input. Each thread draws its own once
// from the operating system's random source; a table keyed with it cannot be steered by texts
// chosen to fall into one bucket, since the key that decides the buckets is not known outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace yelmo::support {

// The calling thread's key: drawn on its first call, the same for the rest of the thread's life.
// Never fails: should the random source be unavailable, the key is mixed from the thread's stack
// address and the clock instead.
uint64_t thread_hash_key();

// The hash of `text` under `key` (a key from thread_hash_key), for tables keyed by caller text.
size_t keyed_text_hash(std::string_view text, uint64_t key) noexcept;

}  // namespace yelmo::support
