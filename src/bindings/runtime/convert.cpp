/*
 * Converts Python objects to C++ values, giving either the value or a PyError. The narrower
 * conversions build on the wider ones: extract_u32 limits the result of extract_u64, and the pair
 * and strict integer forms build on extract_u32. Error texts leave out the parameter's name, which
 * argument_error can add, except in extract_strict_int_argument, which is given the name and
 * writes it itself.
 */
#include "bindings/runtime/convert.h"

#include "bindings/runtime/binder_text.h"
#include "bindings/runtime/panic.h"

namespace yelmo::bindings {

std::string_view utf8_or(PyObject* text, std::string_view fallback) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (utf8 == nullptr) {
    // Failure here must leave no exception pending, since the fallback is returned as an ordinary
    // result.
    PyErr_Clear();
    return fallback;
  }
  return std::string_view(utf8, static_cast<size_t>(size));
}

std::string type_qualname(PyObject* object) {
  PyObject* name = PyType_GetQualName(Py_TYPE(object));
  if (name == nullptr) {
    PyErr_Clear();
    return Py_TYPE(object)->tp_name;
  }
  PyRef owned = PyRef::steal(name);
  // The characters belong to `name`, which is released on return, so they are copied into a string
  // first.
  return std::string(utf8_or(name, Py_TYPE(object)->tp_name));
}

PyError cannot_cast(PyObject* value, std::string_view to_type) {
  return PyError::make(PyExc_TypeError, cannot_cast_text(type_qualname(value), to_type));
}

PyError str_is_not_a_sequence() {
  return PyError::make(PyExc_TypeError, "a 'str' cannot be taken as a list: pass a list or tuple of items");
}

// The view points into the UTF-8 form cached inside the str object, so it is valid only while
// `value` is alive; extract_text makes a copy that outlives it. A str with a lone surrogate fails
// with the encoding error.
PyResult<std::string_view> extract_text_view(PyObject* value) {
  if (!PyUnicode_Check(value)) return fail(cannot_cast(value, "str"));
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) return fail_fetch();
  return std::string_view(utf8, static_cast<size_t>(size));
}

PyResult<std::string> extract_text(PyObject* value) {
  auto view = extract_text_view(value);
  if (!view.ok()) return fail(std::move(view).error());
  return std::string(view.value());
}

PyResult<uint64_t> extract_u64(PyObject* value) {
  // This accepts an int, a bool or any object with `__index__`, and refuses a float with a
  // TypeError. Negative numbers and those above 2^64 - 1 fail in the conversion below with an
  // OverflowError.
  PyObject* index = PyNumber_Index(value);
  if (index == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(index);
  unsigned long long result = PyLong_AsUnsignedLongLong(index);
  // The largest 64-bit value equals the error marker, so it counts as a failure only when an
  // exception is pending.
  if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return fail_fetch();
  return static_cast<uint64_t>(result);
}

PyResult<uint32_t> extract_u32(PyObject* value) {
  auto wide = extract_u64(value);
  if (!wide.ok()) return fail(std::move(wide).error());
  // 4294967295 is accepted and 4294967296 is the first value refused; without this test the cast
  // would turn the latter into 0.
  if (wide.value() > UINT32_MAX) return fail(PyExc_OverflowError, "out of range integral type conversion attempted");
  return static_cast<uint32_t>(wide.value());
}

namespace {
// numpy's scalar booleans: a type named `bool_` (or `bool`, numpy 2) whose `__module__` is
// "numpy". Read from the type's own attributes, so the check works whatever tp_name says.
bool is_numpy_bool(PyObject* value) {
  PyTypeObject* type = Py_TYPE(value);
  PyObject* module = PyType_GetModuleName(type);
  if (module == nullptr) {
    PyErr_Clear();
    return false;
  }
  PyRef owned_module = PyRef::steal(module);
  if (!PyUnicode_Check(module) || PyUnicode_CompareWithASCIIString(module, "numpy") != 0) return false;
  PyObject* name = PyType_GetName(type);
  if (name == nullptr) {
    PyErr_Clear();
    return false;
  }
  PyRef owned_name = PyRef::steal(name);
  return PyUnicode_Check(name) && (PyUnicode_CompareWithASCIIString(name, "bool_") == 0 ||
                                   PyUnicode_CompareWithASCIIString(name, "bool") == 0);
}
}  // namespace

PyResult<bool> extract_bool(PyObject* value) {
  // The two bool objects are singletons, so identity is enough. The ints 0 and 1 are different
  // objects and are refused below.
  if (value == Py_True) return true;
  if (value == Py_False) return false;
  if (!is_numpy_bool(value)) return fail(cannot_cast(value, "bool"));
  PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
  if (number == nullptr || number->nb_bool == nullptr) {
    return fail(PyExc_TypeError, "object of type '" + type_qualname(value) + "' does not define a '__bool__' conversion");
  }
  // The slot is called directly and returns -1 with an exception set on failure.
  int truth = number->nb_bool(value);
  if (truth < 0) return fail_fetch();
  return truth != 0;
}

PyResult<Unit> check_tuple_length(PyObject* value, Py_ssize_t length) {
  // Subclasses of tuple pass too. The check has to precede PyTuple_GET_SIZE, which expects a
  // tuple.
  if (!PyTuple_Check(value)) return fail(cannot_cast(value, "tuple"));
  Py_ssize_t got = PyTuple_GET_SIZE(value);
  if (got != length) {
    return fail(PyExc_TypeError, tuple_length_text(static_cast<size_t>(length), static_cast<size_t>(got)));
  }
  return Unit{};
}

PyResult<std::pair<uint32_t, uint32_t>> extract_u32_pair(PyObject* value) {
  // PyTuple_GET_ITEM does no bounds check, so the length must be known to be 2 before items 0 and
  // 1 are read.
  if (auto r = check_tuple_length(value, 2); !r.ok()) return fail(std::move(r).error());
  auto first = extract_u32(PyTuple_GET_ITEM(value, 0));
  if (!first.ok()) return fail(std::move(first).error());
  auto second = extract_u32(PyTuple_GET_ITEM(value, 1));
  if (!second.ok()) return fail(std::move(second).error());
  return std::pair{first.value(), second.value()};
}

PyResult<char32_t> extract_char(PyObject* value) {
  auto text = extract_text_view(value);
  if (!text.ok()) return fail(std::move(text).error());
  // The length counts code points, not UTF-8 bytes, so an emoji of one code point and four bytes
  // is accepted, while a letter followed by a separate combining accent has length 2 and is
  // refused.
  if (PyUnicode_GET_LENGTH(value) != 1) return fail(PyExc_ValueError, "expected a string of length 1");
  return static_cast<char32_t>(PyUnicode_READ_CHAR(value, 0));
}

PyResult<std::vector<std::string>> extract_text_list(PyObject* value) {
  std::vector<std::string> texts;
  // Each item is copied into its own string. The result is all or nothing: when an item fails, the
  // texts gathered so far are dropped and the error is returned.
  auto r = for_each_sequence_item(value, [&](PyObject* item) -> PyResult<Unit> {
    auto text = extract_text(item);
    if (!text.ok()) return fail(std::move(text).error());
    texts.push_back(std::move(text).value());
    return Unit{};
  });
  if (!r.ok()) return fail(std::move(r).error());
  return texts;
}

PyResult<uint32_t> extract_strict_int_argument(const char* name, PyObject* value) {
  // bool is a subclass of int and would convert to 0 or 1, so it has to be turned away before
  // extract_u32.
  if (Py_IS_TYPE(value, &PyBool_Type)) return fail(PyExc_TypeError, std::string(name) + " must be an integer, not bool");
  auto number = extract_u32(value);
  // Whatever the conversion raised is replaced by this TypeError, so -1, which overflows in
  // extract_u64, and "x", which has no `__index__`, give the same text.
  if (!number.ok()) return fail(PyExc_TypeError, std::string(name) + " must be a non-negative integer");
  return number.value();
}

PyRef to_py_text(std::string_view text) { return new_str(text); }
PyRef to_py_bool(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }

}  // namespace yelmo::bindings
