// Stand-ins for the parts of the surface whose subsystem is not built yet. They carry the real
// name, text signature and docstring, bind their arguments by that signature (so a call with bad
// arguments gets the binder's usual TypeError), and then raise NotImplementedError naming
// themselves. Each subsystem removes its own when it lands.
#pragma once

#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"

namespace yelmo::bindings {

// Binds against the text signature at the start of `doc`, then refuses.
PyObject* placeholder_call(const char* doc, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept;
// tp_new of a placeholder class: binds by the class's text signature, then refuses.
PyObject* placeholder_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;
PyObject* raise_not_built(const char* name) noexcept;

}  // namespace yelmo::bindings

// Defines `PyMethodDef NAME##_def`, a fast-call placeholder function with docstring DOC.
#define YELMO_PLACEHOLDER_FUNCTION(NAME, DOC)                                                              \
  static PyObject* NAME##_placeholder(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
    return ::yelmo::bindings::placeholder_call(DOC, args, nargs, kwnames);                                 \
  }                                                                                                         \
  PyMethodDef NAME##_def = ::yelmo::bindings::fastcall_def(#NAME, &NAME##_placeholder, DOC)
