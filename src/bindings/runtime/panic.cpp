/*
 * Turns C++ exceptions into pending Python exceptions and creates the class they are raised as on
 * first need. The trap helpers call report_current_exception from their handlers, which goes
 * through raise_panic to panic_type; an InternalFault thrown by the object makers inside a trapped
 * body takes the same path. Per-thread state tracks the nesting of entry points and whether a
 * fault is being reported.
 */
#include "bindings/runtime/panic.h"

#include <cstdio>
#include <exception>

#include "bindings/runtime/once_cell.h"

namespace yelmo::bindings {
namespace {

constexpr const char* kPanicName = "yelmo_core._native.InternalFault";
constexpr const char* kPanicDoc =
    "An internal fault of the native core. It derives from BaseException so that ordinary\n"
    "`except Exception` handlers do not swallow a broken invariant.";

OnceCell<PyObject*> panic_cell;
thread_local int attach_count = 0;
thread_local bool reporting = false;

}  // namespace

PyObject* panic_type() {
  auto cell = panic_cell.get_or_try_init([]() -> PyResult<PyObject*> {
    PyObject* type = PyErr_NewExceptionWithDoc(kPanicName, kPanicDoc, PyExc_BaseException, nullptr);
    if (type == nullptr) return fail_fetch();
    return type;
  });
  if (!cell.ok()) {
    // Without the panic class there is nothing better to raise than the creation error itself.
    std::move(cell).error().restore();
    return nullptr;
  }
  return *cell.value();
}

void raise_panic(std::string_view text) noexcept {
  // A second fault while this thread is still reporting the first would recurse, so the process
  // ends instead.
  if (reporting) {
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::abort();
  }
  reporting = true;
  try {
    std::fprintf(stderr, "yelmo_core._native: internal fault: %.*s\n", static_cast<int>(text.size()),
                 text.data());
    // On nullptr, panic_type() has left its creation error pending, and that is what the caller
    // sees.
    PyObject* type = panic_type();
    if (type != nullptr) {
      PyRef message = new_str(text);
      PyErr_SetObject(type, message.get());
    }
  } catch (...) {
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::abort();
  }
  reporting = false;
}

namespace detail {
void report_current_exception() noexcept {
  try {
    // Rethrows the exception being handled to sort it by type, so this must run inside a catch
    // block: a bare throw with no active exception terminates.
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& fault) {
    raise_panic(fault.what());
  } catch (...) {
    raise_panic("unknown C++ exception");
  }
}
}  // namespace detail

[[noreturn]] void api_call_failed() {
  if (PyErr_Occurred()) PyErr_Print();
  throw InternalFault("Python API call failed");
}

PyRef new_str(std::string_view text) {
  PyObject* object = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (object == nullptr) api_call_failed();
  return PyRef::steal(object);
}

PyRef new_u64(unsigned long long value) {
  PyObject* object = PyLong_FromUnsignedLongLong(value);
  if (object == nullptr) api_call_failed();
  return PyRef::steal(object);
}

PyRef new_i64(long long value) {
  PyObject* object = PyLong_FromLongLong(value);
  if (object == nullptr) api_call_failed();
  return PyRef::steal(object);
}

AttachGuard::AttachGuard() {
  if (attach_count < 0) Py_FatalError("yelmo_core._native entered during a garbage-collector traversal");
  ++attach_count;
}
AttachGuard::~AttachGuard() { --attach_count; }

// For a thread two entry points deep, the count goes from 2 to -1 and back to 2 when the guard
// ends.
TraverseGuard::TraverseGuard() : saved_(attach_count) { attach_count = -1; }
TraverseGuard::~TraverseGuard() { attach_count = saved_; }

}  // namespace yelmo::bindings
