// StackCheck: the stack floor (support::StackFloor) of the expression parser and the walks over
// its trees, with the margin they keep.
#pragma once

#include <cstddef>

#include "support/stack_bounds.h"

namespace yelmo::python_syntax {

// Stack the expression parser and the walks over its trees keep free below their checks. Less than
// support::kStackMarginBytes: once short they only unwind and build an error text; the Python
// exception is made by their caller after the stack has unwound, and an expression inside a deep
// template (whose own walks have used most of a small stack) must still parse where it fits.
inline constexpr size_t kExpressionStackMarginBytes = (support::kSanitizedBuild ? 48 : 16) * 1024;

// The floor of the expression parser and the walks over its trees, read when each starts.
struct StackCheck : support::StackFloor {
  StackCheck() noexcept : support::StackFloor(kExpressionStackMarginBytes) {}
};

}  // namespace yelmo::python_syntax
