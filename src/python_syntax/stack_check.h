// StackCheck: support::stack_is_short() for a walk that asks at every node. The thread's stack
// bound is read once, when the walk starts; each question is then one compare of the frame
// address, with no thread-local lookup.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/stack_bounds.h"

namespace yelmo::python_syntax {

class StackCheck {
 public:
  StackCheck() noexcept {
    const size_t remaining = support::stack_remaining();
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // A thread of unknown shape (SIZE_MAX) is limited only by the fixed depth bounds.
    floor_ = remaining > here ? 0 : here - remaining + support::kStackMarginBytes;
  }

  // True when fewer than support::kStackMarginBytes of stack remain below the caller.
  [[gnu::always_inline]] bool is_short() const noexcept {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor_;
  }

 private:
  uintptr_t floor_;
};

}  // namespace yelmo::python_syntax
