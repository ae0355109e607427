/*
 * Converts between the two states of a PyError and the interpreter's pending exception. An error
 * made from a class and a message stays a plain pair until normalized() or restore() builds the
 * Python text for it, so making and passing one needs no new Python object. Both of those consume
 * the error, while type() and text() only read it.
 */
#include "bindings/runtime/error.h"

#include "bindings/runtime/convert.h"
#include "bindings/runtime/panic.h"

namespace yelmo::bindings {

PyError PyError::make(PyObject* type, std::string message) { return PyError(Lazy{type, std::move(message)}); }

PyError PyError::fetch() {
  PyObject* raised = PyErr_GetRaisedException();
  if (raised == nullptr) {
    return make(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  return PyError(PyRef::steal(raised));
}

PyError PyError::from_raised(PyRef exception) { return PyError(std::move(exception)); }

PyRef PyError::normalized() && {
  if (auto* raised = std::get_if<PyRef>(&state_)) return std::move(*raised);
  auto& lazy = std::get<Lazy>(state_);
  PyRef message = new_str(lazy.message);
  PyObject* exception = PyObject_CallOneArg(lazy.type, message.get());
  // A constructor that raises puts its own exception in place of the wanted one, so the caller
  // still gets an object to raise.
  if (exception == nullptr) return PyRef::steal(PyErr_GetRaisedException());
  return PyRef::steal(exception);
}

void PyError::restore() && {
  if (auto* lazy = std::get_if<Lazy>(&state_)) {
    PyRef message = new_str(lazy->message);
    PyErr_SetObject(lazy->type, message.get());
    return;
  }
  // PyErr_SetRaisedException takes over the reference, hence release() and not get().
  PyErr_SetRaisedException(std::get<PyRef>(state_).release());
}

PyObject* PyError::type() const {
  if (auto* lazy = std::get_if<Lazy>(&state_)) return lazy->type;
  return reinterpret_cast<PyObject*>(Py_TYPE(std::get<PyRef>(state_).get()));
}

std::string PyError::text() const {
  if (auto* lazy = std::get_if<Lazy>(&state_)) return lazy->message;
  PyObject* text = PyObject_Str(std::get<PyRef>(state_).get());
  if (text == nullptr) {
    PyErr_Clear();
    return "<exception str() failed>";
  }
  PyRef owned = PyRef::steal(text);
  return std::string(utf8_or(text, "<exception str() failed>"));
}

}  // namespace yelmo::bindings
