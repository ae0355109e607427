// The argument binder: binds the positional and keyword arguments of a call to a callable's
// parameters, with the module's fixed error texts. Every function, method and constructor of the
// module binds through here. Conversion of the bound values is left to the caller, which wraps a
// TypeError of a conversion with argument_error() so that it names the parameter.
#pragma once

#include <array>
#include <initializer_list>
#include <span>

#include "bindings/runtime/binder_text.h"
#include "bindings/runtime/error.h"

namespace yelmo::bindings {

// A callable's parameter list. `display` is the name the error texts use: "parse_template()",
// "Token.__new__()", "CompiledCatalog.format()".
struct Signature {
  const char* display;
  std::span<const Param> params;
};

// Bound values: one borrowed object per parameter, nullptr where no argument was given.
template <size_t N>
using Bound = std::array<PyObject*, N>;

// Vectorcall/fast-call form: args[0..nargs), then the values named by kwnames.
PyResult<Unit> bind_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames, PyObject** out);
// tp_new/tp_init form: a tuple and an optional dict.
PyResult<Unit> bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, PyObject** out);

// Wraps the failure of converting parameter `name`: exactly a TypeError becomes a new TypeError
// "argument '{name}': {text}" with the original's cause; any other error passes unchanged.
PyError argument_error(const char* name, PyError error);

// Converts bound value `value` of parameter `name` with `convert` (value -> PyResult<T>),
// naming the parameter in a TypeError.
template <typename Convert>
auto convert_argument(const char* name, PyObject* value, Convert&& convert) -> decltype(convert(value)) {
  auto result = convert(value);
  if (!result.ok()) return fail(argument_error(name, std::move(result).error()));
  return result;
}

}  // namespace yelmo::bindings
