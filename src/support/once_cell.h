// Lock-free lazily built values for data shared by many threads that never changes once built.
//
// OnceCell<T> holds at most one T, built on first use. Readers take one acquire load and no lock.
// Two threads that both find the cell empty may both build; the first to publish wins and the
// other's value is dropped, so building must have no side effects beyond its result.
//
// BoundedCache<T> maps texts to lazily built values in a fixed table of OnceCell-like slots: a
// find is a hash and a few acquire loads, an insert one compare-and-swap. It never grows past the
// entry limit given at construction and never evicts, so a pointer it returns stays valid for the
// cache's lifetime; once full (or when a build fails) it answers nullptr and the caller does the
// work uncached. This is what keeps a cache keyed by caller text bounded.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace yelmo::support {

template <typename T>
class OnceCell {
 public:
  OnceCell() = default;
  OnceCell(const OnceCell&) = delete;
  OnceCell& operator=(const OnceCell&) = delete;
  ~OnceCell() { delete value_.load(std::memory_order_acquire); }

  const T* get() const { return value_.load(std::memory_order_acquire); }

  // The value, built by `build()` (a std::unique_ptr<T>, null for a failure, which is not kept)
  // when the cell is empty. nullptr when the cell is empty and the build failed.
  template <typename Build>
  const T* get_or_build(Build&& build) const {
    if (const T* value = get()) return value;
    std::unique_ptr<T> built = std::forward<Build>(build)();
    if (!built) return nullptr;
    T* expected = nullptr;
    if (value_.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
      return built.release();
    }
    return expected;  // another thread published first; ours is dropped
  }

 private:
  mutable std::atomic<T*> value_{nullptr};
};

template <typename T>
class BoundedCache {
 public:
  // `max_entries` values at most, in a table of twice as many slots (rounded up to a power of two).
  explicit BoundedCache(size_t max_entries) : max_entries_(max_entries) {
    size_t slots = 2;
    while (slots < max_entries * 2) slots *= 2;
    mask_ = slots - 1;
    slots_ = std::make_unique<std::atomic<Node*>[]>(slots);
    for (size_t i = 0; i < slots; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
  }
  BoundedCache(const BoundedCache&) = delete;
  BoundedCache& operator=(const BoundedCache&) = delete;
  ~BoundedCache() {
    for (size_t i = 0; i <= mask_; ++i) delete slots_[i].load(std::memory_order_acquire);
  }

  // The value stored under `key`, built by `build()` (a std::unique_ptr<T>, null for a failure)
  // when absent. nullptr when the build failed or the cache is full.
  template <typename Build>
  const T* find_or_build(std::string_view key, Build&& build) const {
    const size_t hash = std::hash<std::string_view>{}(key);
    size_t at = hash & mask_;
    // The first empty slot of the probe sequence is where `key` would be: no slot is ever emptied.
    for (size_t probes = 0; probes <= mask_; ++probes, at = (at + 1) & mask_) {
      Node* node = slots_[at].load(std::memory_order_acquire);
      if (node == nullptr) break;
      if (node->hash == hash && node->key == key) return node->value.get();
    }
    if (count_.load(std::memory_order_relaxed) >= max_entries_) return nullptr;
    std::unique_ptr<T> built = std::forward<Build>(build)();
    if (!built) return nullptr;
    if (count_.fetch_add(1, std::memory_order_relaxed) >= max_entries_) {
      count_.fetch_sub(1, std::memory_order_relaxed);
      return nullptr;
    }
    auto fresh = std::make_unique<Node>(Node{hash, std::string(key), std::move(built)});
    for (size_t probes = 0; probes <= mask_; ++probes, at = (at + 1) & mask_) {
      Node* expected = nullptr;
      if (slots_[at].compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
        return fresh.release()->value.get();
      }
      if (expected->hash == hash && expected->key == key) {  // another thread stored it first
        count_.fetch_sub(1, std::memory_order_relaxed);
        return expected->value.get();
      }
    }
    count_.fetch_sub(1, std::memory_order_relaxed);  // unreachable: the table is never full
    return nullptr;
  }

 private:
  struct Node {
    size_t hash;
    std::string key;
    std::unique_ptr<T> value;
  };

  size_t max_entries_;
  size_t mask_ = 0;
  std::unique_ptr<std::atomic<Node*>[]> slots_;
  mutable std::atomic<size_t> count_{0};
};

}  // namespace yelmo::support
