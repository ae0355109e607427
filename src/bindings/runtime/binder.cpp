/*
 * Fills `out` with one borrowed pointer per parameter in three steps: positional arguments by
 * position, keywords by name, then a search for required parameters still unset. A null slot means
 * that no argument was given, and both the duplicate and the missing checks read it, so the steps
 * must keep this order. The fast-call and tuple forms share these steps and differ in how they
 * reach the arguments. On failure `out` may be partly filled and must not be used.
 */
#include "bindings/runtime/binder.h"

#include <string_view>
#include <vector>

#include "bindings/runtime/binder_text.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/panic.h"

namespace yelmo::bindings {
namespace {

// A name that cannot be encoded as UTF-8, such as one with a lone surrogate, becomes "?", so that
// an error text can still be built from it.
std::string_view utf8_of(PyObject* text) { return utf8_or(text, "?"); }

// Index of the parameter named by keyword `name` (a str), or -1.
Py_ssize_t find_param(const Signature& signature, PyObject* name) {
  std::string_view wanted = utf8_of(name);
  for (size_t i = 0; i < signature.params.size(); ++i) {
    if (wanted == signature.params[i].name) return static_cast<Py_ssize_t>(i);
  }
  return -1;
}

PyResult<Unit> bind_common(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                           PyObject** out) {
  size_t positional = 0;
  size_t required_positional = 0;
  for (const Param& param : signature.params) {
    // Argument i is stored in slot i, so a signature must list its keyword-only parameters after
    // all the positional ones.
    if (param.keyword_only) continue;
    ++positional;
    if (param.required) ++required_positional;
  }
  // The caller's array may hold anything on entry; a leftover pointer here would later pass for a
  // given argument.
  for (size_t i = 0; i < signature.params.size(); ++i) out[i] = nullptr;
  if (static_cast<size_t>(nargs) > positional) {
    return fail(PyExc_TypeError, too_many_positional_text(signature.display, required_positional, positional,
                                                          static_cast<size_t>(nargs)));
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  return Unit{};
}

PyResult<Unit> bind_keyword(const Signature& signature, PyObject* name, PyObject* value, PyObject** out) {
  if (!PyUnicode_Check(name)) {
    return fail(PyExc_TypeError, std::string(signature.display) + " keywords must be strings");
  }
  Py_ssize_t index = find_param(signature, name);
  if (index < 0) return fail(PyExc_TypeError, unexpected_keyword_text(signature.display, utf8_of(name)));
  // For parameters (a, b) called as f(1, a=2), the positional pass has already filled slot 0, so
  // the keyword `a` is refused here.
  if (out[index] != nullptr) {
    return fail(PyExc_TypeError, multiple_values_text(signature.display, signature.params[index].name));
  }
  out[index] = value;
  return Unit{};
}

PyResult<Unit> check_missing(const Signature& signature, PyObject** out) {
  std::vector<std::string_view> positional;
  std::vector<std::string_view> keyword;
  for (size_t i = 0; i < signature.params.size(); ++i) {
    const Param& param = signature.params[i];
    if (!param.required || out[i] != nullptr) continue;
    (param.keyword_only ? keyword : positional).push_back(param.name);
  }
  // Missing positional parameters are reported first; missing keyword-only ones appear only when
  // no positional one is absent.
  if (!positional.empty()) {
    return fail(PyExc_TypeError, missing_arguments_text(signature.display, "positional", positional));
  }
  if (!keyword.empty()) {
    return fail(PyExc_TypeError, missing_arguments_text(signature.display, "keyword", keyword));
  }
  return Unit{};
}

}  // namespace

PyResult<Unit> bind_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames, PyObject** out) {
  // The raw count may carry the vectorcall offset flag in its top bit, which would otherwise read
  // as a huge number of arguments.
  nargs = PyVectorcall_NARGS(nargs);
  if (auto r = bind_common(signature, args, nargs, out); !r.ok()) return r;
  if (kwnames != nullptr) {
    Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < count; ++i) {
      // Keyword values follow the positional ones in the same array: with nargs 2, the value of
      // the first keyword is args[2].
      if (auto r = bind_keyword(signature, PyTuple_GET_ITEM(kwnames, i), args[nargs + i], out); !r.ok()) return r;
    }
  }
  return check_missing(signature, out);
}

PyResult<Unit> bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, PyObject** out) {
  Py_ssize_t nargs = args == nullptr ? 0 : PyTuple_GET_SIZE(args);
  PyObject* const* items = args == nullptr ? nullptr : &PyTuple_GET_ITEM(args, 0);
  if (auto r = bind_common(signature, items, nargs, out); !r.ok()) return r;
  if (kwargs != nullptr) {
    // The interpreter builds this dict for the call; no other thread can see it.
    Py_ssize_t position = 0;
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &position, &name, &value)) {
      if (auto r = bind_keyword(signature, name, value, out); !r.ok()) return r;
    }
  }
  return check_missing(signature, out);
}

PyError argument_error(const char* name, PyError error) {
  // The match is exact, so a subclass of TypeError keeps its own type and text.
  if (!error.is_exactly(PyExc_TypeError)) return error;
  // The text has to be read before the next line moves the error away.
  std::string text = argument_error_text(name, error.text());
  PyRef original = std::move(error).normalized();
  PyRef wrapped = std::move(PyError::make(PyExc_TypeError, std::move(text))).normalized();
  PyObject* cause = PyException_GetCause(original.get());  // new reference or NULL
  // PyException_GetCause gave a new reference and PyException_SetCause takes it over, so it is not
  // released here.
  if (cause != nullptr) PyException_SetCause(wrapped.get(), cause);  // steals cause
  return PyError::from_raised(std::move(wrapped));
}

}  // namespace yelmo::bindings
