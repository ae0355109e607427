// Per-object critical sections (a no-op lock with the GIL, a real one without it), and iteration
// of a caller's dict inside one. A dict that changes while it is iterated (a conversion called back
// into Python and mutated it) is an internal fault: "dictionary changed size during iteration" or
// "dictionary keys changed during iteration".
#pragma once

#include "bindings/runtime/error.h"
#include "bindings/runtime/panic.h"

namespace yelmo::bindings {

class CriticalSection {
 public:
  explicit CriticalSection(PyObject* object) { PyCriticalSection_Begin(&section_, object); }
  ~CriticalSection() { PyCriticalSection_End(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

 private:
  PyCriticalSection section_;
};

// Calls `each(key, value)` (both borrowed, returning PyResult<Unit>) for each item of `dict` in
// insertion order, inside the dict's critical section.
template <typename Each>
PyResult<Unit> for_each_dict_item(PyObject* dict, Each&& each) {
  CriticalSection section(dict);
  const Py_ssize_t initial = PyDict_GET_SIZE(dict);
  Py_ssize_t remaining = initial;
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &position, &key, &value)) {
    if (remaining == 0) throw InternalFault("dictionary keys changed during iteration");
    --remaining;
    PyRef held_key = PyRef::borrow(key);
    PyRef held_value = PyRef::borrow(value);
    PyResult<Unit> r = each(key, value);
    if (!r.ok()) return r;
    if (PyDict_GET_SIZE(dict) != initial) throw InternalFault("dictionary changed size during iteration");
  }
  if (remaining != 0) throw InternalFault("dictionary keys changed during iteration");
  return Unit{};
}

}  // namespace yelmo::bindings
