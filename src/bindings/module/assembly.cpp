/*
 * Builds the Python surface of the native module from the surface lists and the template parser's
 * constant tables. build_native_module creates each submodule, attaches it to the parent and has
 * add_items turn its list into functions, classes and exceptions. Every name goes through
 * module_add, which records it in __all__ before setting it, so the order of calls is the order of
 * __all__. The first failure ends the build and is returned, and names added before it are not
 * taken back. New CPython references are put into a PyRef as soon as they are known to be valid,
 * so early returns release them.
 */
#include "bindings/module/assembly.h"

#include "bindings/module/surface.h"
#include "bindings/runtime/call_routines.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/panic.h"
#include "template_parser/tag_names.h"

namespace yelmo::bindings {
namespace {

template <typename Names>
PyResult<PyRef> frozenset_of(const Names& names) {
  PyObject* set = PyFrozenSet_New(nullptr);
  if (set == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(set);
  for (std::string_view name : names) {
    PyRef text = new_str(name);
    // CPython allows adding to a frozenset only while it is new and no other code has seen it, so
    // the set must be filled before it is returned. A repeated name is kept once.
    if (PySet_Add(set, text.get()) < 0) return fail_fetch();
  }
  return owned;
}

PyResult<Unit> add_frozenset(PyObject* module, std::string_view name, const auto& names) {
  auto set = frozenset_of(names);
  if (!set.ok()) return fail(std::move(set).error());
  return module_add(module, name, set.value().get());
}

// Maps each tag to a frozenset of its attribute names and publishes the map as a read-only view.
PyResult<Unit> add_structural_tag_attribute_names(PyObject* module) {
  PyObject* dict = PyDict_New();
  if (dict == nullptr) return fail_fetch();
  PyRef owned_dict = PyRef::steal(dict);
  for (const auto& row : template_parser::kStructuralTagAttributeNames) {
    auto set = frozenset_of(row.attributes);
    if (!set.ok()) return fail(std::move(set).error());
    PyRef tag = new_str(row.tag);
    // The dict takes its own references to key and value, so both locals may be released at the
    // end of each round.
    if (PyDict_SetItem(dict, tag.get(), set.value().get()) < 0) return fail_fetch();
  }
  PyRef types_name = new_str("types");
  PyObject* types = PyImport_Import(types_name.get());
  if (types == nullptr) return fail_fetch();
  PyRef owned_types = PyRef::steal(types);
  auto proxy_type = py_getattr_mapping_proxy_type(types);
  if (!proxy_type.ok()) return fail(std::move(proxy_type).error());
  // The proxy keeps the dict alive. Once this function returns nothing else refers to the dict, so
  // Python code cannot change the mapping through the proxy.
  PyObject* proxy = PyObject_CallOneArg(proxy_type.value().get(), dict);
  if (proxy == nullptr) return fail_fetch();
  PyRef owned_proxy = PyRef::steal(proxy);
  return module_add(module, "STRUCTURAL_TAG_ATTRIBUTE_NAMES", proxy);
}

PyResult<Unit> add_function(PyObject* module, PyMethodDef& def) {
  PyObject* module_name = PyModule_GetNameObject(module);
  if (module_name == nullptr) return fail_fetch();
  PyRef owned_name = PyRef::steal(module_name);
  // The function keeps a pointer to `def`, so the definition must outlive it. It is bound to the
  // module and takes the module's name as __module__; submodules are created under short names, so
  // a function of i18n reports "i18n".
  PyObject* function = PyCMethod_New(&def, module, module_name, nullptr);
  if (function == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(function);
  PyObject* name = PyObject_GetAttrString(function, "__name__");
  if (name == nullptr) return fail_fetch();
  PyRef owned_fn_name = PyRef::steal(name);
  auto text = extract_text(name);
  if (!text.ok()) return fail(std::move(text).error());
  return module_add(module, text.value(), function);
}

PyResult<Unit> add_items(PyObject* module, std::span<const SurfaceItem> items) {
  for (const SurfaceItem& item : items) {
    PyResult<Unit> added = Unit{};
    switch (item.kind) {
      case SurfaceItem::Kind::kFunction:
        added = add_function(module, *item.function);
        break;
      case SurfaceItem::Kind::kClass: {
        // A class may fail to be created at this point, and that failure ends the build before
        // anything is added under its name.
        auto type = item.type->get();
        if (!type.ok()) return fail(std::move(type).error());
        added = module_add(module, item.type->name(), reinterpret_cast<PyObject*>(type.value()));
        break;
      }
      case SurfaceItem::Kind::kException:
        added = module_add(module, item.exception_name, item.exception->get());
        break;
    }
    if (!added.ok()) return added;
  }
  return Unit{};
}

// PyModule_NewObject does not enter the module in sys.modules; the submodule is reached as an
// attribute of its parent.
PyResult<PyRef> new_submodule(std::string_view name) {
  PyRef text = new_str(name);
  PyObject* submodule = PyModule_NewObject(text.get());
  if (submodule == nullptr) return fail_fetch();
  return PyRef::steal(submodule);
}

// The attribute name is read back from the submodule, so it cannot differ from the name the
// submodule was created with.
PyResult<Unit> attach(PyObject* module, PyObject* submodule) {
  PyObject* name = PyModule_GetNameObject(submodule);
  if (name == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(name);
  auto text = extract_text(name);
  if (!text.ok()) return fail(std::move(text).error());
  return module_add(module, text.value(), submodule);
}

PyResult<Unit> add_submodule(PyObject* module, std::string_view name, std::span<const SurfaceItem> items) {
  auto submodule = new_submodule(name);
  if (!submodule.ok()) return fail(std::move(submodule).error());
  // The parent takes its own reference here, so the submodule outlives the local one. Its items
  // are added afterwards, to an object already visible on the parent.
  if (auto r = attach(module, submodule.value().get()); !r.ok()) return r;
  return add_items(submodule.value().get(), items);
}

}  // namespace

PyResult<Unit> module_add(PyObject* module, std::string_view name, PyObject* value) {
  PyRef all_name = new_str("__all__");
  PyObject* all = PyObject_GetAttr(module, all_name.get());
  if (all == nullptr) {
    // Only a missing __all__ is handled by creating one; any other error from the lookup is passed
    // on.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return fail_fetch();
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr) return fail_fetch();
    if (PyObject_SetAttr(module, all_name.get(), all) < 0) {
      // The new list has no PyRef yet, because owned_all is set up below for both paths, so this
      // failure has to release it by hand.
      Py_DECREF(all);
      return fail_fetch();
    }
  }
  PyRef owned_all = PyRef::steal(all);
  if (!PyList_Check(all)) return fail(cannot_cast(all, "list"));
  PyRef key = new_str(name);
  // This failure is thrown, not returned, so module_add has to run under trap_object, as it does
  // during import.
  if (PyList_Append(all, key.get()) < 0) throw InternalFault("could not append __name__ to __all__");
  // The module takes its own reference to the value; callers keep theirs and release it
  // themselves.
  if (PyObject_SetAttr(module, key.get(), value) < 0) return fail_fetch();
  return Unit{};
}

PyResult<Unit> build_native_module(PyObject* module) {
  // ownership is the one submodule filled before it is attached.
  auto ownership = new_submodule("ownership");
  if (!ownership.ok()) return fail(std::move(ownership).error());
  // These names go into the submodule's own __all__; the parent's list gains only "ownership", on
  // the next line.
  if (auto r = add_items(ownership.value().get(), ownership_surface()); !r.ok()) return r;
  if (auto r = attach(module, ownership.value().get()); !r.ok()) return r;

  if (auto r = add_submodule(module, "html_transform", html_transform_surface()); !r.ok()) return r;
  if (auto r = add_submodule(module, "client_graph", client_graph_surface()); !r.ok()) return r;
  if (auto r = add_submodule(module, "i18n", i18n_surface()); !r.ok()) return r;
  if (auto r = add_submodule(module, "safe_eval", safe_eval_surface()); !r.ok()) return r;
  if (auto r = add_submodule(module, "template_formatter", template_formatter_surface()); !r.ok()) return r;

  // Not done through add_submodule, because more constants follow the surface items. `parser`
  // keeps the module alive while the raw pointer below is in use.
  auto parser = new_submodule("template_parser");
  if (!parser.ok()) return fail(std::move(parser).error());
  PyObject* template_parser = parser.value().get();
  if (auto r = attach(module, template_parser); !r.ok()) return r;
  if (auto r = add_items(template_parser, template_parser_surface()); !r.ok()) return r;
  if (auto r = add_frozenset(template_parser, "HTML_VOID_ELEMENTS", template_parser::kHtmlVoidElements); !r.ok()) {
    return r;
  }
  if (auto r = add_frozenset(template_parser, "RESERVED_TAG_NAMES", template_parser::kReservedTagNames); !r.ok()) {
    return r;
  }
  if (auto r = add_frozenset(template_parser, "YELMO_DIRECTIVE_NAMES", template_parser::kYelmoDirectiveNames);
      !r.ok()) {
    return r;
  }
  return add_structural_tag_attribute_names(template_parser);
}

}  // namespace yelmo::bindings
