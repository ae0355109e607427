// Module assembly: fills the fresh `yelmo_core._native` module with its seven submodules and
// their contents. The only place where the Python surface is put together.
#pragma once

#include <string_view>

#include "bindings/runtime/error.h"

namespace yelmo::bindings {

// Runs once per successful import, on the module PyInit__native just created.
PyResult<Unit> build_native_module(PyObject* module);

// The one way a name enters a module: appended to its __all__ (created on first use), then set.
PyResult<Unit> module_add(PyObject* module, std::string_view name, PyObject* value);

}  // namespace yelmo::bindings
