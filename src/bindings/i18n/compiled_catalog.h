// The CompiledCatalog class of the `i18n` submodule: one compiled, verified project catalog and
// its runtime. Instances are made only by CatalogCompiler.compile; nothing changes one afterwards,
// so every call takes a shared borrow and calls from several threads run side by side.
//
// The method table is assembled from three groups, each kept in its own file: the browser
// artifacts (compiled_catalog_browser.cpp), message resolution (compiled_catalog_resolve.cpp) and
// formatting and input parsing by profile (compiled_catalog_format.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bindings/runtime/binder.h"
#include "bindings/runtime/borrow_flag.h"
#include "bindings/runtime/error.h"
#include "bindings/runtime/pyref.h"
#include "bindings/runtime/type_cell.h"
#include "i18n/runtime/catalog_runtime.h"
#include "support/icu_reserve.h"

namespace yelmo::bindings {

struct CompiledCatalogObject {
  PyObject_HEAD
  BorrowFlag borrow;  // shared by every call; never taken exclusively
  std::string artifact_json;  // the compile result exactly as the compiler wrote it
  i18n::runtime::CatalogRuntime runtime;
};

TypeCell& compiled_catalog_type();

// A new CompiledCatalog holding the artifact text and the runtime state loaded from it.
PyResult<PyRef> new_compiled_catalog(std::string artifact_json, i18n::runtime::CatalogRuntime runtime);

// Checks that `self` is a CompiledCatalog (or a subclass) and runs `body(const
// CompiledCatalogObject&)` under a shared borrow of it, with a reserve for the locale-data library
// held (its formatting, parsing and plural rules are what the methods run on).
PyResult<const CompiledCatalogObject*> compiled_catalog_of(PyObject* self);

template <typename Body>
PyResult<PyRef> with_compiled_catalog(PyObject* self, Body&& body) {
  auto object = compiled_catalog_of(self);
  if (!object.ok()) return fail(std::move(object).error());
  auto* record = const_cast<CompiledCatalogObject*>(object.value());
  SharedBorrow borrow(record->borrow);
  if (!borrow.ok()) return fail(already_mutably_borrowed());
  support::hold_icu_reserve();
  return body(static_cast<const CompiledCatalogObject&>(*record));
}

// The method groups, each in table order.
std::vector<PyMethodDef> compiled_catalog_browser_methods();  // browser_artifact_json, browser_parser_artifact_json
std::vector<PyMethodDef> compiled_catalog_resolve_methods();  // format, resolve_json, _resolve, resolve_rich_json
std::vector<PyMethodDef> compiled_catalog_format_methods();   // format_number ... format_unit

}  // namespace yelmo::bindings
