// BorrowFlag: the atomic borrow state of a mutable Python-visible object. 0 is free, a positive
// value counts the readers holding shared access, -1 is exclusive use. Conflicts raise
// RuntimeError "Already mutably borrowed" (a reader meets a writer) or "Already borrowed" (a
// writer meets anyone). All operations are sequentially consistent.
#pragma once

#include <atomic>
#include <cstdint>

#include "bindings/runtime/error.h"

namespace yelmo::bindings {

class BorrowFlag {
 public:
  bool try_share() {
    int32_t current = state_.load();
    while (current != -1) {
      if (state_.compare_exchange_weak(current, current + 1)) return true;
    }
    return false;
  }
  void unshare() { state_.fetch_sub(1); }
  bool try_exclusive() {
    int32_t expected = 0;
    return state_.compare_exchange_strong(expected, -1);
  }
  void unexclusive() { state_.store(0); }

 private:
  std::atomic<int32_t> state_{0};
};

inline PyError already_mutably_borrowed() { return PyError::make(PyExc_RuntimeError, "Already mutably borrowed"); }
inline PyError already_borrowed() { return PyError::make(PyExc_RuntimeError, "Already borrowed"); }

// Holds shared access (Shared = true) or exclusive use for the guard's lifetime; check ok() after
// construction.
template <bool Shared>
class BorrowGuard {
 public:
  explicit BorrowGuard(BorrowFlag& flag)
      : flag_((Shared ? flag.try_share() : flag.try_exclusive()) ? &flag : nullptr) {}
  ~BorrowGuard() {
    if (flag_ == nullptr) return;
    if constexpr (Shared) {
      flag_->unshare();
    } else {
      flag_->unexclusive();
    }
  }
  BorrowGuard(BorrowGuard&& other) noexcept : flag_(other.flag_) { other.flag_ = nullptr; }
  BorrowGuard(const BorrowGuard&) = delete;
  BorrowGuard& operator=(const BorrowGuard&) = delete;
  bool ok() const { return flag_ != nullptr; }

 private:
  BorrowFlag* flag_;
};

using SharedBorrow = BorrowGuard<true>;
using ExclusiveBorrow = BorrowGuard<false>;

}  // namespace yelmo::bindings
