// CompiledCatalog: the object record, the three read-only properties, `artifact_json` and the
// assembly of the method table from its groups. There is no constructor: calling the class raises
// TypeError, and CatalogCompiler.compile makes every instance through new_compiled_catalog.
#include "bindings/i18n/compiled_catalog.h"

#include <new>
#include <string>
#include <vector>

#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"

namespace yelmo::bindings {
namespace {

// Holds the C++ side of one Python object from birth to death. new_compiled_catalog asks the type
// for raw memory and builds the three members in place, the getters and methods reach them through
// with_compiled_catalog, and the deallocator destroys them by hand. The type itself comes from one
// shared cell, so allocation and receiver checks use the same class. A field added to the record
// needs a matching step in both the construction and the destruction.
CompiledCatalogObject* record_of(PyObject* self) { return reinterpret_cast<CompiledCatalogObject*>(self); }

void compiled_catalog_dealloc(PyObject* self) noexcept {
  // The type is read before the memory goes, because `self` can no longer be asked for it after
  // tp_free.
  PyTypeObject* type = Py_TYPE(self);
  CompiledCatalogObject* object = record_of(self);
  // tp_free releases only raw memory and runs no C++ destructor, so each member is destroyed
  // explicitly, in reverse order of declaration.
  object->runtime.~CatalogRuntime();
  object->artifact_json.~basic_string();
  object->borrow.~BorrowFlag();
  type->tp_free(self);
  // An instance of a heap type owns a reference to its type. It is dropped last, since tp_free is
  // still called through that type.
  Py_DECREF(type);
}

PyObject* schema_version_get(PyObject* self, void*) noexcept {
  return trap_object([&] {
    // The value is the constant 1, yet it goes through the same receiver check and shared borrow
    // as the other properties, so it fails in the same cases.
    return with_compiled_catalog(self, [](const CompiledCatalogObject&) -> PyResult<PyRef> { return new_u64(1); });
  });
}

PyObject* revision_get(PyObject* self, void*) noexcept {
  return trap_object([&] {
    return with_compiled_catalog(self, [](const CompiledCatalogObject& catalog) -> PyResult<PyRef> {
      return new_str(catalog.runtime.artifact.revision);
    });
  });
}

PyObject* formats_revision_get(PyObject* self, void*) noexcept {
  return trap_object([&] {
    return with_compiled_catalog(self, [](const CompiledCatalogObject& catalog) -> PyResult<PyRef> {
      return new_str(catalog.runtime.artifact.formats_revision);
    });
  });
}

// CPython takes the text before the `--` marker as the method's `__text_signature__`.
constexpr const char* kArtifactJsonDoc = "artifact_json($self)\n--\n\n";

PyObject* artifact_json(PyObject* self, PyObject*) noexcept {
  return trap_object([&] {
    return with_compiled_catalog(self, [](const CompiledCatalogObject& catalog) -> PyResult<PyRef> {
      return new_str(catalog.artifact_json);
    });
  });
}

ClassSpec describe_compiled_catalog() {
  ClassSpec spec{.name = "CompiledCatalog", .doc = "Immutable checked project catalog and runtime."};
  // tp_alloc sizes the instance from this, so it must cover the C++ members behind the object
  // header.
  spec.basicsize = sizeof(CompiledCatalogObject);
  spec.slots = {{Py_tp_dealloc, reinterpret_cast<void*>(&compiled_catalog_dealloc)}};
  // The null setter in each row is what makes the property read-only.
  spec.getset = {
      {"schema_version", &schema_version_get, nullptr, nullptr, nullptr},
      {"revision", &revision_get, nullptr, nullptr, nullptr},
      {"formats_revision", &formats_revision_get, nullptr, nullptr, nullptr},
  };
  spec.methods = {noargs_def("artifact_json", &artifact_json, kArtifactJsonDoc)};
  // Groups are appended in this order after artifact_json, which fixes the order of the method
  // table.
  for (auto group : {compiled_catalog_browser_methods, compiled_catalog_resolve_methods, compiled_catalog_format_methods}) {
    auto methods = group();
    spec.methods.insert(spec.methods.end(), methods.begin(), methods.end());
  }
  return spec;
}

TypeCell compiled_catalog_cell(describe_compiled_catalog);

}  // namespace

TypeCell& compiled_catalog_type() { return compiled_catalog_cell; }

PyResult<const CompiledCatalogObject*> compiled_catalog_of(PyObject* self) {
  auto type = compiled_catalog_cell.get();
  if (!type.ok()) return fail(std::move(type).error());
  // The check has to pass before the record is read: record_of is a bare cast and would accept any
  // object.
  if (!PyObject_TypeCheck(self, type.value())) return fail(cannot_cast(self, "CompiledCatalog"));
  return static_cast<const CompiledCatalogObject*>(record_of(self));
}

PyResult<PyRef> new_compiled_catalog(std::string artifact_json, i18n::runtime::CatalogRuntime runtime) {
  auto type = compiled_catalog_cell.get();
  if (!type.ok()) return fail(std::move(type).error());
  PyObject* self = type.value()->tp_alloc(type.value(), 0);
  // A failed allocation has already set a Python exception, which is picked up here.
  if (self == nullptr) return fail_fetch();
  CompiledCatalogObject* object = record_of(self);
  // Placement new starts each member's lifetime in the allocated memory. The object must not be
  // released before all three are built, because the deallocator destroys them unconditionally;
  // hence the PyRef takes ownership only at the end.
  new (&object->borrow) BorrowFlag();
  new (&object->artifact_json) std::string(std::move(artifact_json));
  new (&object->runtime) i18n::runtime::CatalogRuntime(std::move(runtime));
  return PyRef::steal(self);
}

}  // namespace yelmo::bindings
