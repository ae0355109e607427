// Method-definition helpers: the C API stores every entry as a PyCFunction; these do the one cast.
#pragma once

#include "bindings/runtime/python.h"

namespace yelmo::bindings {

using FastcallFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
using NoArgsFunction = PyObject* (*)(PyObject*, PyObject*);

inline PyCFunction as_cfunction(FastcallFunction function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// A METH_FASTCALL | METH_KEYWORDS definition; `doc` begins with the text signature and "\n--\n\n".
inline PyMethodDef fastcall_def(const char* name, FastcallFunction function, const char* doc) {
  return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)),
                     METH_FASTCALL | METH_KEYWORDS, doc};
}

inline PyMethodDef noargs_def(const char* name, NoArgsFunction function, const char* doc) {
  return PyMethodDef{name, function, METH_NOARGS, doc};
}

}  // namespace yelmo::bindings
