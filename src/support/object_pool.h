// A small lock-free pool of copies of an object that is not safe to use from two threads at once
// (a date formatter keeps its calendar fields while it formats). A thread takes a copy for the
// length of one use and gives it back; when every slot is empty it makes a fresh copy, and when
// every slot is full on return the copy is dropped. So the pool never holds more than kSlots
// copies, no copy is ever used by two threads at once, and no thread waits for another.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace yelmo::support {

template <typename T, size_t kSlots = 8>
class ObjectPool {
 public:
  ObjectPool() {
    for (auto& slot : slots_) slot.store(nullptr, std::memory_order_relaxed);
  }
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;
  ~ObjectPool() {
    for (auto& slot : slots_) delete slot.load(std::memory_order_acquire);
  }

  // A copy for the caller's exclusive use: a pooled one, or `make()` (a std::unique_ptr<T>; null
  // for a failure) when none is free.
  template <typename Make>
  std::unique_ptr<T> take(Make&& make) const {
    for (auto& slot : slots_) {
      if (slot.load(std::memory_order_relaxed) == nullptr) continue;
      if (T* held = slot.exchange(nullptr, std::memory_order_acq_rel)) return std::unique_ptr<T>(held);
    }
    return std::forward<Make>(make)();
  }

  // Returns a copy taken with take(); it is dropped when the pool is full.
  void give_back(std::unique_ptr<T> object) const {
    if (!object) return;
    for (auto& slot : slots_) {
      T* expected = nullptr;
      if (slot.compare_exchange_strong(expected, object.get(), std::memory_order_acq_rel, std::memory_order_relaxed)) {
        object.release();
        return;
      }
    }
  }

 private:
  mutable std::array<std::atomic<T*>, kSlots> slots_;
};

}  // namespace yelmo::support
