// Conversions of Python arguments into plain values, with the module's fixed error texts. Each
// returns the value or a PyError (a TypeError here is wrapped by the binder to name the parameter).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/runtime/error.h"

namespace yelmo::bindings {

// The UTF-8 of a str, or `fallback` (with the error cleared) when it has none: for texts that only
// go into messages. The view lives as long as `text`.
std::string_view utf8_or(PyObject* text, std::string_view fallback);

// The qualified name of an object's type, as the conversion texts print it.
std::string type_qualname(PyObject* object);

// str (or subclass) -> UTF-8. A lone surrogate raises the interpreter's UnicodeEncodeError.
PyResult<std::string> extract_text(PyObject* value);
// As extract_text, viewing the object's own UTF-8 buffer (valid while `value` lives).
PyResult<std::string_view> extract_text_view(PyObject* value);
// int (or subclass) or __index__ -> unsigned. Negative or wider than 64 bits: the interpreter's
// OverflowError; above 32 bits for extract_u32: OverflowError "out of range integral type
// conversion attempted".
PyResult<uint64_t> extract_u64(PyObject* value);
PyResult<uint32_t> extract_u32(PyObject* value);
// Exactly bool, or a numpy scalar boolean through its __bool__.
PyResult<bool> extract_bool(PyObject* value);
// A tuple (or subclass) of exactly `length` items: nothing else is accepted.
PyResult<Unit> check_tuple_length(PyObject* value, Py_ssize_t length);
PyResult<std::pair<uint32_t, uint32_t>> extract_u32_pair(PyObject* value);
// Anything that passes PySequence_Check and is not a str: calls `each(item)` (item borrowed for the
// call, returning PyResult<Unit>) for every element in order.
template <typename Each>
PyResult<Unit> for_each_sequence_item(PyObject* value, Each&& each);
// A sequence (not a str) of str items, as UTF-8 texts in sequence order; a refusal of an item is
// that item's conversion error.
PyResult<std::vector<std::string>> extract_text_list(PyObject* value);
// A str (or subclass) of exactly one code point. A lone surrogate raises the interpreter's
// UnicodeEncodeError first; any other length is ValueError "expected a string of length 1".
PyResult<char32_t> extract_char(PyObject* value);
// The strict integer rule of parameters that take no bool: exactly bool is TypeError
// "{name} must be an integer, not bool"; any failure of the unsigned conversion becomes TypeError
// "{name} must be a non-negative integer". The texts name the parameter themselves, so the caller
// raises them without the "argument" prefix.
PyResult<uint32_t> extract_strict_int_argument(const char* name, PyObject* value);
// The refusal of a str where a sequence is wanted.
PyError str_is_not_a_sequence();
PyError cannot_cast(PyObject* value, std::string_view to_type);

// Fresh Python values from plain ones (internal fault when the interpreter cannot make them).
PyRef to_py_text(std::string_view text);
PyRef to_py_bool(bool value);

template <typename Each>
PyResult<Unit> for_each_sequence_item(PyObject* value, Each&& each) {
  if (PyUnicode_Check(value)) return fail(str_is_not_a_sequence());
  if (!PySequence_Check(value)) return fail(cannot_cast(value, "Sequence"));
  PyObject* iterator = PyObject_GetIter(value);
  if (iterator == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(iterator);
  while (PyObject* item = PyIter_Next(iterator)) {
    PyRef held = PyRef::steal(item);
    PyResult<Unit> r = each(item);
    if (!r.ok()) return r;
  }
  if (PyErr_Occurred()) return fail_fetch();
  return Unit{};
}

}  // namespace yelmo::bindings
