// The fault trap at the C boundary. Every entry point the interpreter calls runs its body through
// one of the trap_* helpers: a PyError result is restored as the current exception, and any C++
// exception (an InternalFault or anything else) becomes the module's panic exception, a class
// derived directly from BaseException whose argument is the fault's text. Nothing escapes.
#pragma once

#include <string>
#include <string_view>

#include "bindings/runtime/error.h"
#include "support/internal_fault.h"

namespace yelmo::bindings {

using support::InternalFault;

// The panic exception class, created on first use (borrowed, lives for the process).
PyObject* panic_type();

// Reports a fault: prints it to standard error and sets the panic exception as current.
// A fault while reporting ends the process with "uncaught panic at ffi boundary".
void raise_panic(std::string_view text) noexcept;

// New Python objects for the module's own use. Failing to make one is an internal fault with the
// text "Python API call failed", after the pending Python error is printed to standard error.
PyRef new_str(std::string_view text);
PyRef new_u64(unsigned long long value);
PyRef new_i64(long long value);
[[noreturn]] void api_call_failed();

// Counts how deeply the current thread is inside the module's entry points. A garbage-collector
// traversal marks the thread (negative count): entering the module from inside one is fatal.
class AttachGuard {
 public:
  AttachGuard();
  ~AttachGuard();
  AttachGuard(const AttachGuard&) = delete;
  AttachGuard& operator=(const AttachGuard&) = delete;
};
class TraverseGuard {
 public:
  TraverseGuard();
  ~TraverseGuard();
  TraverseGuard(const TraverseGuard&) = delete;
  TraverseGuard& operator=(const TraverseGuard&) = delete;

 private:
  int saved_;
};

namespace detail {
void report_current_exception() noexcept;
}

// Runs `body` (returning PyResult<PyRef>) and hands its object to the interpreter, or NULL with
// the exception set.
template <typename Body>
PyObject* trap_object(Body&& body) noexcept {
  AttachGuard attached;
  try {
    PyResult<PyRef> result = body();
    if (result.ok()) return std::move(result).value().release();
    std::move(result).error().restore();
  } catch (...) {
    detail::report_current_exception();
  }
  return nullptr;
}

// For slots that answer 0 on success and -1 on failure (setters, tp_clear, sq_ass_item...).
template <typename Body>
int trap_status(Body&& body) noexcept {
  AttachGuard attached;
  try {
    PyResult<Unit> result = body();
    if (result.ok()) return 0;
    std::move(result).error().restore();
  } catch (...) {
    detail::report_current_exception();
  }
  return -1;
}

// For slots that answer a size (mp_length, sq_length); -1 with an exception on failure.
template <typename Body>
Py_ssize_t trap_size(Body&& body) noexcept {
  AttachGuard attached;
  try {
    PyResult<Py_ssize_t> result = body();
    if (result.ok()) return result.value();
    std::move(result).error().restore();
  } catch (...) {
    detail::report_current_exception();
  }
  return -1;
}

// For places where no exception can be raised (deallocation): a failure goes to the
// interpreter's unraisable hook. An object is often freed while an exception is on its way out
// (a temporary whose method just raised), so that exception is set aside for the body and put
// back afterwards: it is neither reported as unraisable nor lost.
template <typename Body>
void trap_unraisable(Body&& body, PyObject* context) noexcept {
  AttachGuard attached;
  PyObject* in_flight = PyErr_GetRaisedException();
  try {
    body();
  } catch (...) {
    detail::report_current_exception();
  }
  if (PyErr_Occurred()) PyErr_WriteUnraisable(context);
  PyErr_SetRaisedException(in_flight);
}

}  // namespace yelmo::bindings
