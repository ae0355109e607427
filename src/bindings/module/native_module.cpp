// The module's single exported entry. Single-phase initialisation: the module is built once per
// process, handed out again on every later import, and refused to any interpreter other than the
// first one that imported it.
#include <atomic>

#include "bindings/module/assembly.h"
#include "bindings/runtime/once_cell.h"
#include "bindings/runtime/panic.h"
#include "support/icu_reserve.h"

namespace yelmo::bindings {
namespace {

constexpr const char* kModuleDoc =
    "The native core of yelmo_core: the one Python interface that brings the core's components\n"
    "together, each exposed as a submodule (template_parser, template_formatter, html_transform,\n"
    "ownership, client_graph, i18n, safe_eval).\n"
    "\n"
    "The import name of this module must match the module name configured for the Python package\n"
    "(yelmo_core._native).";

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_native", kModuleDoc, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

std::atomic<int64_t> first_interpreter{-1};
OnceCell<PyObject*> module_cell;  // one strong reference, never released

PyResult<PyObject*> create_module() {
  support::install_icu_allocator();  // before anything of the module reaches the locale-data library
  PyObject* module = PyModule_Create2(&module_def, 1013);
  if (module == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(module);
  if (PyUnstable_Module_SetGIL(module, Py_MOD_GIL_USED) < 0) return fail_fetch();
  if (auto built = build_native_module(module); !built.ok()) return fail(std::move(built).error());
  return owned.release();
}

PyResult<PyRef> init() {
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) return fail_fetch();
  int64_t expected = -1;
  if (!first_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    return fail(PyExc_ImportError,
                "yelmo_core._native does not yet support sub-interpreters: it can be imported only in the "
                "interpreter that first imported it");
  }
  if (PyObject* const* module = module_cell.peek()) return PyRef::borrow(*module);
  auto module = module_cell.get_or_try_init(create_module);
  if (!module.ok()) return fail(std::move(module).error());
  return PyRef::borrow(*module.value());
}

}  // namespace
}  // namespace yelmo::bindings

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__native() {
  return yelmo::bindings::trap_object(yelmo::bindings::init);
}
