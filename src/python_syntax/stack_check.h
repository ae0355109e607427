// StackCheck: support::stack_is_short() for a walk that asks at every node. The thread's stack
// bound is read once, when the walk starts; each question is then one compare of the frame
// address, with no thread-local lookup.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/stack_bounds.h"

namespace yelmo::python_syntax {

// Stack the expression parser and the walks over its trees keep free below their checks. Less than
// support::kStackMarginBytes: once short they only unwind and build an error text; the Python
// exception is made by their caller after the stack has unwound, and an expression inside a deep
// template (whose own walks have used most of a small stack) must still parse where it fits.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kExpressionStackMarginBytes = 48 * 1024;
#else
inline constexpr size_t kExpressionStackMarginBytes = 16 * 1024;
#endif

class StackCheck {
 public:
  StackCheck() noexcept {
    const size_t remaining = support::stack_remaining();
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // A thread of unknown shape (SIZE_MAX) is limited only by the fixed depth bounds.
    floor_ = remaining > here ? 0 : here - remaining + kExpressionStackMarginBytes;
  }

  // True when fewer than kExpressionStackMarginBytes of stack remain below the caller.
  [[gnu::always_inline]] bool is_short() const noexcept {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor_;
  }

 private:
  uintptr_t floor_;
};

}  // namespace yelmo::python_syntax
