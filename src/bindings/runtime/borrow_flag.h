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

// Shared access for the guard's lifetime; check ok() after construction.
class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowFlag& flag) : flag_(flag.try_share() ? &flag : nullptr) {}
  ~SharedBorrow() {
    if (flag_ != nullptr) flag_->unshare();
  }
  SharedBorrow(SharedBorrow&& other) noexcept : flag_(other.flag_) { other.flag_ = nullptr; }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  bool ok() const { return flag_ != nullptr; }

 private:
  BorrowFlag* flag_;
};

// Exclusive use for the guard's lifetime; check ok() after construction.
class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowFlag& flag) : flag_(flag.try_exclusive() ? &flag : nullptr) {}
  ~ExclusiveBorrow() {
    if (flag_ != nullptr) flag_->unexclusive();
  }
  ExclusiveBorrow(ExclusiveBorrow&& other) noexcept : flag_(other.flag_) { other.flag_ = nullptr; }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  bool ok() const { return flag_ != nullptr; }

 private:
  BorrowFlag* flag_;
};

}  // namespace yelmo::bindings
