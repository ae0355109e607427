// RecursionGuard: one nesting level of a recursive walk that runs with the interpreter (a
// representation, a conversion of nested Python values). Entering fails, with RecursionError set
// as the current exception, when the thread's stack is running short by the module's own margin
// or by the interpreter's recursion check; the walk then unwinds and reports the pending error.
#pragma once

#include "bindings/runtime/python.h"
#include "support/stack_bounds.h"

namespace yelmo::bindings {

class RecursionGuard {
 public:
  // `where` completes the message, as for Py_EnterRecursiveCall (" while getting the repr of an
  // object").
  explicit RecursionGuard(const char* where) {
    if (support::stack_is_short()) {
      PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
      return;
    }
    entered_ = Py_EnterRecursiveCall(where) == 0;
  }
  ~RecursionGuard() {
    if (entered_) Py_LeaveRecursiveCall();
  }
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;

  bool entered() const { return entered_; }

 private:
  bool entered_ = false;
};

}  // namespace yelmo::bindings
