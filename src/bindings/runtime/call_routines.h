// Small Python-level operations shared by the bindings: call a method, take a set difference,
// compare, set an attribute, add an integer to a set. Each runs attached to the interpreter and
// returns its result or the PyError of the failed operation; temporaries (and consumed arguments)
// are released on every path. Failing to make a name string is the internal fault
// "Python API call failed".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bindings/runtime/error.h"

namespace yelmo::bindings {

// object.name()
PyResult<PyRef> py_call_method0(PyObject* object, std::string_view name);
// set.difference(other); `other` is consumed.
PyResult<PyRef> py_set_difference(PyObject* set, PyRef other);
// bool(left == right)
PyResult<bool> py_objects_equal(PyObject* left, PyObject* right);
// setattr(exception, "diagnostic", value); `value` is consumed.
PyResult<Unit> py_set_diagnostic_attribute(PyObject* exception, PyRef value);
// setattr(object, name, None)
PyResult<Unit> py_setattr_none(PyObject* object, std::string_view name);
// setattr(object, name, str(value)); `value` is consumed.
PyResult<Unit> py_setattr_string(PyObject* object, std::string_view name, std::string value);
// set.add(int(value))
PyResult<Unit> py_set_add_u64(PyObject* set, uint64_t value);
// getattr(object, "MappingProxyType")
PyResult<PyRef> py_getattr_mapping_proxy_type(PyObject* object);

}  // namespace yelmo::bindings
