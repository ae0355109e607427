// OnceCell<T>: a process-wide value created at most once, by a fallible initialiser. Threads that
// find another thread initialising wait on a PyMutex, which detaches them from the interpreter
// while they wait (so the GIL is released). A failed initialisation leaves the cell empty and a
// later call tries again. Values are never destroyed: cells live for the process.
#pragma once

#include <atomic>
#include <optional>

#include "bindings/runtime/error.h"

namespace yelmo::bindings {

class PyMutexGuard {
 public:
  explicit PyMutexGuard(PyMutex& mutex) : mutex_(mutex) { PyMutex_Lock(&mutex_); }
  ~PyMutexGuard() { PyMutex_Unlock(&mutex_); }
  PyMutexGuard(const PyMutexGuard&) = delete;
  PyMutexGuard& operator=(const PyMutexGuard&) = delete;

 private:
  PyMutex& mutex_;
};

template <typename T>
class OnceCell {
 public:
  // The value once set, else nullptr. Lock-free.
  const T* peek() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

  // Returns the value, running `init` (a callable returning PyResult<T>) if the cell is empty.
  // `init` runs attached to the interpreter, with this cell's lock held: it must not ask for
  // this same cell.
  template <typename Init>
  PyResult<const T*> get_or_try_init(Init&& init) {
    if (const T* value = peek()) return value;
    PyMutexGuard guard(mutex_);  // guards value_ while it is being set
    if (const T* value = peek()) return value;
    auto result = init();
    if (!result.ok()) return fail(std::move(result).error());
    value_.emplace(std::move(result).value());
    ready_.store(true, std::memory_order_release);
    return &*value_;
  }

 private:
  std::atomic<bool> ready_{false};
  PyMutex mutex_{};
  std::optional<T> value_;
};

}  // namespace yelmo::bindings
