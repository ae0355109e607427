/*
 * Makes row objects through a caller-supplied factory and converts index and tuple arguments for
 * the ownership bindings. A caller sizes a FieldBuffer, fills it with borrowed pointers and passes
 * it on for one call. The conversions run through convert_argument, so a plain TypeError gains the
 * parameter's name while an OverflowError passes unchanged.
 */
#include "bindings/ownership/row_objects.h"

#include <limits>

namespace yelmo::bindings::ownership {

FieldBuffer::FieldBuffer(size_t count) : data_(inline_), count_(count) {
  // The extra slot is the free one before fields(): 16 fields still fit the 17 inline slots, 17
  // fields need 18 on the heap.
  if (count > kInline) data_ = new PyObject*[count + 1];
}

FieldBuffer::~FieldBuffer() {
  if (data_ != inline_) delete[] data_;
}

PyResult<PyRef> ownership_make_row_object(PyObject* factory, FieldBuffer& fields, PyObject* tuple_constructor) {
  PyObject* result = nullptr;
  if (tuple_constructor != nullptr) {
    const auto count = static_cast<Py_ssize_t>(fields.size());
    PyObject* tuple = PyTuple_New(count);
    if (tuple == nullptr) return fail_fetch();
    PyRef owned = PyRef::steal(tuple);
    // PyTuple_SET_ITEM steals a reference while the buffer only borrows, so each field needs a new
    // one.
    for (Py_ssize_t i = 0; i < count; ++i) PyTuple_SET_ITEM(tuple, i, Py_NewRef(fields.fields()[i]));
    PyObject* args[] = {nullptr, factory, tuple};
    result = PyObject_Vectorcall(tuple_constructor, args + 1, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
  } else {
    // The offset flag lets the callee overwrite fields()[-1] during the call, which is the
    // buffer's slot 0.
    result = PyObject_Vectorcall(factory, fields.fields(), fields.size() | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
  }
  if (result == nullptr) return fail_fetch();
  return PyRef::steal(result);
}

PyResult<size_t> extract_unsigned_index(const char* name, PyObject* value) {
  auto converted = convert_argument(name, value, extract_u64);
  if (!converted.ok()) return fail(std::move(converted).error());
  if (converted.value() > std::numeric_limits<size_t>::max()) {
    return fail(PyExc_OverflowError, "out of range integral type conversion attempted");
  }
  return static_cast<size_t>(converted.value());
}

PyResult<Py_ssize_t> extract_signed_index(const char* name, PyObject* value) {
  return convert_argument(name, value, [](PyObject* object) -> PyResult<Py_ssize_t> {
    PyObject* index = PyNumber_Index(object);
    if (index == nullptr) return fail_fetch();
    PyRef owned = PyRef::steal(index);
    Py_ssize_t result = PyLong_AsSsize_t(index);
    // -1 is also a valid index, so only a pending exception marks failure.
    if (result == -1 && PyErr_Occurred()) return fail_fetch();
    return result;
  });
}

PyResult<Unit> require_tuple(PyObject* value) {
  if (!PyTuple_Check(value)) return fail(cannot_cast(value, "tuple"));
  return Unit{};
}

PyResult<Unit> require_tuple_argument(const char* name, PyObject* value) {
  return convert_argument(name, value, require_tuple);
}

void report_unraisable(PyError error, PyObject* context) {
  std::move(error).restore();
  PyErr_WriteUnraisable(context);
}

}  // namespace yelmo::bindings::ownership
