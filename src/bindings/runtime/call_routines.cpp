/*
 * Runs single Python operations and turns the null or negative result of a failed C API call into
 * the fetched PyError. Names, arguments and intermediate results are held in PyRef objects, so
 * early returns release them too. The attribute setters all pass through setattr_owned, and no
 * state is kept between calls.
 */
#include "bindings/runtime/call_routines.h"

#include "bindings/runtime/panic.h"

namespace yelmo::bindings {
namespace {

// PyObject_SetAttr does not steal `value`, so the reference owned here is dropped on return,
// whether or not the call succeeded.
PyResult<Unit> setattr_owned(PyObject* object, std::string_view name, PyRef value) {
  PyRef key = new_str(name);
  if (PyObject_SetAttr(object, key.get(), value.get()) < 0) return fail_fetch();
  return Unit{};
}

}  // namespace

PyResult<PyRef> py_call_method0(PyObject* object, std::string_view name) {
  PyRef method = new_str(name);
  PyObject* args[] = {object};
  // For a method call the count includes the receiver, and the offset flag permits temporary
  // changes to args[0] itself, so no spare slot is needed in front.
  PyObject* result = PyObject_VectorcallMethod(method.get(), args, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
  if (result == nullptr) return fail_fetch();
  return PyRef::steal(result);
}

PyResult<PyRef> py_set_difference(PyObject* set, PyRef other) {
  PyRef method = new_str("difference");
  PyObject* args[] = {set, other.get()};
  PyObject* result = PyObject_VectorcallMethod(method.get(), args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
  if (result == nullptr) return fail_fetch();
  return PyRef::steal(result);
}

PyResult<bool> py_objects_equal(PyObject* left, PyObject* right) {
  // There is no identity shortcut: a NaN compared with itself gives false.
  PyObject* compared = PyObject_RichCompare(left, right, Py_EQ);
  if (compared == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(compared);
  // A rich comparison may return an object other than a bool, and taking its truth can raise
  // separately, as with a numpy array of several elements.
  int truth = PyObject_IsTrue(compared);
  if (truth < 0) return fail_fetch();
  return truth != 0;
}

PyResult<Unit> py_set_diagnostic_attribute(PyObject* exception, PyRef value) {
  return setattr_owned(exception, "diagnostic", std::move(value));
}

PyResult<Unit> py_setattr_none(PyObject* object, std::string_view name) {
  return setattr_owned(object, name, PyRef::none());
}

PyResult<Unit> py_setattr_string(PyObject* object, std::string_view name, std::string value) {
  std::string text = std::move(value);  // freed when this routine returns, whatever happens
  return setattr_owned(object, name, new_str(text));
}

PyResult<Unit> py_set_add_u64(PyObject* set, uint64_t value) {
  PyRef number = new_u64(value);
  if (PySet_Add(set, number.get()) < 0) return fail_fetch();
  return Unit{};
}

PyResult<PyRef> py_getattr_mapping_proxy_type(PyObject* object) {
  PyRef name = new_str("MappingProxyType");
  PyObject* attr = PyObject_GetAttr(object, name.get());
  if (attr == nullptr) return fail_fetch();
  return PyRef::steal(attr);
}

}  // namespace yelmo::bindings
